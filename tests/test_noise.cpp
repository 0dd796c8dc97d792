// The impression model and its steps: blob stamps, binarisation, scratches, noise
// blobs, the fingertip outline with its dirt and smoothing, and the distortion.
// Draws are injected wherever a result depends on them.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <opencv2/imgproc.hpp>

#include "impression_test_support.h"
#include "noise_fast.h"

using namespace impression_test;
using noise::Noise;
using noise::WhiteWhere;

namespace {

class NoiseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_defaults();
        ASSERT_TRUE(load_installed_blobs()) << "the tests run in the build directory, beside noise_blob/";
    }
};

cv::Mat blob_fixture(int side, std::initializer_list<cv::Point> black, uchar background = 255)
{
    cv::Mat b(side, side, CV_8UC1, cv::Scalar(background));
    for (const cv::Point& p : black)
        b.at<uchar>(p.y, p.x) = 0;
    return b;
}

int count_value(const cv::Mat& image, double value)
{
    int n = 0;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            n += grid_ops::get_pixel(image, r, c) == value;
    return n;
}

bool images_equal(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// ---------------------------------------------------------------- stamp_blob

TEST_F(NoiseTest, StampOfACentreOnlyBlobAtTheOriginWhitensPixelZeroZero)
{
    Noise n({}, blobs_with(3, blob_fixture(9, {{4, 4}})));
    cv::Mat target = working_image(CV_32FC1, 0);
    n.stamp_blob(0, 0, 3, target);
    EXPECT_EQ(target.at<float>(0, 0), 255.0f);
    EXPECT_EQ(count_value(target, 255), 1);
}

TEST_F(NoiseTest, StampAtTheLastCornerKeepsOnlyThePixelsInside)
{
    Noise n({}, blobs_with(3, cv::Mat(9, 9, CV_8UC1, cv::Scalar(0)))); // all black
    cv::Mat target = working_image(CV_8UC1, 0);
    n.stamp_blob(274, 399, 3, target);
    // half = 4: rows 395..403 and columns 270..278, of which 5 x 5 lie inside.
    EXPECT_EQ(count_value(target, 255), 25);
    EXPECT_EQ(target.at<uchar>(395, 270), 255);
    EXPECT_EQ(target.at<uchar>(394, 274), 0);

    cv::Mat untouched = working_image(CV_8UC1, 0);
    n.stamp_blob(-20, 100, 3, untouched);
    n.stamp_blob(100, 420, 3, untouched);
    EXPECT_EQ(count_value(untouched, 255), 0);
}

TEST_F(NoiseTest, OnlyExactlyBlackBlobPixelsStamp)
{
    cv::Mat b = blob_fixture(5, {{2, 2}});
    b.at<uchar>(0, 0) = 1;
    b.at<uchar>(4, 4) = 254;
    Noise n({}, blobs_with(4, b));
    cv::Mat target = working_image(CV_32FC1, 0);
    n.stamp_blob(100, 100, 4, target);
    EXPECT_EQ(count_value(target, 255), 1);
    EXPECT_EQ(target.at<float>(100, 100), 255.0f);
}

TEST_F(NoiseTest, BlobOfEvenHeightUsesTheSameOffsetForBothAxes)
{
    // 4 rows, 6 columns: half = 2 for rows and columns alike.
    cv::Mat b(4, 6, CV_8UC1, cv::Scalar(255));
    b.at<uchar>(0, 5) = 0;
    Noise n({}, blobs_with(5, b));
    cv::Mat target = working_image(CV_8UC1, 0);
    n.stamp_blob(50, 60, 5, target);
    EXPECT_EQ(target.at<uchar>(60 - 2 + 0, 50 - 2 + 5), 255);
    EXPECT_EQ(count_value(target, 255), 1);
}

// The list form must equal the scan of the blob image, for every installed blob,
// on 8-bit and float targets, anywhere including across every border.
TEST_F(NoiseTest, StampFromPixelListsEqualsScanningTheBlob)
{
    Noise n({}, installed_blobs());
    uint32_t state = 7;
    for (int type : {CV_8UC1, CV_32FC1}) {
        cv::Mat fast = working_image(type, 0);
        cv::Mat reference = working_image(type, 0);
        cv::randu(fast, 0, 200);
        fast.copyTo(reference);
        for (int s = 0; s < 3000; ++s) {
            const int index = 1 + int(next_random(state) % 10);
            const int x = int(next_random(state) % 300) - 12;
            const int y = int(next_random(state) % 430) - 15;
            n.stamp_blob(x, y, index, fast);
            n.stamp_blob_scan(x, y, index, reference);
        }
        EXPECT_TRUE(images_equal(fast, reference)) << "type " << type;
        EXPECT_GT(count_value(fast, 255), 1000);
    }
}

// ---------------------------------------------------------------- binarize_grid

TEST(NoiseGrid, BinarizeSplitsBetween127And128)
{
    IntGrid g(noise::impressionRows, noise::impressionCols);
    const int values[] = {-5, 0, 127, 128, 255, 300};
    const int expected[] = {0, 0, 0, 255, 255, 255};
    for (int r = 0; r < noise::impressionRows; ++r)
        for (int c = 0; c < noise::impressionCols; ++c)
            g[r][c] = values[(r + c) % 6];
    Noise::binarize_grid(g);
    for (int r = 0; r < noise::impressionRows; ++r)
        for (int c = 0; c < noise::impressionCols; ++c)
            ASSERT_EQ(g[r][c], expected[(r + c) % 6]) << r << "," << c;
}

TEST(NoiseModel, ConstructorDefaults)
{
    Noise n({}, installed_blobs());
    EXPECT_EQ(n.translationMin, -9.0f);
    EXPECT_EQ(n.translationMax, 9.0f);
    EXPECT_FLOAT_EQ(n.rotationMax, 0.15707964f);
    EXPECT_EQ(n.rotationMin, -n.rotationMax);
    EXPECT_EQ(n.noiseLevelLow, 0);
    EXPECT_EQ(n.noiseLevelHigh, 0);
    EXPECT_EQ(n.workImage.type(), CV_32FC1);
    EXPECT_EQ(n.maskCanvas.cols, 275);
    EXPECT_EQ(n.maskCanvas.rows, 400);
}

TEST(NoiseModel, RotationLimitTakesPiAsTwentyTwoSevenths)
{
    EXPECT_EQ(Noise::rotation_limit(10), 0.17460318f);
    EXPECT_EQ(Noise::rotation_limit(0), 0.0f);
    EXPECT_EQ(Noise::rotation_limit(-10), -0.17460318f);
}

// ---------------------------------------------------------------- scratches

struct ScratchCountCase {
    int low, high;
    float u;
    int expected;
};

TEST(NoiseScratches, CountFromTheDrawAndTheInterval)
{
    const ScratchCountCase cases[] = {
        {0, 0, 0.0f, 0}, {0, 0, 1.0f, 0}, {3, 3, 0.0f, 3}, {3, 3, 1.0f, 3},
        {2, 5, 0.5f, 3}, {2, 5, 1.0f, 5}, {2, 5, 0.0f, 2}, {2, 4, 0.999f, 3},
    };
    for (const ScratchCountCase& k : cases) {
        EXPECT_EQ(Noise::scratch_count(k.u, k.low, k.high), k.expected) << k.low << ".." << k.high << " u " << k.u;
        EXPECT_EQ(Noise::scratch_count(double(k.u), k.low, k.high), k.expected);
    }
}

TEST_F(NoiseTest, ScratchesDrawFiveValuesEachAndNoneWhenTheCountIsZero)
{
    InjectedDraws draws;
    Noise none(scratches_from(0, 0), installed_blobs());
    cv::Mat image = working_image(CV_32FC1, 0);
    none.add_scratches(image, 0.7f);
    EXPECT_EQ(draws.taken(), 0);
    EXPECT_EQ(count_value(image, 255), 0);

    Noise three(scratches_from(3, 3), installed_blobs());
    three.add_scratches(image, 0.2f);
    EXPECT_EQ(draws.taken(), 15);
    EXPECT_GT(count_value(image, 255), 0);
}

TEST_F(NoiseTest, PointScratchIsOneDotOfTheScratchThickness)
{
    InjectedDraws draws;
    // x1 = x2 = trunc(0.5 * 220 + 27) = 137, y1 = y2 = trunc(0.5 * 320 + 40) = 200,
    // thickness trunc(0 * 6 + 1) = 1.
    draws.push({0.5f, 0.5f, 0.5f, 0.5f, 0.0f});
    cv::Mat image = working_image(CV_32FC1, 0);
    Noise n({}, installed_blobs());
    n.draw_scratches(image, 1);
    EXPECT_EQ(image.at<float>(200, 137), 255.0f);
    EXPECT_EQ(count_value(image, 255), 1);
}

TEST_F(NoiseTest, ScratchEndsAndThicknessFollowTheDraws)
{
    InjectedDraws draws;
    // From (27, 40) to (247, 360); thickness trunc(0.999 * 6 + 1) = 6.
    draws.push({0.0f, 0.0f, 1.0f, 1.0f, 0.999f});
    cv::Mat image = working_image(CV_8UC1, 0);
    Noise n({}, installed_blobs());
    n.draw_scratches(image, 1);
    cv::Mat expected = working_image(CV_8UC1, 0);
    cv::line(expected, {27, 40}, {247, 360}, cv::Scalar(255), 6, cv::LINE_4);
    EXPECT_TRUE(images_equal(image, expected));

    // u5 = 1 is the rare thickness 7.
    draws.push({0.0f, 0.5f, 1.0f, 0.5f, 1.0f});
    cv::Mat thick = working_image(CV_8UC1, 0);
    n.draw_scratches(thick, 1);
    cv::Mat expected7 = working_image(CV_8UC1, 0);
    cv::line(expected7, {27, 200}, {247, 200}, cv::Scalar(255), 7, cv::LINE_4);
    EXPECT_TRUE(images_equal(thick, expected7));
}

// ---------------------------------------------------------------- noise blobs

TEST_F(NoiseTest, NoiseBlobsStampFiveThousandTimesThenRestoreWhite)
{
    InjectedDraws draws;
    // Every round at x = 245, y = 370 (u = 1) with blob 1 (e = 0): centred at
    // column 260, row 385.
    for (int i = 0; i < 5000; ++i)
        draws.push({1.0f, 1.0f, 0.0f});
    Noise n({}, installed_blobs());
    cv::Mat image = working_image(CV_32FC1, 0);
    for (int r = 0; r < noise::impressionRows; ++r)
        for (int c = 0; c < noise::impressionCols; ++c)
            n.imageGrid[r][c] = (r < 10 && c < 10) ? 255 : 0;
    n.add_noise_blobs(image);
    EXPECT_EQ(draws.taken(), 15000);

    cv::Mat expected = working_image(CV_32FC1, 0);
    n.stamp_blob_scan(260, 385, 1, expected);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            expected.at<float>(r, c) = 255.0f;
    EXPECT_TRUE(images_equal(image, expected));
}

TEST_F(NoiseTest, NoiseBlobsPickBlobTwoForOddHundredths)
{
    InjectedDraws draws;
    for (int i = 0; i < 5000; ++i)
        draws.push({0.5f, 0.5f, 0.01f}); // e = 1: blob 2, at column 137, row 200
    Noise n({}, installed_blobs());
    cv::Mat image = working_image(CV_8UC1, 0);
    for (int r = 0; r < noise::impressionRows; ++r)
        for (int c = 0; c < noise::impressionCols; ++c)
            n.imageGrid[r][c] = 0;
    n.add_noise_blobs(image);
    cv::Mat expected = working_image(CV_8UC1, 0);
    n.stamp_blob_scan(15 + 122, 15 + 185, 2, expected);
    EXPECT_TRUE(images_equal(image, expected));
}

// ---------------------------------------------------------------- fingertip

TEST(NoiseFingertip, OutlineShapeOfTheMiddleDraws)
{
    const noise::FingertipOutline o = Noise::outline_shape(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(o.a, 128.625f);
    EXPECT_EQ(o.L, 131.375f);
    EXPECT_EQ(o.b1, 120.25f);
    EXPECT_EQ(o.b2, 177.36874f);
    EXPECT_EQ(o.cx, 135);
    // The centre rows mirrored in the 400-row canvas: 400 - 184 and 400 - 272. The
    // upper cap reaches up to row 128 - 120 = 8, the lower cap down to 216 + 177 = 393.
    EXPECT_EQ(o.cy1, 216);
    EXPECT_EQ(o.cy2, 128);
    EXPECT_EQ(int(o.cxf - o.a), 7);
    EXPECT_EQ(int(o.cxf + o.L), 267);
}

TEST(NoiseFingertip, OutlineShapeStaysInItsRanges)
{
    for (float u : {0.0f, 0.25f, 1.0f}) {
        const noise::FingertipOutline o = Noise::outline_shape(u, u, u);
        EXPECT_GE(o.a, 110.25f);
        EXPECT_LE(o.a, 147.0f);
        EXPECT_NEAR(o.a + o.L, 260.0f, 1e-4);
        EXPECT_GE(o.b1, 111.0f);
        EXPECT_LE(o.b1, 129.5f);
        EXPECT_GT(o.G, 0.0f);
        // The upper cap's centre lies above the lower cap's, the seed row between them
        // or on the caps, and both caps end inside the 400-row canvas.
        EXPECT_LT(o.cy2, o.cy1);
        EXPECT_GE(o.cy2 - int(o.b1), 0);
        EXPECT_LT(o.cy1 + int(o.b2), 400);
    }
}

struct LevelCountCase {
    float u;
    int low, high;
    int expected;
};

// count = floor(u * 4000) * (high - low + 2) + 4000 * low, worked by hand.
TEST(NoiseFingertip, NoiseLevelCountWorkedExamples)
{
    const LevelCountCase cases[] = {
        {0.0f, 0, 0, 0},          // 0 * 2 + 0
        {0.001f, 0, 0, 8},        // floor(4.0) * 2
        {1.0f, 0, 0, 8000},       // 4000 * 2
        {0.5f, 1, 1, 8000},       // 2000 * 2 + 4000
        {0.999f, 3, 3, 19992},    // 3996 * 2 + 12000
        {0.333f, 8, 8, 34664},    // 1332 * 2 + 32000
        {0.123f, 20, 20, 80984},  // 492 * 2 + 80000
        {0.2f, 0, 8, 8000},       // 800 * 10
        {0.75f, 2, 5, 23000},     // 3000 * 5 + 8000
        {0.999f, 0, 20, 87912},   // 3996 * 22
    };
    for (const LevelCountCase& k : cases)
        EXPECT_EQ(Noise::noise_level_blob_count(k.u, k.low, k.high), k.expected)
            << k.low << ".." << k.high << " u " << k.u;
}

// For every interval the count grows with the draw from 4000 * low (u = 0) to
// 4000 * (high + 2) (u = 1), and an interval low..low gives an even count.
TEST(NoiseFingertip, NoiseLevelCountGrowsWithTheDrawBetweenItsBounds)
{
    const std::pair<int, int> intervals[] = {{0, 0}, {3, 3}, {20, 20}, {0, 2}, {0, 8}, {2, 4}, {5, 20}};
    for (const auto& [low, high] : intervals) {
        SCOPED_TRACE(::testing::Message() << low << ".." << high);
        EXPECT_EQ(Noise::noise_level_blob_count(0.0f, low, high), 4000 * low);
        EXPECT_EQ(Noise::noise_level_blob_count(1.0f, low, high), 4000 * (high + 2));
        int previous = -1;
        for (int k = 0; k < 1000; ++k) {
            const int count = Noise::noise_level_blob_count(float(k / 999.0), low, high);
            ASSERT_GE(count, previous) << k;
            ASSERT_LE(count, 4000 * (high + 2)) << k;
            if (low == high) {
                ASSERT_EQ(count % 2, 0) << k;
            }
            previous = count;
        }
    }
}

TEST(NoiseFingertip, NoiseLevelCountOfAWiderIntervalSpansLowToHigh)
{
    // 0..8 reaches from the counts of level 0 to those of level 8; 0..2 is not empty.
    EXPECT_EQ(Noise::noise_level_blob_count(0.0f, 0, 8), 0);
    EXPECT_EQ(Noise::noise_level_blob_count(1.0f, 0, 8), 40000);
    EXPECT_EQ(Noise::noise_level_blob_count(1.0f, 0, 0), Noise::noise_level_blob_count(0.2f, 0, 8));
    EXPECT_EQ(Noise::noise_level_blob_count(1.0f, 0, 2), 16000);
    EXPECT_EQ(Noise::noise_level_blob_count(0.0f, 2, 4), 8000);
    EXPECT_EQ(Noise::noise_level_blob_count(1.0f, 2, 4), 4000 * 4 + 8000);
    for (int k = 1; k < 1000; ++k)
        EXPECT_GT(Noise::noise_level_blob_count(float(k / 999.0), 0, 8), 0);
}

TEST(NoiseFingertip, OutlinePointIndexUsesTheLastPointWhenTheDrawIsOne)
{
    EXPECT_EQ(Noise::outline_point_index(1.0f, 500), 499);
    EXPECT_EQ(Noise::outline_point_index(0.0f, 500), 0);
    EXPECT_EQ(Noise::outline_point_index(0.5f, 500), 250);
    EXPECT_EQ(Noise::outline_point_index(0.999f, 1000), 999);
}

// Runs shape_fingertip on a white image with ridges, with the middle outline and
// the given draws for everything else.
class FingertipRun : public NoiseTest {
protected:
    void run(float rest, std::initializer_list<float> outline = {0.5f, 0.5f, 0.5f})
    {
        master = striped_master(CV_32FC1);
        master.copyTo(n.workImage);
        noise::image_to_int_grid(n.workImage, n.imageGrid);
        Noise::binarize_grid(n.imageGrid);
        noise::copy_grid(n.imageGrid, n.whiteGrid);
        InjectedDraws draws;
        draws.push(outline);
        draws.push_repeated(rest, 200000);
        n.shape_fingertip(n.workImage);
        drawsTaken = draws.taken();
    }
    Noise n{{}, installed_blobs()};
    cv::Mat master;
    long drawsTaken = 0;
};

TEST_F(FingertipRun, MaskOutlineAndDrawCountOfTheMiddleOutline)
{
    run(0.0f); // no level blobs, the smallest dirt passes: 1000 + 1000 + 600 + 1200 + 800
    EXPECT_EQ(drawsTaken, 3 + 1 + 5 + 4 * 4600);

    // The sides run at columns 7 and 267 from row 128 down to row 216.
    bool left = false, right = false;
    for (const cv::Point& p : n.outlinePoints) {
        left |= p.x == 7 && p.y == 170;
        right |= p.x == 267 && p.y == 170;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    EXPECT_GT(n.outlinePoints.size(), 500u);
    EXPECT_LT(n.outlinePoints.size(), 1500u);

    EXPECT_EQ(n.fingerMask[200][137], 1);
    EXPECT_EQ(n.fingerMask[170][7], 1);
    EXPECT_EQ(n.fingerMask[170][3], 0);
    EXPECT_EQ(n.fingerMask[170][271], 0);
    EXPECT_EQ(n.fingerMask[20][137], 1);  // inside the upper cap (top at row 128 - 120 = 8)
    EXPECT_EQ(n.fingerMask[5][137], 0);   // above it
    EXPECT_EQ(n.fingerMask[385][137], 1); // inside the lower cap (bottom at row 216 + 177 = 393)
    EXPECT_EQ(n.fingerMask[397][137], 0); // below it
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 275; ++c)
            ASSERT_TRUE(n.fingerMask[r][c] == 0 || n.fingerMask[r][c] == 1);
    EXPECT_EQ(n.maskCanvas.at<float>(200, 137), 255.0f);
}

// The fingertip fills the impression frame from the top quarter to the bottom
// quarter for every outline draw; crossed caps left only a lens around the seed.
TEST_F(FingertipRun, FingertipReachesTheTopAndBottomQuartersForEveryOutline)
{
    const std::initializer_list<float> outlines[] = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.3f, 0.7f, 0.9f}};
    for (const auto& outline : outlines) {
        run(0.0f, outline);
        const noise::FingertipOutline o = Noise::outline_shape(outline.begin()[0], outline.begin()[1],
                                                               outline.begin()[2]);
        int top = 0, bottom = 0, area = 0;
        for (int r = 0; r < 400; ++r)
            for (int c = 0; c < 275; ++c) {
                top += r < 100 && n.fingerMask[r][c] == 1;
                bottom += r >= 300 && n.fingerMask[r][c] == 1;
                area += n.fingerMask[r][c] == 1;
            }
        SCOPED_TRACE(::testing::Message() << "b1 " << o.b1 << " b2 " << o.b2 << " top " << top << " bottom "
                                          << bottom << " area " << area);
        // Each quarter is 100 x 275 = 27500 pixels; the whole frame 110000.
        EXPECT_GT(top, 10000);
        EXPECT_GT(bottom, 10000);
        EXPECT_GT(area, 70000);
        EXPECT_EQ(n.fingerMask[o.cy2 - int(o.b1) + 4][o.cx], 1); // just inside the top of the upper cap
        EXPECT_EQ(n.fingerMask[o.cy1 + int(o.b2) - 4][o.cx], 1); // just inside the bottom of the lower cap
    }
}

