/*
 * Turns a FilterBank into the byte layout the fast ridge kernels read. pack makes two passes over
 * every filter: the first decides which filters the byte kernels take and gives each one its
 * offset, start and block count while adding up the buffer size; the second copies the weights
 * into a zeroed, 64-byte-aligned buffer. release clears all state first, so an empty bank leaves
 * matches false.
 */
#include "packed_filter_bank.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filter_bank.h"

namespace velkor {

namespace {

size_t blocks_for(int side, int stride)
{
    // A filter's window covers side-1 whole strip columns plus side bytes of its last column, e.g.
    // side 9 at stride 9: 8 * 9 + 9 = 81 bytes, so 2 blocks.
    const size_t span = size_t(side - 1) * size_t(stride) + size_t(side);
    return (span + kPackedBlock - 1) / kPackedBlock;
}

} // namespace

bool fits_byte_kernels(int side, int stride, int smallestWeight, int largestWeight)
{
    if (side <= 0 || smallestWeight < -128 || largestWeight > 127)
        return false;
    // With weights up to 127 this passes for at most 64 blocks (4 * 127 * 64 = 32512); 65 blocks
    // give 33020 and fail.
    const long largest = std::max(-long(smallestWeight), long(largestWeight));
    return 4 * largest * long(blocks_for(side, stride)) <= 32767;
}

void PackedFilterBank::AlignedFree::operator()(int8_t* p) const
{
    ::operator delete[](p, std::align_val_t(kPackedBlock));
}

void PackedFilterBank::release()
{
    packed_ = false;
    frequencies_ = orientations_ = maxSide_ = stride_ = blocks_ = 0;
    hasWide_ = false;
    filters_.clear();
    filters_.shrink_to_fit();
    weights_.reset();
    weightBytes_ = 0;
}

bool PackedFilterBank::matches(int frequencies, int orientations, int maxSide) const
{
    return packed_ && frequencies_ == frequencies && orientations_ == orientations && maxSide_ == maxSide;
}

void PackedFilterBank::pack(const FilterBank& bank)
{
    // Releasing first means a bank that tests false leaves no packing behind.
    release();
    if (!bank)
        return;
    const int frequencies = bank.frequencies();
    const int orientations = bank.orientations();
    const int half = bank.maxFilterSize / 2;
    // For example maxFilterSize 9 gives half 4 and stride 9; an even 10 gives half 5 and stride
    // 11.
    const int stride = 2 * half + 1;

    // Which filters the byte kernels take, and where their blocks go. A filter larger than maxFilterSize (a bank changed by hand) would read beyond
    // the strip: it is summed from the bank, like weights beyond bytes.
    std::vector<PackedFilter> filters(size_t(frequencies) * orientations);
    // Filters of side 0 keep the default offset 0 and one block, so they read this zero block and
    // sum to 0.
    size_t bytes = kPackedBlock; // block 0 holds zeros (filters of side 0)
    int blocks = 1;
    bool wide = false;
    for (int f = 0; f < frequencies; ++f)
        for (int o = 0; o < orientations; ++o) {
            PackedFilter& p = filters[size_t(f) * orientations + o];
            const int side = bank.sizes[f][o];
            if (side <= 0)
                continue;
            const FilterWeights& K = bank.filters[f][o];
            int lo = K[0][0], hi = K[0][0];
            for (int k = 0; k < side; ++k)
                for (int l = 0; l < side; ++l) {
                    lo = std::min(lo, K[k][l]);
                    hi = std::max(hi, K[k][l]);
                }
            // A wide filter gets no blocks; the kernels skip it or read block 0, and the caller
            // fills its cell.
            if (side > bank.maxFilterSize || !fits_byte_kernels(side, stride, lo, hi)) {
                p.wide = true;
                wide = true;
                continue;
            }
            const int t = side / 2;
            p.blocks = uint16_t(blocks_for(side, stride));
            p.offset = uint32_t(bytes);
            // Relative to j * stride, e.g. half 4, side 5 (t 2), stride 9: start = 2 - 18 = -16.
            p.start = (half - t) - t * stride;
            bytes += size_t(p.blocks) * kPackedBlock;
            blocks = std::max(blocks, int(p.blocks));
        }

    std::unique_ptr<int8_t[], AlignedFree> weights(
        static_cast<int8_t*>(::operator new[](bytes, std::align_val_t(kPackedBlock))));
    // The zeros between a filter's columns and after its last weight make the whole-block dot
    // product equal the filter sum.
    std::memset(weights.get(), 0, bytes);
    for (int f = 0; f < frequencies; ++f)
        for (int o = 0; o < orientations; ++o) {
            const PackedFilter& p = filters[size_t(f) * orientations + o];
            const int side = bank.sizes[f][o];
            if (side <= 0 || p.wide)
                continue;
            const FilterWeights& K = bank.filters[f][o];
            int8_t* out = weights.get() + p.offset;
            for (int k = 0; k < side; ++k)
                for (int l = 0; l < side; ++l)
                    out[size_t(l) * stride + k] = int8_t(K[k][l]);
        }

    // The state is set only once the buffer is filled.
    packed_ = true;
    frequencies_ = frequencies;
    orientations_ = orientations;
    maxSide_ = bank.maxFilterSize;
    stride_ = stride;
    blocks_ = blocks;
    hasWide_ = wide;
    filters_ = std::move(filters);
    weights_ = std::move(weights);
    weightBytes_ = bytes;
}

} // namespace velkor
