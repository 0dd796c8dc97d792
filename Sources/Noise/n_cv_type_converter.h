#pragma once
// Grid operations of the impression synthesis: its grids are fixed at
// 400 rows by 275 columns, whatever the master settings.

#include "grid_ops.h"

namespace noise {

constexpr int impressionMargin = 30;
constexpr int impressionOffset = 15;
constexpr int impressionWidth = 275 - impressionMargin;   // 245
constexpr int impressionHeight = 400 - impressionMargin;  // 370
constexpr int impressionRows = impressionHeight + impressionMargin;
constexpr int impressionCols = impressionWidth + impressionMargin;

inline void copy_grid(const IntGrid& source, IntGrid& destination)
{
    grid_ops::copy_grid(source, destination, impressionRows, impressionCols);
}

using grid_ops::float_grid_to_image;
using grid_ops::image_to_float_grid;
using grid_ops::image_to_int_grid;
using grid_ops::int_grid_to_image;
using grid_ops::normalize_image;

} // namespace noise
