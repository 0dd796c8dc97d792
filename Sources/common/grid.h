#pragma once
// Integer and float grids indexed [row][column]. A grid owns one contiguous block
// of cells and a table of row pointers into it, so a row pointer plus a column
// offset reaches any cell and a fast loop may also walk the block as a whole. The
// block holds one spare cell after the last row, which a loop without branches may
// write what it drops to (rows() * cols() cells from the first row's pointer). A
// grid is moved, never copied: functions take it by reference.

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class Grid {
public:
    Grid() = default;
    // rows x cols cells, all 0.
    Grid(int rows, int cols) : rowCount(rows), colCount(cols), cells(std::size_t(rows > 0 ? rows : 0) * (cols > 0 ? cols : 0) + 1)
    {
        rowTable.resize(std::size_t(rows > 0 ? rows : 0));
        for (int r = 0; r < rows; ++r)
            rowTable[r] = cells.data() + std::size_t(r) * cols;
    }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;
    Grid(Grid&&) noexcept = default;
    Grid& operator=(Grid&&) noexcept = default;

    T* operator[](int row) { return rowTable[row]; }
    const T* operator[](int row) const { return rowTable[row]; }

    // The row pointers, for loops written against a table of rows.
    T* const* row_table() const { return rowTable.data(); }

    int rows() const { return rowCount; }
    int cols() const { return colCount; }
    bool empty() const { return rowTable.empty(); }

private:
    int rowCount = 0;
    int colCount = 0;
    std::vector<T> cells;
    std::vector<T*> rowTable;
};

using IntGrid = Grid<int32_t>;
using FloatGrid = Grid<float>;
