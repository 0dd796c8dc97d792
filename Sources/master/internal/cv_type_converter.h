#pragma once
// Grid operations of the master synthesis: every grid has the master working size,
// (fpHeight + fpMargin) rows by (fpWidth + fpMargin) columns, read from the run
// settings at each call. Conversions that take an image use the image's own size.

#include "grid_ops.h"
#include "run_settings.h"

inline void copy_grid(const IntGrid& source, IntGrid& destination)
{
    grid_ops::copy_grid(source, destination, RunSettings.gridRows(), RunSettings.gridCols());
}
inline void normalize_grid_percent(IntGrid& grid)
{
    grid_ops::normalize_grid_percent(grid, RunSettings.gridRows(), RunSettings.gridCols());
}
inline void threshold_grid(IntGrid& grid, int t)
{
    grid_ops::threshold_grid(grid, t, RunSettings.gridRows(), RunSettings.gridCols());
}
inline void scale_grid_255(FloatGrid& grid)
{
    grid_ops::scale_grid_255(grid, RunSettings.gridRows(), RunSettings.gridCols());
}

using grid_ops::float_grid_to_image;
using grid_ops::image_to_float_grid;
using grid_ops::image_to_int_grid;
using grid_ops::image_to_mat;
using grid_ops::mat_to_int_grid;
using grid_ops::normalize_image;
using grid_ops::normalize_mat;
