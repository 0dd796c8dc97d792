#pragma once
// The loaded ridge filters: frequencies x orientations square integer filters,
// indexed [frequency row][orientation column] like a table of rows, and the side
// of each. Owned by the run settings from loading until the process ends. The
// weights of the whole bank lie in one buffer (6.5 million of them for the
// installed bank), each filter a view into it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid.h"

// One filter of the bank: side x side weights, row k at [k]. The weights lie in
// the bank's one buffer; a filter replaced by hand with a grid of another side
// (tests, tools) keeps its own copy instead.
class FilterWeights {
public:
    const int32_t* operator[](int k) const { return cells + std::size_t(k) * std::size_t(side); }
    int32_t* operator[](int k) { return cells + std::size_t(k) * std::size_t(side); }
    int rows() const { return side; }
    int cols() const { return side; }
    bool empty() const { return side == 0; }

    // The filter becomes the grid's weights (a square grid): written in place when
    // the side is the same, else into a copy of its own.
    FilterWeights& operator=(const IntGrid& grid)
    {
        const int n = grid.rows();
        if (n != side || !cells) {
            own.reset(n > 0 ? new int32_t[std::size_t(n) * std::size_t(n)] : nullptr);
            cells = own.get();
            side = n;
        }
        for (int k = 0; k < n; ++k)
            std::copy(grid[k], grid[k] + n, (*this)[k]);
        return *this;
    }

private:
    friend class FilterBankTable;
    int32_t* cells = nullptr;
    int side = 0;
    std::unique_ptr<int32_t[]> own;
};

class FilterBankTable {
public:
    // Empty filters of side 0, for a bank of the given dimensions; the bank's
    // generation changes, so copies made from an earlier bank know it.
    void reset(int frequencies, int orientations)
    {
        frequencyCount = frequencies;
        orientationCount = orientations;
        filters.clear();
        filters.resize(std::size_t(frequencies) * std::size_t(orientations));
        buffer.reset();
        ++bankGeneration;
    }
    void clear() { reset(0, 0); }

    // One buffer for filters of the given sides (indexed like the bank, side 0 for
    // none), every filter a view into it; the weights are left for the caller to
    // write (filter[k][l]).
    void lay_out(const int* sides)
    {
        std::size_t total = 0;
        for (std::size_t n = 0; n < filters.size(); ++n)
            total += std::size_t(sides[n]) * std::size_t(sides[n]);
        buffer.reset(new int32_t[total]);
        int32_t* at = buffer.get();
        for (std::size_t n = 0; n < filters.size(); ++n) {
            FilterWeights& f = filters[n];
            f.own.reset();
            f.side = sides[n];
            f.cells = f.side > 0 ? at : nullptr;
            at += std::size_t(f.side) * std::size_t(f.side);
        }
    }

    // Moves filters that hold copies of their own (set one by one) into one buffer.
    void gather()
    {
        std::vector<int> sides(filters.size());
        std::vector<std::unique_ptr<int32_t[]>> owned(filters.size());
        std::vector<int32_t*> from(filters.size());
        for (std::size_t n = 0; n < filters.size(); ++n) {
            sides[n] = filters[n].side;
            from[n] = filters[n].cells;
            owned[n] = std::move(filters[n].own);
        }
        std::unique_ptr<int32_t[]> previous = std::move(buffer);
        lay_out(sides.data());
        for (std::size_t n = 0; n < filters.size(); ++n)
            std::copy(from[n], from[n] + std::size_t(sides[n]) * std::size_t(sides[n]), filters[n].cells);
    }

    FilterWeights* operator[](int frequency) { return filters.data() + std::size_t(frequency) * orientationCount; }
    const FilterWeights* operator[](int frequency) const
    {
        return filters.data() + std::size_t(frequency) * orientationCount;
    }

    explicit operator bool() const { return !filters.empty(); }
    int frequencies() const { return frequencyCount; }
    int orientations() const { return orientationCount; }
    uint64_t generation() const { return bankGeneration; }

private:
    int frequencyCount = 0;
    int orientationCount = 0;
    std::vector<FilterWeights> filters;
    std::unique_ptr<int32_t[]> buffer;
    uint64_t bankGeneration = 0;
};

// The side of every filter, indexed like the bank.
class FilterSizeTable {
public:
    void reset(int frequencies, int orientations)
    {
        orientationCount = orientations;
        sides.assign(size_t(frequencies) * orientations, 0);
    }
    int* operator[](int frequency) { return sides.data() + size_t(frequency) * orientationCount; }
    const int* operator[](int frequency) const { return sides.data() + size_t(frequency) * orientationCount; }

private:
    int orientationCount = 0;
    std::vector<int> sides;
};
