// Points carried through an impression's distortion land on the very pixels the
// distortion moves the image's pixels to; directions turn with the local rotation;
// the fingertip region moves with the image; carried minutiae stay only inside it.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "impression_minutiae.h"
#include "impression_test_support.h"
#include "point_mapping.h"

using namespace impression_test;
using noise::Noise;

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr int rows = noise::impressionRows; // 400
constexpr int cols = noise::impressionCols; // 275
constexpr int colOff = 63;                  // image column c sits at square column c + 63
constexpr int rowOff = 1;

class PointMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_defaults();
        n.rotationMax = Noise::rotation_limit(10);
        n.rotationMin = -n.rotationMax;
        n.translationMax = 5;
        n.translationMin = -5;
    }

    // Distorts image (8-bit, 400 x 275) with the draws r, uRow, uCol; the result as
    // 8-bit.
    cv::Mat distort(const cv::Mat& image, float r, float uRow, float uCol)
    {
        draws.push({r, uRow, uCol});
        image.convertTo(n.workImage, n.workImage.type());
        n.distort();
        cv::Mat out(rows, cols, CV_8UC1);
        Noise::grid_to_image(n.imageGrid, out);
        return out;
    }

    InjectedDraws draws;
    Noise n;
};

// Where distort() writes the source pixel at square position (i, j), 1-based, by
// the formula of the full rotation and translation (weight 1).
cv::Point fully_moved(int i, int j, const noise::DistortionParameters& p)
{
    const double C = std::cos(double(p.theta)), S = std::sin(double(p.theta));
    const int x = j - 200, y = i - 200;
    const double R = C * y + S * x + 200 + p.rowShift;
    const double Q = C * x - S * y + 200 + p.columnShift;
    return {int(Q) - colOff, int(R) - rowOff};
}

double angle_difference(double a, double b)
{
    const double d = std::fabs(std::fmod(a - b + 2 * twoPi, twoPi));
    return std::min(d, twoPi - d);
}

} // namespace

