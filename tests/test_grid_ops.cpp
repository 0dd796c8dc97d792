/*
 * Tests the grid helpers on small hand-made grids and images. They check percent normalisation,
 * strict thresholding, the working-size wrappers, conversions between images and grids,
 * normalisation to 0..1, and the size check in image_to_mat. SmallGrid builds the small integer
 * grids the cases fill row by row.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "cv_type_converter.h"
#include "grid_ops.h"
#include "run_settings.h"

namespace {

// An IntGrid of a given size that remembers its own rows and cols, so the grid_ops calls and fill
// need no separate size arguments.
struct SmallGrid {
    explicit SmallGrid(int r, int c) : rows(r), cols(c), g(r, c) {}
    // Takes values in row order, so the list must hold at least rows * cols entries.
    void fill(std::initializer_list<int> values)
    {
        auto it = values.begin();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                g[r][c] = *it++;
    }
    int rows, cols;
    IntGrid g;
};

} // namespace

TEST(GridOps, NormalizePercentShiftsAndScales)
{
    struct Case {
        std::initializer_list<int> in;
        std::vector<int> out;
    };
    // Each value has the minimum subtracted and is divided by a hundredth of the range, then
    // truncated: in the second case 3 / 0.07 = 42.86 gives 42.
    const Case cases[] = {
        {{-20, 30, 80, 0}, {0, 50, 100, 20}},   // negative minimum: shifted up
        {{0, 7, 3, 0}, {0, 99, 42, 0}},          // d = 0.07f rounds up: 7 ends as 99
        {{10, 10, 10, 10}, {0, 0, 0, 0}},        // all equal: left at 0
        {{5, 105, 55, 5}, {0, 100, 50, 0}},
    };
    for (const Case& c : cases) {
        SmallGrid grid(2, 2);
        grid.fill(c.in);
        grid_ops::normalize_grid_percent(grid.g, 2, 2);
        EXPECT_EQ((std::vector<int>{grid.g[0][0], grid.g[0][1], grid.g[1][0], grid.g[1][1]}), c.out);
    }
}

TEST(GridOps, ThresholdIsStrict)
{
    SmallGrid grid(1, 4);
    grid.fill({55, 56, 0, 100});
    // Only values above 55 become 100; 55 itself drops to 0 along with everything at or below it.
    grid_ops::threshold_grid(grid.g, 55, 1, 4);
    EXPECT_EQ((std::vector<int>{grid.g[0][0], grid.g[0][1], grid.g[0][2], grid.g[0][3]}),
              (std::vector<int>{0, 100, 0, 100}));
}

TEST(GridOps, MasterWrappersCoverTheWorkingSize)
{
    set_defaults();
    const int R = RunSettings.gridRows(), C = RunSettings.gridCols();
    ASSERT_EQ(R, 400);
    ASSERT_EQ(C, 275);
    IntGrid a(R, C), b(R, C);
    // Row 0 holds its column index, so cells (0, 25) and (0, 26) sit on either side of the
    // threshold.
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
            a[r][c] = (r * 7 + c) % 50;
    // Checking the last cell shows the copy reached the far corner of the 400 x 275 working grid.
    copy_grid(a, b);
    EXPECT_EQ(b[R - 1][C - 1], a[R - 1][C - 1]);
    threshold_grid(b, 25);
    EXPECT_EQ(b[0][26], 100);
    EXPECT_EQ(b[0][25], 0);
}

TEST(GridOps, ImageConversionsTruncateAndRound)
{
    cv::Mat bytes(1, 3, CV_8UC1);
    bytes.at<uchar>(0, 0) = 0;
    bytes.at<uchar>(0, 1) = 128;
    bytes.at<uchar>(0, 2) = 255;
    SmallGrid grid(1, 3);
    grid_ops::image_to_int_grid(bytes, grid.g);
    EXPECT_EQ((std::vector<int>{grid.g[0][0], grid.g[0][1], grid.g[0][2]}), (std::vector<int>{0, 128, 255}));

    cv::Mat floats(1, 3, CV_32FC1);
    floats.at<float>(0, 0) = 127.99f;
    floats.at<float>(0, 1) = -0.5f;
    floats.at<float>(0, 2) = 254.9f;
    // Float pixels are truncated toward zero, so 127.99 gives 127 and -0.5 gives 0.
    grid_ops::image_to_int_grid(floats, grid.g);
    EXPECT_EQ((std::vector<int>{grid.g[0][0], grid.g[0][1], grid.g[0][2]}), (std::vector<int>{127, 0, 254}));

    // A grid value written into an 8-bit image is rounded and saturated.
    FloatGrid f(1, 3);
    f[0][0] = 254.6f;
    f[0][1] = -3.0f;
    f[0][2] = 300.0f;
    cv::Mat out(1, 3, CV_8UC1);
    grid_ops::float_grid_to_image(f, out);
    EXPECT_EQ(out.at<uchar>(0, 0), 255);
    EXPECT_EQ(out.at<uchar>(0, 1), 0);
    EXPECT_EQ(out.at<uchar>(0, 2), 255);
}

TEST(GridOps, NormalizeImageAndMatrix)
{
    cv::Mat image(1, 3, CV_32FC1);
    image.at<float>(0, 0) = 0.0f;
    image.at<float>(0, 1) = 255.0f;
    image.at<float>(0, 2) = 0.0f;
    grid_ops::normalize_image(image);
    EXPECT_EQ(image.at<float>(0, 0), 0.0f);
    EXPECT_EQ(image.at<float>(0, 1), 1.0f);

    cv::Mat matrix(2, 1, CV_64FC1);
    matrix.at<double>(0, 0) = -2.0;
    matrix.at<double>(1, 0) = 2.0;
    // Min-max scaling: -2 maps to 0 and 2 to 1.
    grid_ops::normalize_mat(matrix);
    EXPECT_EQ(matrix.at<double>(0, 0), 0.0);
    EXPECT_EQ(matrix.at<double>(1, 0), 1.0);

    // A matrix with zero range comes out all zeros.
    cv::Mat flat(2, 2, CV_32FC1, cv::Scalar(7.0f));
    grid_ops::normalize_mat(flat);
    EXPECT_EQ(cv::countNonZero(flat), 0);
}

TEST(GridOpsDeathTest, ImageToMatChecksTheSizeFirst)
{
    cv::Mat image(400, 275, CV_8UC1, cv::Scalar(1));
    cv::Mat narrow(400, 274, CV_32FC1, cv::Scalar(0));
    // Widths that differ by one column abort with the width check; the next call fails on height
    // alone.
    EXPECT_DEATH(grid_ops::image_to_mat(image, narrow), "src->width == dst->cols");
    cv::Mat shorter(399, 275, CV_32FC1, cv::Scalar(0));
    EXPECT_DEATH(grid_ops::image_to_mat(image, shorter), "src->height == dst->rows");
}
