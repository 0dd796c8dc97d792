#pragma once
// The row loop every ridge kernel shares; each kernel source instantiates it with
// its own dot product over a packed filter's blocks. Internal to each source, so
// the loop is compiled for that source's instruction set only.

#include <cstdint>

#include "ridge_kernels.h"

namespace velkor {
namespace {

// Dot is called as dot(pattern, weights, blocks); a constant block count lets the
// compiler unroll it.
template <typename Dot>
inline RowRange sum_row_blocks(const RidgeRowJob& job, int blocks, Dot dot)
{
    const ptrdiff_t stride = job.stride;
    const uint8_t* const strip = job.strip;
    const uint16_t* const keys = job.keys;
    const PackedFilter* const filters = job.filters;
    const int8_t* const weights = job.weights;
    const float* const mask = job.mask;
    int32_t* const out = job.out;
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (int j = job.first; j <= job.last; ++j) {
        if (!mask || mask[j] == 1.0f) {
            const PackedFilter f = filters[keys[j]];
            if (!f.wide)
                out[j] = 100 * dot(strip + j * stride + f.start, weights + f.offset, blocks);
        }
        const int32_t v = out[j];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    return {low, high};
}

// The usual block counts (filters up to 25 pixels wide) get loops of their own.
template <typename Dot>
inline RowRange sum_row_with(const RidgeRowJob& job, Dot dot)
{
    switch (job.blocks) {
    case 4: return sum_row_blocks(job, 4, dot);
    case 5: return sum_row_blocks(job, 5, dot);
    case 6: return sum_row_blocks(job, 6, dot);
    case 7: return sum_row_blocks(job, 7, dot);
    case 8: return sum_row_blocks(job, 8, dot);
    case 9: return sum_row_blocks(job, 9, dot);
    case 10: return sum_row_blocks(job, 10, dot);
    default: return sum_row_blocks(job, job.blocks, dot);
    }
}

} // namespace
} // namespace velkor