// Every pixel of the image, and every white pixel of the square around it, carried
// as a point and written in the distortion's scan order, rebuilds the distorted
// image exactly.
TEST_F(PointMapping, RebuildsTheDistortedImagePixelForPixel)
{
    cv::Mat image(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            image.at<uchar>(r, c) = uchar((r * 31 + c * 17) % 250);
    const cv::Mat distorted = distort(image, 0.9f, 0.2f, 0.8f);
    const noise::DistortionParameters p = n.distortion;
    EXPECT_EQ(p.rotationFraction, 0.9f);
    EXPECT_FLOAT_EQ(p.theta, 0.8f * n.rotationMax);
    EXPECT_EQ(p.rowShift, -3.0f);
    EXPECT_EQ(p.columnShift, 3.0f);

    cv::Mat rebuilt(rows, cols, CV_8UC1, cv::Scalar(255));
    for (int i = 1; i <= 400; ++i)
        for (int j = 1; j <= 400; ++j) {
            const int r = i - rowOff, c = j - colOff;
            const bool inImage = r >= 0 && c >= 0 && r < rows && c < cols;
            const noise::CarriedPoint q = noise::carry_point(p, c, r, 0);
            if (q.inImage)
                rebuilt.at<uchar>(q.pixel) = inImage ? image.at<uchar>(r, c) : 255;
        }
    EXPECT_EQ(cv::countNonZero(rebuilt != distorted), 0);
}

// A single black pixel on white, in the contact ellipse, in the blending band and
// far outside, shows up where its point is carried; the contact ellipse does not
// move and the far pixel takes the whole rotation and translation.
TEST_F(PointMapping, AMarkedPixelAppearsWhereItsPointIsCarried)
{
    struct Case {
        const char* zone;
        cv::Point pixel; // (column, row)
    };
    const Case cases[] = {
        {"contact ellipse", {137, 199}},
        {"blending band", {187, 199}},
        {"far outside", {30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        cv::Mat image(rows, cols, CV_8UC1, cv::Scalar(255));
        image.at<uchar>(c.pixel) = 0;
        const cv::Mat distorted = distort(image, 0.1f, 0.9f, 0.3f);
        const noise::CarriedPoint q = noise::carry_point(n.distortion, c.pixel.x, c.pixel.y, 1.0);
        ASSERT_TRUE(q.inImage);
        ASSERT_EQ(cv::countNonZero(distorted == 0), 1);
        EXPECT_EQ(distorted.at<uchar>(q.pixel), 0) << q.pixel;
        EXPECT_EQ(q.pixel, cv::Point(int(std::floor(q.position.x)), int(std::floor(q.position.y))));
        if (c.pixel == cv::Point(137, 199)) {
            EXPECT_EQ(q.pixel, c.pixel);
            EXPECT_DOUBLE_EQ(q.direction, 1.0);
        }
        if (c.pixel == cv::Point(30, 40)) {
            EXPECT_EQ(q.pixel, fully_moved(c.pixel.y + rowOff, c.pixel.x + colOff, n.distortion));
            // Rows grow downward, so a positive angle turns directions clockwise on
            // screen.
            EXPECT_NEAR(angle_difference(q.direction, 1.0 - n.distortion.theta), 0, 1e-9);
        }
    }
}

// Between the still centre and the fully turned outside, a direction turns by part
// of the rotation, and a point between pixels moves continuously.
TEST_F(PointMapping, DirectionsTurnPartlyInTheBandAndPointsMoveSmoothly)
{
    distort(cv::Mat(rows, cols, CV_8UC1, cv::Scalar(255)), 1.0f, 0.5f, 0.5f);
    const noise::DistortionParameters p = n.distortion;
    ASSERT_GT(p.theta, 0.17f);
    const noise::CarriedPoint band = noise::carry_point(p, 197, 199, 0.5);
    const double turn = angle_difference(band.direction, 0.5);
    EXPECT_GT(turn, 0.01);
    EXPECT_LT(turn, p.theta);

    const noise::CarriedPoint a = noise::carry_point(p, 197, 199, 0);
    const noise::CarriedPoint b = noise::carry_point(p, 197.5, 199, 0);
    const noise::CarriedPoint c = noise::carry_point(p, 198, 199, 0);
    EXPECT_GT(b.position.x, a.position.x);
    EXPECT_LT(b.position.x, c.position.x);
    EXPECT_LT(std::hypot(c.position.x - a.position.x, c.position.y - a.position.y), 2.0);

    // A point carried beyond the image is reported as dropped.
    EXPECT_FALSE(noise::carry_point(p, 274, 0, 0).inImage);
}

// The fingertip region moves with the image: wherever some pixel lands, the moved
// region says inside exactly where the distorted image of the region is black.
// Without rotation and translation it stays where it was.
TEST_F(PointMapping, FingertipRegionMovesWithTheImage)
{
    draws.push({0.5f, 0.5f, 0.5f});
    n.make_fingertip_mask();
    cv::Mat region(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            region.at<uchar>(r, c) = n.fingerMask[r][c] == 1 ? 0 : 255;
    ASSERT_GT(cv::countNonZero(region == 0), 20000);

    n.carryFingertipRegion = true; // distort() also carries the region, the same one
    const cv::Mat distorted = distort(region, 0.95f, 0.0f, 1.0f);
    const cv::Mat moved = noise::distorted_fingertip_mask(n.fingerMask, n.distortion);
    ASSERT_EQ(n.fingertipRegion.size(), moved.size());
    EXPECT_EQ(cv::countNonZero(n.fingertipRegion != moved), 0);
    cv::Mat reached = cv::Mat::zeros(rows, cols, CV_8U);
    for (int i = 1; i <= 400; ++i)
        for (int j = 1; j <= 400; ++j) {
            const noise::CarriedPoint q = noise::carry_point(n.distortion, j - colOff, i - rowOff, 0);
            if (q.inImage)
                reached.at<uchar>(q.pixel) = 1;
        }
    EXPECT_EQ(cv::countNonZero(((moved != 0) != (distorted == 0)) & reached), 0);
    EXPECT_GT(cv::countNonZero(reached == 0), 0) << "the stretched parts leave gaps";
    // The gaps are closed: the body of the moved region (its largest piece; the
    // outline's side strokes are pieces of their own) has no hole, while the
    // distorted image of the region shows white specks inside.
    cv::Mat labels, stats, centroids;
    const int pieces = cv::connectedComponentsWithStats(moved != 0, labels, stats, centroids, 8);
    int body = 1;
    for (int k = 2; k < pieces; ++k)
        if (stats.at<int>(k, cv::CC_STAT_AREA) > stats.at<int>(body, cv::CC_STAT_AREA))
            body = k;
    EXPECT_EQ(cv::connectedComponents(labels != body, labels, 4), 2);
    EXPECT_GT(cv::connectedComponents(distorted != 0, labels, 4), cv::connectedComponents(moved == 0, labels, 4));

    n.rotationMin = n.rotationMax = 0;
    n.translationMin = n.translationMax = 0;
    distort(region, 0.3f, 0.3f, 0.3f);
    const cv::Mat still = noise::distorted_fingertip_mask(n.fingerMask, n.distortion);
    const cv::Rect inner(0, 1, cols, rows - 2); // the first and last rows are dropped
    EXPECT_EQ(cv::countNonZero(still(inner) != (region(inner) == 0) / 255), 0);
}

// Minutiae are carried to their pixels with turned directions; one outside the
// moved fingertip region is left out.
TEST_F(PointMapping, CarriedMinutiaeStayInsideTheFingertip)
{
    distort(cv::Mat(rows, cols, CV_8UC1, cv::Scalar(255)), 0.8f, 0.1f, 0.6f);
    cv::Mat region = cv::Mat::zeros(rows, cols, CV_8U);
    region(cv::Rect(60, 150, 150, 200)).setTo(1);
    const std::vector<minutiae::Minutia> master = {
        {120, 250, 0.3, minutiae::MinutiaType::RidgeEnding, 90},
        {20, 20, 2.0, minutiae::MinutiaType::Bifurcation, 70},
        {200, 300, 4.0, minutiae::MinutiaType::Bifurcation, 60},
    };
    const std::vector<minutiae::Minutia> carried = minutiae::carry_minutiae(master, n.distortion, region);
    ASSERT_EQ(carried.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const minutiae::Minutia& from = master[k == 0 ? 0 : 2];
        const noise::CarriedPoint q = noise::carry_point(n.distortion, from.x, from.y, from.direction);
        EXPECT_EQ(cv::Point(carried[k].x, carried[k].y), q.pixel);
        EXPECT_EQ(carried[k].direction, q.direction);
        EXPECT_EQ(carried[k].type, from.type);
        EXPECT_EQ(carried[k].quality, from.quality);
    }
}
