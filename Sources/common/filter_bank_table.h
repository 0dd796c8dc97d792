#pragma once
// The loaded ridge filters: frequencies x orientations square integer grids,
// indexed [frequency row][orientation column] like a table of rows, and the side
// of each. Owned by the run settings from loading until the process ends.

#include <cstdint>
#include <vector>

#include "grid.h"

class FilterBankTable {
public:
    // Empty filters of side 0, for a bank of the given dimensions; the bank's
    // generation changes, so copies made from an earlier bank know it.
    void reset(int frequencies, int orientations)
    {
        frequencyCount = frequencies;
        orientationCount = orientations;
        filters.clear();
        filters.resize(size_t(frequencies) * orientations);
        ++bankGeneration;
    }
    void clear() { reset(0, 0); }

    IntGrid* operator[](int frequency) { return filters.data() + size_t(frequency) * orientationCount; }
    const IntGrid* operator[](int frequency) const { return filters.data() + size_t(frequency) * orientationCount; }

    explicit operator bool() const { return !filters.empty(); }
    int frequencies() const { return frequencyCount; }
    int orientations() const { return orientationCount; }
    uint64_t generation() const { return bankGeneration; }

private:
    int frequencyCount = 0;
    int orientationCount = 0;
    std::vector<IntGrid> filters;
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
