#pragma once
// Integer and float grids: arrays of row pointers indexed [row][column].
// The rows of one grid live in one block, so a row pointer plus a column offset
// reaches any cell and a fast loop may also walk the block as a whole.

#include <cstdint>

using IntGrid = int32_t**;
using FloatGrid = float**;

IntGrid alloc_int_grid(int rows, int cols);
FloatGrid alloc_float_grid(int rows, int cols);
void free_grid(IntGrid grid);
void free_grid(FloatGrid grid);
