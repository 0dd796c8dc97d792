// Dense labels: the orientation field and ridge-period map the synthesis grows the
// ridges from, carried into the impressions, and the clean targets, measured
// against the pictures themselves (an independent structure-tensor orientation and
// a zero-padded FFT period).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../tools/field_measure.h"
#include "../tools/print_measure.h"
#include "velkor/velkor.h"

namespace {

using field_measure::kPi;

cv::Mat picture(const velkor::Image& image)
{
    return cv::Mat(image.rows, image.cols, CV_8UC1, const_cast<uint8_t*>(image.pixels.data())).clone();
}

cv::Mat field(const velkor::FloatImage& f)
{
    return cv::Mat(f.rows, f.cols, CV_32F, const_cast<float*>(f.values.data())).clone();
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The median difference in degrees between a field and the structure tensor of
// the picture, over the pixels 40 px inside the frame where the field is known
// (and inside the mask, when there is one).
double median_difference(const cv::Mat& gray, const cv::Mat& orientation, const cv::Mat& mask = cv::Mat())
{
    const cv::Mat estimate = field_measure::structure_tensor_orientation(gray);
    std::vector<double> differences;
    for (int r = 40; r < gray.rows - 40; ++r)
        for (int c = 40; c < gray.cols - 40; ++c) {
            const float theta = orientation.at<float>(r, c);
            if (std::isnan(theta) || (!mask.empty() && !mask.at<uchar>(r, c)))
                continue;
            differences.push_back(field_measure::direction_difference(theta, estimate.at<float>(r, c)) * 180 / kPi);
        }
    return differences.empty() ? 180.0 : median(differences);
}

velkor::Synthesizer fields_synthesizer(int noise)
{
    velkor::Settings s;
    s.seed = 3;
    s.impressions = 1;
    s.noise = {noise, noise};
    s.rotation = 15;
    s.translation = 10;
    s.fields = true;
    s.clean = true;
    return velkor::Synthesizer(s, velkor::load_resources(VELKOR_BINARY_DIR));
}

} // namespace

// The estimator's conventions on stripes whose direction is known.
TEST(Fields, TheStructureTensorReadsStripesOfAKnownDirection)
{
    for (double degrees : {0.0, 30.0, 90.0, 135.0}) {
        const double a = degrees * kPi / 180;
        cv::Mat stripes(120, 120, CV_8UC1);
        for (int r = 0; r < 120; ++r)
            for (int c = 0; c < 120; ++c) {
                // Ridges along (cos a, sin a) on screen: (cos a, -sin a) in (column, row).
                const double across = c * std::sin(a) + r * std::cos(a);
                stripes.at<uchar>(r, c) = std::cos(2 * kPi * across / 9.0) > 0 ? 0 : 255;
            }
        const cv::Mat estimate = field_measure::structure_tensor_orientation(stripes);
        // Binary stripes alias a little off the axes; a wrong convention is off by 60 degrees or more.
        EXPECT_LT(field_measure::direction_difference(estimate.at<float>(60, 60), a) * 180 / kPi, 3.0) << degrees;
    }
}

// Masters: the orientation field agrees with the picture (median under 12
// degrees) and the period map's mean with the FFT period of 32 x 32 windows
// within 12 %. Impressions: the carried field agrees with the clean target's
// picture; the clean target keeps most of the impression's ridges.
TEST(Fields, FieldsAgreeWithThePicturesAndCleanTargetsWithTheImpressions)
{
    velkor::Synthesizer synthesis = fields_synthesizer(0);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const velkor::Fingerprint f = synthesis.make(n);
        const cv::Mat master = picture(f.master);
        const cv::Mat orientation = field(f.orientation), period = field(f.period);
        ASSERT_EQ(orientation.size(), master.size());
        const double masterDifference = median_difference(master, orientation);
        EXPECT_LT(masterDifference, 12.0);

        double sum = 0;
        int count = 0;
        for (int r = 0; r < period.rows; ++r)
            for (int c = 0; c < period.cols; ++c)
                if (!std::isnan(period.at<float>(r, c))) {
                    sum += period.at<float>(r, c);
                    ++count;
                    const float theta = orientation.at<float>(r, c);
                    ASSERT_TRUE(theta >= 0 && theta < kPi);
                }
        ASSERT_GT(count, 0);
        const double fft = print_measure::survey_periods(master, print_measure::printed_area_mask(master)).mean();
        EXPECT_NEAR(sum / count, fft, 0.12 * fft);
        std::printf("fingerprint %d: master orientation median difference %.1f deg, period mean %.2f px against "
                    "FFT %.2f px (%+.1f %%)\n",
                    n, masterDifference, sum / count, fft, 100 * (sum / count - fft) / fft);

        const velkor::Impression& impression = f.impressions[0];
        const cv::Mat image = picture(impression.image), clean = picture(impression.clean);
        const cv::Mat mask = picture(impression.mask);
        const double impressionDifference = median_difference(clean, field(impression.orientation), mask);
        EXPECT_LT(impressionDifference, 12.0);
        // Outside the fingertip the fields are NaN and the clean target white.
        int ridges = 0, kept = 0;
        for (int r = 0; r < image.rows; ++r)
            for (int c = 0; c < image.cols; ++c) {
                if (!mask.at<uchar>(r, c)) {
                    ASSERT_TRUE(std::isnan(impression.orientation.at(r, c)));
                    ASSERT_EQ(clean.at<uchar>(r, c), 255);
                    continue;
                }
                if (image.at<uchar>(r, c) < 128) {
                    ++ridges;
                    kept += clean.at<uchar>(r, c) == 0;
                }
            }
        EXPECT_GE(kept, 0.75 * ridges);
        std::printf("  impression 1: orientation median difference %.1f deg, clean target holds %.1f %% of the "
                    "ridge pixels\n",
                    impressionDifference, 100.0 * kept / ridges);
    }
}