TEST_F(FingertipRun, OutsideIsWhiteWhiteIsRestoredAndRidgesAreSoftened)
{
    run(0.3f);
    int softened = 0;
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 275; ++c) {
            const float v = n.workImage.at<float>(r, c);
            if (n.whiteGrid[r][c] == 255) {
                ASSERT_EQ(v, 255.0f) << r << "," << c;
            }
            // Far outside the fingertip nothing dark survives the clip and the smoothing.
            bool farOutside = true;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = std::clamp(r + dr, 0, 399), cc = std::clamp(c + dc, 0, 274);
                    farOutside &= n.fingerMask[rr][cc] == 0;
                }
            if (farOutside) {
                ASSERT_EQ(v, 255.0f) << r << "," << c;
            }
            softened += v > 0.0f && v < 255.0f;
        }
    EXPECT_GT(softened, 1000); // ridge pixels next to white get grey
    EXPECT_GT(count_value(n.workImage, 0.0f), 1000); // ridge cores stay black
}

TEST_F(NoiseTest, ClipKeepsAGreyPixelInsideUntilTheSmoothing)
{
    // A uniform dark field of 100 inside the fingertip (imageGrid 0 everywhere):
    // the clip keeps 100 and a uniform 3 x 3 smoothing leaves it, far from the edge.
    Noise n({}, installed_blobs());
    n.workImage = working_image(CV_32FC1, 100);
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 275; ++c)
            n.imageGrid[r][c] = n.whiteGrid[r][c] = 0;
    InjectedDraws draws;
    draws.push({0.5f, 0.5f, 0.5f, 0.0f});
    // Dirt: every stamp chooses outline point 0 and moves it by zero.
    draws.push_repeated(0.0f, 200000);
    n.shape_fingertip(n.workImage);
    EXPECT_EQ(n.workImage.at<float>(200, 137), 100.0f);
    EXPECT_EQ(n.workImage.at<float>(5, 137), 255.0f);
}

