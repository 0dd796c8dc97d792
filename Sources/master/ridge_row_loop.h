#pragma once
// The row loop every ridge kernel shares; each kernel source instantiates it with
// its own dot product over a packed filter's blocks. Internal to each source, so
// the loop is compiled for that source's instruction set only.

#include <cstdint>

#include "ridge_kernels.h"

namespace velkor {
namespace {

// The range of the row's window columns, in a loop of its own: folded into the
// loop of the sums it would chain every cell to the one before.
inline RowRange row_range(const RidgeRowJob& job)
{
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (int j = job.first; j <= job.last; ++j) {
        low = job.out[j] < low ? job.out[j] : low;
        high = job.out[j] > high ? job.out[j] : high;
    }
    return {low, high};
}

// Dot is called as dot(pattern, weights, blocks). Neighbouring cells mostly use
// filters of the same side, so the block count of the next cell is well predicted.
template <typename Dot>
inline RowRange sum_row_with(const RidgeRowJob& job, Dot dot)
{
    const ptrdiff_t stride = job.stride;
    const uint8_t* const strip = job.strip;
    const uint16_t* const keys = job.keys;
    const PackedFilter* const filters = job.filters;
    const int8_t* const weights = job.weights;
    const float* const mask = job.mask;
    int32_t* const out = job.out;
    for (int j = job.first; j <= job.last; ++j) {
        if (!mask || mask[j] == 1.0f) {
            const PackedFilter f = filters[keys[j]];
            if (!f.wide)
                out[j] = 100 * dot(strip + j * stride + f.start, weights + f.offset, int(f.blocks));
        }
    }
    return row_range(job);
}

} // namespace
} // namespace velkor
