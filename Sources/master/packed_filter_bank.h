#pragma once
// The filter bank in the form the fast ridge growth reads: every filter as signed
// bytes, laid out column by column so that one filter's window over a column strip
// of the ridge pattern is one contiguous run of bytes.
//
// The fast pass keeps, for each window row i, the pattern rows i - h .. i + h
// column by column: byte q * stride + r holds row i - h + r of column q, with
// stride = 2 h + 1 and h = floor(maxFilterSize / 2). A filter of side s (t = s / 2)
// centred on cell (i, j) then covers the bytes from (j - t) stride + (h - t) on,
// and its weight (k, l) lies l * stride + k bytes after that start. The packed
// filter holds its weights at exactly those places and zeros between and after
// them, up to a whole number of 64-byte blocks, so a dot product over the blocks
// is the filter sum whatever the bytes between the filter's rows hold.
//
// Made from its FilterBank at the first fast pass after loading (so an empty job
// does not pay for it) and kept with the bank; the generators read it without
// locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid.h"
#include "packed_filter.h"

namespace velkor {

class FilterBank;

class PackedFilterBank {
public:
    // Packs every filter of the bank for the strip of its maxFilterSize.
    void pack(const FilterBank& bank);
    void release();

    // True if this packing was made from a bank with these dimensions and largest
    // side (a bank changed in place by hand must be packed again, FilterBank::repack).
    bool matches(int frequencies, int orientations, int maxSide) const;

    int stride() const { return stride_; }
    int blocks() const { return blocks_; } // of the largest packed filter
    const PackedFilter& filter(int key) const { return filters_[size_t(key)]; }
    const PackedFilter* filters() const { return filters_.data(); }
    const int8_t* weights() const { return weights_.get(); }
    size_t weight_bytes() const { return weightBytes_; }
    bool has_wide_filters() const { return hasWide_; }

private:
    struct AlignedFree {
        void operator()(int8_t* p) const;
    };
    bool packed_ = false;
    int frequencies_ = 0;
    int orientations_ = 0;
    int maxSide_ = 0;
    int stride_ = 0;
    int blocks_ = 0;
    bool hasWide_ = false;
    std::vector<PackedFilter> filters_; // [frequency row * orientations + orientation column]
    std::unique_ptr<int8_t[], AlignedFree> weights_;
    size_t weightBytes_ = 0;
};

// Whether the byte kernels can take a filter of side s with these weights: bytes
// hold them, and the 16-bit lanes of the AVX2 kernel (two products per lane and
// 32 bytes, over every block that holds weights of the filter) cannot overflow.
bool fits_byte_kernels(int side, int stride, int smallestWeight, int largestWeight);

} // namespace velkor
