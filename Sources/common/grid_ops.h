#pragma once
// Grid operations for a grid of a given size, and the conversions between grids,
// images and matrices. The master side (cv_type_converter) and the impression side
// (n_cv_type_converter) call these with their own working sizes.
//
// Rounding: image and matrix values are handled as single-precision floats; a value
// taken from an image or matrix into an integer grid is truncated toward zero.
// Normalising data whose values are all equal leaves every value 0 (there is no
// range to divide by).

#include <opencv2/core.hpp>

#include "grid.h"

namespace grid_ops {

// Pixel access for single-channel images of any depth: a read yields a double, a
// write stores a double with the library's conversion (rounding and saturation for
// integer depths).
double get_pixel(const cv::Mat& image, int row, int col);
void set_pixel(cv::Mat& image, int row, int col, double value);

void copy_grid(const IntGrid& source, IntGrid& destination, int rows, int cols);
int grid_max(const IntGrid& grid, int rows, int cols);
int grid_min(const IntGrid& grid, int rows, int cols);
void add_to_grid(IntGrid& grid, int value, int rows, int cols);
void subtract_from_grid(IntGrid& grid, int value, int rows, int cols);
void divide_grid(IntGrid& grid, float divisor, int rows, int cols);
void normalize_grid_percent(IntGrid& grid, int rows, int cols);
void threshold_grid(IntGrid& grid, int t, int rows, int cols);
void scale_grid_255(FloatGrid& grid, int rows, int cols);

void float_grid_to_image(const FloatGrid& grid, cv::Mat& image);
void int_grid_to_image(const IntGrid& grid, cv::Mat& image);
void image_to_float_grid(const cv::Mat& image, FloatGrid& grid);
void image_to_int_grid(const cv::Mat& image, IntGrid& grid);

// In place: minimum shifted to 0, then divided by the new maximum (values 0..1).
void normalize_image(cv::Mat& image);
void normalize_mat(cv::Mat& matrix);

// Copies an image into a float matrix of the same size (asserts the sizes).
void image_to_mat(const cv::Mat& image, cv::Mat& matrix);
void mat_to_int_grid(const cv::Mat& matrix, IntGrid& grid);

} // namespace grid_ops
