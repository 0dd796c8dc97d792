// The picture measurements of the report and sheet tools: the ridge period of a
// 32 x 32 window by a zero-padded FFT, and the printed area.
#include <gtest/gtest.h>

#include <cmath>

#include "../tools/print_measure.h"

namespace {

// Black stripes of `period` px on white, varying along (sin a, cos a).
cv::Mat stripes(int rows, int cols, double period, double degrees, double phase = 0.3)
{
    cv::Mat image(rows, cols, CV_8UC1);
    const double a = degrees * CV_PI / 180.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double t = c * std::sin(a) + r * std::cos(a) + phase;
            image.at<uchar>(r, c) = std::cos(2 * CV_PI * t / period) > 0 ? 0 : 255;
        }
    return image;
}

} // namespace

// An unpadded 32-point transform has no frequency between 32/4 = 8 px and
// 32/3 = 10.7 px and cannot tell stripes of 8, 9 and 10 px apart.
TEST(WindowPeriod, TellsEightNineAndTenPixelStripesApartAtAnyAngle)
{
    // Within 0.3 px: well under half the step between the three.
    for (double period : {6.75, 8.0, 8.5, 9.0, 10.0, 11.25})
        for (double degrees : {0.0, 17.0, 45.0, 90.0, 133.0})
            for (double phase : {0.0, 2.6})
                EXPECT_NEAR(print_measure::window_period(stripes(32, 32, period, degrees, phase)), period, 0.3)
                    << period << " px at " << degrees << " degrees, phase " << phase;
}

TEST(WindowPeriod, AFlatWindowHasNoPeriod)
{
    EXPECT_EQ(print_measure::window_period(cv::Mat(32, 32, CV_8UC1, cv::Scalar(255))), 0.0);
    EXPECT_EQ(print_measure::window_period(cv::Mat(32, 32, CV_8UC1, cv::Scalar(0))), 0.0);
}

// A striped ellipse with a speck of dirt outside it: the area is the ellipse,
// valleys and all, the speck is dropped, and only windows wholly inside count,
// split into thirds of the ellipse's height.
TEST(PrintedArea, IsTheStripedRegionWithoutSpecksAndItsWindowsSplitIntoThirds)
{
    const cv::Mat striped = stripes(400, 275, 9.0, 30.0);
    cv::Mat region = cv::Mat::zeros(400, 275, CV_8UC1);
    cv::ellipse(region, cv::Point(137, 200), cv::Size(110, 170), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    cv::Mat picture(400, 275, CV_8UC1, cv::Scalar(255));
    striped.copyTo(picture, region);
    cv::circle(picture, cv::Point(10, 10), 3, cv::Scalar(0), cv::FILLED);

    const cv::Mat mask = print_measure::printed_area_mask(picture);
    EXPECT_EQ(mask.at<uchar>(10, 10), 0);
    EXPECT_EQ(mask.at<uchar>(200, 137), 255);
    const int area = cv::countNonZero(mask), expected = cv::countNonZero(region);
    EXPECT_NEAR(area, expected, 0.03 * expected);

    const print_measure::PeriodSurvey survey = print_measure::survey_periods(picture, mask);
    ASSERT_GT(survey.periods.size(), 50u);
    EXPECT_NEAR(survey.mean(), 9.0, 0.1);
    EXPECT_DOUBLE_EQ(survey.band_share(), 1.0);
    for (int third = 0; third < 3; ++third)
        EXPECT_GT(survey.thirdCount[third], 5) << third;
    EXPECT_EQ(survey.thirdCount[0] + survey.thirdCount[1] + survey.thirdCount[2], int(survey.periods.size()));
}