// ---------------------------------------------------------------- distortion

class DistortionTest : public NoiseTest {
protected:
    void SetUp() override
    {
        NoiseTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    cv::Mat distort(const cv::Mat& input, std::initializer_list<float> u)
    {
        InjectedDraws draws;
        draws.push(u);
        input.copyTo(n.workImage);
        n.distort();
        n.render_impression();
        EXPECT_EQ(draws.taken(), 3);
        return n.impression;
    }
    void set_ranges(float rotation, float translationLow, float translationHigh)
    {
        n.rotationMin = -rotation;
        n.rotationMax = rotation;
        n.translationMin = translationLow;
        n.translationMax = translationHigh;
    }
    QTemporaryDir dir;
    Noise n{{}, installed_blobs()};
};

cv::Mat random_binary_image(uint32_t seed)
{
    cv::Mat image = working_image(CV_8UC1, 255);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            if (next_random(seed) % 3 == 0)
                image.at<uchar>(r, c) = 0;
    return image;
}

TEST_F(DistortionTest, ZeroRangesKeepEveryPixelButTheFirstAndLastRows)
{
    set_ranges(0, 0, 0);
    const cv::Mat input = random_binary_image(3);
    const cv::Mat out = distort(input, {0.3f, 0.7f, 0.1f});
    ASSERT_EQ(out.size(), input.size());
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 275; ++c) {
            const int expected = (r == 0 || r == 399) ? 255 : input.at<uchar>(r, c);
            ASSERT_EQ(out.at<uchar>(r, c), expected) << r << "," << c;
        }
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 275; ++c)
            ASSERT_EQ(n.imageGrid[r][c], out.at<uchar>(r, c));
}

