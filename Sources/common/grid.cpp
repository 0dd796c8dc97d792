/*
 * Allocates a grid as one malloc'd block of cells plus a malloc'd table of row pointers into it,
 * and frees both. Freeing relies on the first row pointer being the start of the cell block.
 */
#include "grid.h"

#include <cstdlib>
#include <new>

namespace {

template <typename T>
T** alloc_grid(int rows, int cols)
{
    // At least one row pointer and one cell are allocated even for zero or negative sizes, so
    // table[0] always points at the block and can be freed.
    T** table = static_cast<T**>(std::malloc(sizeof(T*) * (rows > 0 ? rows : 1)));
    T* cells = static_cast<T*>(std::malloc(sizeof(T) * (rows > 0 && cols > 0 ? size_t(rows) * cols : 1)));
    if (!table || !cells) {
        std::free(table);
        std::free(cells);
        throw std::bad_alloc();
    }
    for (int r = 0; r < rows; ++r)
        table[r] = cells + size_t(r) * cols;
    if (rows <= 0)
        table[0] = cells;
    return table;
}

template <typename T>
void free_grid_impl(T** grid)
{
    if (!grid)
        return;
    std::free(grid[0]);
    std::free(grid);
}

} // namespace

IntGrid alloc_int_grid(int rows, int cols) { return alloc_grid<int32_t>(rows, cols); }
FloatGrid alloc_float_grid(int rows, int cols) { return alloc_grid<float>(rows, cols); }
void free_grid(IntGrid grid) { free_grid_impl(grid); }
void free_grid(FloatGrid grid) { free_grid_impl(grid); }
