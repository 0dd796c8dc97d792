#pragma once
// The kernels of the fast ridge growth: each computes the filter sums of one window
// row from the column strip of the pattern (0/1 bytes) and the packed filters.
// The plain byte loop exists everywhere; on x86 an AVX2 kernel and an AVX-512 VNNI
// kernel exist too, compiled in their own sources. All give the same integers.
//
// The kernel is chosen once per process: the newest the processor has, or the plain
// loop if the environment sets VELKOR_NO_SIMD=1. Kept free of library containers:
// the x86 kernel sources include it.

#include <cstddef>
#include <cstdint>

#include "packed_filter.h"

namespace velkor {

// One window row of a filtering pass.
struct RidgeRowJob {
    const uint8_t* strip = nullptr;      // the strip of this row: cell column j reads from j * stride
    int stride = 0;
    const uint16_t* keys = nullptr;      // filter of each column: frequency row * orientations + column
    const PackedFilter* filters = nullptr;
    const int8_t* weights = nullptr;     // packed weights, 64-byte aligned
    const float* mask = nullptr;         // growth mask row: only cells at exactly 1.0; null: every cell
    int first = 0;                       // window columns first .. last
    int last = -1;
    int32_t* out = nullptr;              // filterOutput row: 100 times the sum; wide filters' cells are
                                         // left to the caller
};

// The smallest and largest value of the row's window columns in filterOutput
// after the kernel wrote it (computed or not).
struct RowRange {
    int32_t low;
    int32_t high;
};

struct RidgeKernel {
    const char* name;
    RowRange (*sum_row)(const RidgeRowJob& job);
};

const RidgeKernel& plain_ridge_kernel();
#if defined(VELKOR_X86_KERNELS)
const RidgeKernel& avx2_ridge_kernel();
const RidgeKernel& avx512_vnni_ridge_kernel();
#endif

// The kernels this processor can run, plain first, newest last.
int available_ridge_kernels(const RidgeKernel* kernels[], int capacity);
// The plain kernel if noSimd (the value of VELKOR_NO_SIMD) is "1", else the newest
// this processor can run.
const RidgeKernel& choose_ridge_kernel(const char* noSimd);
// The kernel of this process, chosen at the first call from the environment.
const RidgeKernel& chosen_ridge_kernel();

} // namespace velkor