TEST_F(DistortionTest, TheContactEllipseNeverMoves)
{
    // Square row and column 200 (1-based) is image row 199, column 137.
    for (float u : {0.0f, 1.0f}) {
        set_ranges(0.5f, -9, 9);
        cv::Mat input = working_image(CV_8UC1, 255);
        input.at<uchar>(199, 137) = 0;
        input.at<uchar>(199 - 40, 137) = 0;       // top of the contact ellipse: square row 160
        input.at<uchar>(199, 137 + 32) = 0;       // square column 232, row 200
        const cv::Mat out = distort(input, {u, u, 1.0f - u});
        EXPECT_EQ(out.at<uchar>(199, 137), 0) << u;
        EXPECT_EQ(out.at<uchar>(159, 137), 0) << u;
        EXPECT_EQ(out.at<uchar>(199, 169), 0) << u;
    }
}

TEST_F(DistortionTest, FarPixelsMoveByTheFullTranslation)
{
    // Square row 200, column 330 (x = 130): d = 2.25 > 2, so w = 1. Translation
    // range -9..9 with u = 1 then 0: tRow = 9, tCol = -9.
    set_ranges(0, -9, 9);
    cv::Mat input = working_image(CV_8UC1, 255);
    input.at<uchar>(199, 330 - 63) = 0;
    const cv::Mat out = distort(input, {0.5f, 1.0f, 0.0f});
    EXPECT_EQ(out.at<uchar>(199 + 9, 267 - 9), 0);
    EXPECT_EQ(out.at<uchar>(199, 267), 255);
    EXPECT_EQ(count_value(out, 0), 1);
}

