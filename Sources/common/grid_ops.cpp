/*
 * Element-wise arithmetic on integer and float grids, and copies between grids and single-channel
 * OpenCV matrices of any depth. Each grid function works only on the first rows x cols cells the
 * caller names, not on the grid's own size. Each conversion loops over the image's or matrix's
 * size, so the grid must be at least that large. normalize_grid_percent chains grid_min, a shift,
 * grid_max and divide_grid to map values onto 0..100. normalize_unit does the same onto 0..1
 * through get_pixel and set_pixel.
 */
#include "grid_ops.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace grid_ops {

double get_pixel(const cv::Mat& image, int row, int col)
{
    // Dispatches on the element depth; any depth not listed is read as a double.
    switch (image.depth()) {
    case CV_8U: return image.at<uchar>(row, col);
    case CV_8S: return image.at<schar>(row, col);
    case CV_16U: return image.at<ushort>(row, col);
    case CV_16S: return image.at<short>(row, col);
    case CV_32S: return image.at<int>(row, col);
    case CV_32F: return image.at<float>(row, col);
    default: return image.at<double>(row, col);
    }
}

void set_pixel(cv::Mat& image, int row, int col, double value)
{
    switch (image.depth()) {
    // saturate_cast rounds to nearest and clamps to the type's range: 300.7 stores 255 in CV_8U,
    // and -3.2 stores 0.
    case CV_8U: image.at<uchar>(row, col) = cv::saturate_cast<uchar>(value); break;
    case CV_8S: image.at<schar>(row, col) = cv::saturate_cast<schar>(value); break;
    case CV_16U: image.at<ushort>(row, col) = cv::saturate_cast<ushort>(value); break;
    case CV_16S: image.at<short>(row, col) = cv::saturate_cast<short>(value); break;
    case CV_32S: image.at<int>(row, col) = cv::saturate_cast<int>(value); break;
    // A float target narrows without clamping.
    case CV_32F: image.at<float>(row, col) = float(value); break;
    default: image.at<double>(row, col) = value; break;
    }
}

void copy_grid(const IntGrid& source, IntGrid& destination, int rows, int cols)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            destination[r][c] = source[r][c];
}

int grid_max(const IntGrid& grid, int rows, int cols)
{
    // Starts from cell [0][0], so rows and cols must each be at least 1 and the grid non-empty.
    int m = grid[0][0];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (grid[r][c] > m)
                m = grid[r][c];
    return m;
}

int grid_min(const IntGrid& grid, int rows, int cols)
{
    int m = grid[0][0];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (grid[r][c] < m)
                m = grid[r][c];
    return m;
}

void add_to_grid(IntGrid& grid, int value, int rows, int cols)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid[r][c] += value;
}

void subtract_from_grid(IntGrid& grid, int value, int rows, int cols)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid[r][c] -= value;
}

void divide_grid(IntGrid& grid, float divisor, int rows, int cols)
{
    const double d = divisor;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid[r][c] = int(double(grid[r][c]) / d);
}

void normalize_grid_percent(IntGrid& grid, int rows, int cols)
{
    // Both branches shift the minimum to 0, giving values in 0..range.
    const int m = grid_min(grid, rows, cols);
    if (m < 0)
        add_to_grid(grid, -m, rows, cols);
    else
        subtract_from_grid(grid, m, rows, cols);
    const int M = grid_max(grid, rows, cols);
    if (M == 0)
        return; // all values equal: they are all 0 now
    // d is one percent of the new maximum, so the maximum maps to 100. Example: values -20..180
    // become 0..200, d = 2.0, and 50 becomes 25.
    const float d = float(M / 100.0);
    divide_grid(grid, d, rows, cols);
}

void threshold_grid(IntGrid& grid, int t, int rows, int cols)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid[r][c] = grid[r][c] > t ? 100 : 0;
}

void scale_grid_255(FloatGrid& grid, int rows, int cols)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid[r][c] = grid[r][c] * 255.0f;
}

void float_grid_to_image(const FloatGrid& grid, cv::Mat& image)
{
    // Values are stored with set_pixel's rounding and saturation for the image's depth.
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            set_pixel(image, r, c, grid[r][c]);
}

void int_grid_to_image(const IntGrid& grid, cv::Mat& image)
{
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            set_pixel(image, r, c, grid[r][c]);
}

void image_to_float_grid(const cv::Mat& image, FloatGrid& grid)
{
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            grid[r][c] = float(get_pixel(image, r, c));
}

void image_to_int_grid(const cv::Mat& image, IntGrid& grid)
{
    // int() truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            grid[r][c] = int(get_pixel(image, r, c));
}

namespace {

// Minimum shifted to 0, then divided by the new maximum; every result rounded
// to single precision. All-equal data becomes all 0.
void normalize_unit(cv::Mat& m)
{
    // An empty matrix is left untouched, since cell (0,0) would not exist.
    if (m.rows == 0 || m.cols == 0)
        return;
    float lo = float(get_pixel(m, 0, 0));
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            const float v = float(get_pixel(m, r, c));
            if (v < lo)
                lo = v;
        }
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            const float v = float(get_pixel(m, r, c));
            // The shifted value is narrowed to float before storing; in an integer-depth matrix it
            // is then rounded by set_pixel.
            set_pixel(m, r, c, lo < 0 ? float(v + std::fabs(lo)) : float(v - lo));
        }
    // The maximum is taken from the stored values, after the shift and any rounding by the depth.
    float hi = float(get_pixel(m, 0, 0));
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            const float v = float(get_pixel(m, r, c));
            if (v > hi)
                hi = v;
        }
    // All values were equal and are now 0, so there is nothing to divide by.
    if (hi == 0.0f)
        return;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            set_pixel(m, r, c, float(float(get_pixel(m, r, c)) / hi));
}

[[noreturn]] void assertion_failed(const char* condition)
{
    // Reports the condition and aborts the process; this runs regardless of NDEBUG.
    std::fprintf(stderr, "Assertion failed: %s\n", condition);
    std::abort();
}

} // namespace

void normalize_image(cv::Mat& image) { normalize_unit(image); }
void normalize_mat(cv::Mat& matrix) { normalize_unit(matrix); }

void image_to_mat(const cv::Mat& image, cv::Mat& matrix)
{
    // Rows and columns must match exactly; the matrix's depth is not checked, and set_pixel
    // converts to it.
    if (image.cols != matrix.cols)
        assertion_failed("src->width == dst->cols");
    if (image.rows != matrix.rows)
        assertion_failed("src->height == dst->rows");
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            set_pixel(matrix, r, c, float(get_pixel(image, r, c)));
}

void mat_to_int_grid(const cv::Mat& matrix, IntGrid& grid)
{
    for (int r = 0; r < matrix.rows; ++r)
        for (int c = 0; c < matrix.cols; ++c)
            grid[r][c] = int(get_pixel(matrix, r, c));
}

} // namespace grid_ops
