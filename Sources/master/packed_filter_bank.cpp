#include "packed_filter_bank.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "run_settings.h"

namespace velkor {

namespace {

size_t blocks_for(int side, int stride)
{
    const size_t span = size_t(side - 1) * size_t(stride) + size_t(side);
    return (span + kPackedBlock - 1) / kPackedBlock;
}

} // namespace

bool fits_byte_kernels(int side, int stride, int smallestWeight, int largestWeight)
{
    if (side <= 0 || smallestWeight < -128 || largestWeight > 127)
        return false;
    const long largest = std::max(-long(smallestWeight), long(largestWeight));
    return 4 * largest * long(blocks_for(side, stride)) <= 32767;
}

void PackedFilterBank::AlignedFree::operator()(int8_t* p) const
{
    ::operator delete[](p, std::align_val_t(kPackedBlock));
}

void PackedFilterBank::release()
{
    source_ = 0;
    frequencies_ = orientations_ = maxSide_ = stride_ = blocks_ = 0;
    hasWide_ = false;
    filters_.clear();
    filters_.shrink_to_fit();
    weights_.reset();
    weightBytes_ = 0;
}

bool PackedFilterBank::matches_run_settings() const
{
    const RunSettingsBlock& s = RunSettings;
    return source_ != 0 && source_ == s.FilterBank.generation() && frequencies_ == s.bankFrequencyCount &&
           orientations_ == s.bankOrientationCount && maxSide_ == s.maxFilterSize;
}

void PackedFilterBank::pack_run_settings_bank()
{
    release();
    const RunSettingsBlock& s = RunSettings;
    if (!s.FilterBank)
        return;
    const int frequencies = s.bankFrequencyCount;
    const int orientations = s.bankOrientationCount;
    const int half = s.maxFilterSize / 2;
    const int stride = 2 * half + 1;

    // Which filters the byte kernels take, and where their blocks go. A filter larger than maxFilterSize (a bank changed by hand) would read beyond
    // the strip: it is summed from the bank, like weights beyond bytes.
    std::vector<PackedFilter> filters(size_t(frequencies) * orientations);
    size_t bytes = kPackedBlock; // block 0 holds zeros (filters of side 0)
    int blocks = 1;
    bool wide = false;
    for (int f = 0; f < frequencies; ++f)
        for (int o = 0; o < orientations; ++o) {
            PackedFilter& p = filters[size_t(f) * orientations + o];
            const int side = s.filterSize[f][o];
            if (side <= 0)
                continue;
            const IntGrid& K = s.FilterBank[f][o];
            int lo = K[0][0], hi = K[0][0];
            for (int k = 0; k < side; ++k)
                for (int l = 0; l < side; ++l) {
                    lo = std::min(lo, K[k][l]);
                    hi = std::max(hi, K[k][l]);
                }
            if (side > s.maxFilterSize || !fits_byte_kernels(side, stride, lo, hi)) {
                p.wide = true;
                wide = true;
                continue;
            }
            const int t = side / 2;
            p.blocks = uint16_t(blocks_for(side, stride));
            p.offset = uint32_t(bytes);
            p.start = (half - t) - t * stride;
            bytes += size_t(p.blocks) * kPackedBlock;
            blocks = std::max(blocks, int(p.blocks));
        }

    std::unique_ptr<int8_t[], AlignedFree> weights(
        static_cast<int8_t*>(::operator new[](bytes, std::align_val_t(kPackedBlock))));
    std::memset(weights.get(), 0, bytes);
    for (int f = 0; f < frequencies; ++f)
        for (int o = 0; o < orientations; ++o) {
            const PackedFilter& p = filters[size_t(f) * orientations + o];
            const int side = s.filterSize[f][o];
            if (side <= 0 || p.wide)
                continue;
            const IntGrid& K = s.FilterBank[f][o];
            int8_t* out = weights.get() + p.offset;
            for (int k = 0; k < side; ++k)
                for (int l = 0; l < side; ++l)
                    out[size_t(l) * stride + k] = int8_t(K[k][l]);
        }

    source_ = s.FilterBank.generation();
    frequencies_ = frequencies;
    orientations_ = orientations;
    maxSide_ = s.maxFilterSize;
    stride_ = stride;
    blocks_ = blocks;
    hasWide_ = wide;
    filters_ = std::move(filters);
    weights_ = std::move(weights);
    weightBytes_ = bytes;
}

PackedFilterBank& packed_filter_bank()
{
    static PackedFilterBank bank;
    return bank;
}

const PackedFilterBank& current_packed_filter_bank()
{
    static std::mutex packing;
    std::lock_guard<std::mutex> lock(packing);
    PackedFilterBank& bank = packed_filter_bank();
    if (!bank.matches_run_settings())
        bank.pack_run_settings_bank();
    return bank;
}

} // namespace velkor