TEST_F(DistortionTest, FarPixelsRotateAboutTheSquareCentre)
{
    // theta = 0.1: square row 200, column 330 (x = 130, y = 0, w = 1) goes to
    // R = 200 + 130 sin 0.1 = 212.98, Q = 200 + 130 cos 0.1 = 329.35, that is
    // image row 211, column 266.
    set_ranges(0.1f, 0, 0);
    cv::Mat input = working_image(CV_8UC1, 255);
    input.at<uchar>(199, 267) = 0;
    const cv::Mat out = distort(input, {1.0f, 0.5f, 0.5f});
    EXPECT_EQ(count_value(out, 0), 1);
    EXPECT_EQ(out.at<uchar>(211, 266), 0);
}

TEST_F(DistortionTest, TranslationBringsInTheWhiteOfTheFrame)
{
    set_ranges(0, 9, 9); // tRow = tCol = 9 whatever the draws
    cv::Mat input = working_image(CV_8UC1, 0);
    const cv::Mat out = distort(input, {0.0f, 0.3f, 0.6f});
    EXPECT_EQ(out.at<uchar>(1, 137), 255);   // far rows shift down: nothing lands on top
    EXPECT_EQ(out.at<uchar>(200, 3), 255);   // far columns shift right: the frame's white comes in
    EXPECT_EQ(out.at<uchar>(398, 137), 0);
    EXPECT_EQ(out.at<uchar>(199, 137), 0);   // the contact area stays
    EXPECT_EQ(out.at<uchar>(0, 137), 255);   // square row 1 is never written
}

