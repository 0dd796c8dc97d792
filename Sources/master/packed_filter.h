#pragma once
// Where one packed filter lies and how the fast ridge growth reads it (see
// packed_filter_bank.h). Kept free of library containers: the x86 kernel sources,
// compiled for newer instruction sets, include it.

#include <cstdint>

namespace velkor {

constexpr int kPackedBlock = 64; // bytes of one block of a packed filter

// A filter of side 0 points at one block of zeros.
struct PackedFilter {
    uint32_t offset = 0; // of its first block in the packed weights
    int32_t start = 0;   // of its window in the strip, from column j at j * stride
    uint16_t blocks = 1;
    bool wide = false;   // weights the byte kernels cannot take: summed from the bank itself
};

} // namespace velkor
