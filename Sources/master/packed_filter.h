#pragma once
// Where one packed filter lies and how the fast ridge growth reads it (see
// packed_filter_bank.h). Kept free of library containers: the x86 kernel sources,
// compiled for newer instruction sets, include it.

#include <cstdint>

namespace velkor {

constexpr int kPackedBlock = 64; // bytes of one block of a packed filter

// Every filter of a packing has the same number of blocks (those of the largest),
// so the kernels run one straight sequence per cell. A filter of side 0 points at
// blocks of zeros.
struct PackedFilter {
    uint32_t offset = 0; // of its first block in the packed weights
    int32_t start = 0;   // of its window in the strip, from column j at j * stride
    bool wide = false;   // weights the byte kernels cannot take: summed from the bank itself
};

} // namespace velkor