// ---------------------------------------------------------------- fast forms

TEST(NoiseFastForms, ConversionsEqualTheGridModule)
{
    IntGrid fast(400, 275);
    IntGrid reference(400, 275);
    cv::Mat bytes(400, 275, CV_8UC1), floats(400, 275, CV_32FC1);
    cv::randu(bytes, 0, 256);
    cv::randu(floats, -300.0f, 300.0f);
    floats.at<float>(0, 0) = 127.99f;
    floats.at<float>(0, 1) = -0.5f;
    for (const cv::Mat* image : {&bytes, &floats}) {
        Noise::image_to_grid(*image, fast);
        grid_ops::image_to_int_grid(*image, reference);
        for (int r = 0; r < 400; ++r)
            ASSERT_EQ(std::memcmp(fast[r], reference[r], 275 * sizeof(int32_t)), 0) << r;
    }
    EXPECT_EQ(fast[0][0], 127);
    EXPECT_EQ(fast[0][1], 0);

    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 275; ++c)
            fast[r][c] = (r * 275 + c) % 331 - 20; // -20..310: both saturations
    cv::Mat fastImage(400, 275, CV_8UC1), referenceImage(400, 275, CV_8UC1);
    Noise::grid_to_image(fast, fastImage);
    grid_ops::int_grid_to_image(fast, referenceImage);
    EXPECT_TRUE(images_equal(fastImage, referenceImage));
}

