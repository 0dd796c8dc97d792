#pragma once
// Grid operations of the master synthesis over whole grids: every grid of a
// generator has its working size, geometry().rows() by geometry().cols().
// Conversions that take an image use the image's own size.

#include "grid_ops.h"

inline void copy_grid(const IntGrid& source, IntGrid& destination)
{
    grid_ops::copy_grid(source, destination, source.rows(), source.cols());
}
inline void normalize_grid_percent(IntGrid& grid) { grid_ops::normalize_grid_percent(grid, grid.rows(), grid.cols()); }
inline void threshold_grid(IntGrid& grid, int t) { grid_ops::threshold_grid(grid, t, grid.rows(), grid.cols()); }
inline void scale_grid_255(FloatGrid& grid) { grid_ops::scale_grid_255(grid, grid.rows(), grid.cols()); }

using grid_ops::float_grid_to_image;
using grid_ops::image_to_float_grid;
using grid_ops::image_to_int_grid;
using grid_ops::image_to_mat;
using grid_ops::mat_to_int_grid;
using grid_ops::normalize_image;
using grid_ops::normalize_mat;