// The whitening sweeps (clip to the fingertip, restored white) of both forms, on
// 8-bit and float images and on 16-bit ones (which the fast form hands over).
TEST(NoiseFastForms, WhiteningEqualsTheReference)
{
    IntGrid grid(400, 275), mask(400, 275);
    cv::RNG random(5);
    const int values[] = {0, 1, 255, 7, -3};
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 275; ++c) {
            grid[r][c] = values[random.uniform(0, 5)];
            mask[r][c] = values[random.uniform(0, 3)];
        }
    for (int type : {CV_8UC1, CV_32FC1, CV_16UC1}) {
        cv::Mat image(400, 275, type);
        cv::randu(image, 0, 200);
        for (WhiteWhere rule : {WhiteWhere::OutsideFingertipOrWhite, WhiteWhere::GridNotZero, WhiteWhere::Grid255}) {
            cv::Mat fast = image.clone(), reference = image.clone();
            noise::whiten_where(fast, rule, grid, &mask);
            noise::whiten_where_reference(reference, rule, grid, &mask);
            EXPECT_TRUE(images_equal(fast, reference)) << type << " rule " << int(rule);
            const int whitened = cv::countNonZero(fast != image);
            EXPECT_GT(whitened, 10000) << type << " rule " << int(rule);
            EXPECT_LT(whitened, 110000) << type << " rule " << int(rule);
        }
    }
}

TEST(NoiseFastForms, MaskNormalisationEqualsTheReference)
{
    IntGrid fast(400, 275);
    IntGrid reference(400, 275);
    cv::Mat twoLevels(400, 275, CV_32FC1, cv::Scalar(0));
    cv::ellipse(twoLevels, {137, 200}, {120, 150}, 0, 0, 360, cv::Scalar(255), cv::FILLED);
    cv::Mat spread(400, 275, CV_32FC1);
    cv::randu(spread, -40.0f, 700.0f);
    cv::Mat positive(400, 275, CV_32FC1);
    cv::randu(positive, 3.0f, 9.0f);
    const cv::Mat flat(400, 275, CV_32FC1, cv::Scalar(7));
    for (const cv::Mat& canvas : {twoLevels, spread, positive, flat}) {
        cv::Mat a = canvas.clone(), b = canvas.clone();
        Noise::normalize_mask(a, fast);
        Noise::normalize_mask_reference(b, reference);
        EXPECT_EQ(cv::countNonZero(a != b), 0);
        for (int r = 0; r < 400; ++r)
            ASSERT_EQ(std::memcmp(fast[r], reference[r], 275 * sizeof(int32_t)), 0) << r;
    }
}

TEST_F(NoiseTest, DistortionFromTheWeightTableEqualsTheReference)
{
    const cv::Mat floats = [] {
        cv::Mat m(400, 275, CV_32FC1);
        cv::randu(m, 0.0f, 255.0f);
        return m;
    }();
    cv::Mat bytes;
    floats.convertTo(bytes, CV_8U);
    // Float and 8-bit images (the fast form reads both itself); the fingertip
    // region travels with the pixels in both forms too.
    for (const cv::Mat& input : {floats, bytes}) {
        Noise fast, reference;
        for (Noise* n : {&fast, &reference}) {
            n->rotationMin = -0.3f;
            n->rotationMax = 0.3f;
            n->translationMin = -9;
            n->translationMax = 9;
            input.copyTo(n->workImage);
            n->carryFingertipRegion = true;
            n->fingerMask = IntGrid(400, 275);
            for (int r = 0; r < 400; ++r)
                for (int c = 0; c < 275; ++c)
                    n->fingerMask[r][c] = (r - 200) * (r - 200) / 4 + (c - 137) * (c - 137) < 120 * 120 ? 1 : 0;
        }
        // Every form of the row sweep: plain, then the processor's best.
        for (int k = 0; k < 10; ++k) {
            const float u = std::array<float, 5>{0.0f, 0.37f, 0.5f, 0.81f, 1.0f}[size_t(k % 5)];
            Noise::use_plain_row_sweep(k < 5);
            {
                InjectedDraws draws;
                draws.push({u, 1.0f - u, u});
                fast.distort();
            }
            {
                InjectedDraws draws;
                draws.push({u, 1.0f - u, u});
                reference.distort_reference();
            }
            for (int r = 0; r < 400; ++r)
                ASSERT_EQ(std::memcmp(fast.imageGrid[r], reference.imageGrid[r], 275 * sizeof(int32_t)), 0)
                    << u << " row " << r << " depth " << input.depth();
            EXPECT_TRUE(images_equal(fast.fingertipRegion, reference.fingertipRegion)) << u;
            EXPECT_GT(cv::countNonZero(fast.fingertipRegion), 1000) << u;
        }
    }
    Noise::use_plain_row_sweep(false);
}

} // namespace
