// Fast form of a filtering pass; gives exactly the integers of the reference form
// in filter_image.cpp (the tests compare both after every pass, for every kernel).
//
// Why it can be fast without changing a bit:
// - At the start of every pass ridgeImage holds only 0 and 100, so a sum is 100
//   times the sum of the weights that lie on ridge cells. The pattern is kept as
//   0/1 bytes and the filters as signed bytes (the loader's weights lie in
//   -46..54), so byte multiply-adds compute the sums. If the grid ever holds other
//   values the pass is made by the reference form; a filter the byte kernels cannot
//   take is summed from the bank itself.
// - The pattern is kept as a column strip around the window row (see
//   packed_filter_bank.h): every filter's window is then one contiguous run of
//   bytes, read in 64-byte blocks with no index clamped (inside the window every
//   read of a filter no larger than maxFilterSize lies in the grid). Moving a strip
//   on by rows moves its start by as many bytes and writes the new rows' bytes
//   where the rows that left it were.
// - Rescaling to 0..100 and binarising at 55 is monotone in the sum, so one
//   threshold sum, found with the very expressions of normalize_grid_percent and
//   threshold_grid, binarises every cell in one sweep.
#include <bit>
#include <cstdint>
#include <cstring>

#include "cv_type_converter.h"
#include "filter_image.h"
#include "packed_filter_bank.h"
#include "synthesis_resources.h"

namespace velkor {

namespace {

// The plain sum of one window cell on any grid values (no clamping is needed
// inside the window).
int32_t cell_sum_plain(const IntGrid& ridge, const FilterWeights& K, int s, int i, int j)
{
    const int t = s / 2;
    int32_t sum = 0;
    for (int k = 0; k < s; ++k) {
        const int32_t* row = ridge[i - t + k] + (j - t);
        const int32_t* w = K[k];
        for (int l = 0; l < s; ++l)
            sum += row[l] * w[l];
    }
    return sum;
}

// True if every cell holds 0 or 100.
bool holds_only_0_and_100(const int32_t* cells, size_t count)
{
    int other = 0;
    for (size_t n = 0; n < count; ++n)
        other |= (cells[n] != 0) & (cells[n] != 100);
    return other == 0;
}

// Row r of the pattern as 0/1 bytes, one every stride bytes.
void store_row(const int32_t* in, int cols, uint8_t* out, int stride)
{
    for (int q = 0; q < cols; ++q)
        out[size_t(q) * stride] = uint8_t(in[q] == 100);
}

// Rows first .. first + 3 of the pattern as 0/1 bytes, the four of a column in a
// row of memory, one column every stride bytes.
void store_four_rows(const IntGrid& pattern, int first, int cols, uint8_t* out, int stride)
{
    const int32_t* r0 = pattern[first];
    const int32_t* r1 = pattern[first + 1];
    const int32_t* r2 = pattern[first + 2];
    const int32_t* r3 = pattern[first + 3];
    for (int q = 0; q < cols; ++q) {
        uint32_t word;
        if constexpr (std::endian::native == std::endian::little)
            word = uint32_t(r0[q] == 100) | uint32_t(r1[q] == 100) << 8 | uint32_t(r2[q] == 100) << 16 |
                   uint32_t(r3[q] == 100) << 24;
        else
            word = uint32_t(r3[q] == 100) | uint32_t(r2[q] == 100) << 8 | uint32_t(r1[q] == 100) << 16 |
                   uint32_t(r0[q] == 100) << 24;
        std::memcpy(out + size_t(q) * stride, &word, 4);
    }
}

void widen_range(const int32_t* cells, int count, int32_t& low, int32_t& high)
{
    for (int n = 0; n < count; ++n) {
        low = cells[n] < low ? cells[n] : low;
        high = cells[n] > high ? cells[n] : high;
    }
}

} // namespace

bool Filter_Image::pattern_holds_0_and_100_only_and_both() const
{
    const size_t count = size_t(geometry().rows()) * geometry().cols();
    const int32_t* cells = ridgeImage[0];
    int other = 0, ridges = 0;
    for (size_t n = 0; n < count; ++n) {
        other |= (cells[n] != 0) & (cells[n] != 100);
        ridges += cells[n] == 100;
    }
    return other == 0 && ridges > 0 && size_t(ridges) < count;
}

bool Filter_Image::filter_pass_fast(bool maskedOnly, bool* bothValues)
{
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    const int b = bank().maxFilterSize;
    const int h = b / 2;
    const int c = (b + 1) / 2;
    if (!bank())
        return false;
    const PackedFilterBank& packed = bank().packed();
    if (!packed.matches(bank().frequencies(), bank().orientations(), b) || rows - c - 1 < h || cols - c - 1 < h ||
        filterKeys.size() != size_t(rows) * cols)
        return false;
    if (!holds_only_0_and_100(ridgeImage[0], size_t(rows) * cols))
        return false;

    // Four strips serve the window rows in turn (row h + k + 4u uses strip k), so
    // that moving a strip on takes the four newest pattern rows of a column in one
    // four-byte store. Strip k starts with pattern rows k .. k + 2h; each later use
    // starts four bytes further on. The bytes a window passes over between filter
    // rows, and the padding behind a strip, are read only against zero weights.
    const int stride = packed.stride();
    const int strips = stride >= 4 ? 4 : 1;
    const size_t stripBytes = size_t(cols) * stride + size_t(rows) + size_t(packed.blocks() + 1) * kPackedBlock;
    if (strip.size() != stripBytes * strips)
        strip.assign(stripBytes * strips, 0);
    // Strip 0 from its rows; strip k is strip 0 from byte k on, with its last k
    // rows of each column written over the first rows of the next column.
    {
        uint8_t* first = strip.data();
        int r = 0;
        for (; strips == 4 && r + 4 <= stride; r += 4)
            store_four_rows(ridgeImage, r, cols, first + r, stride);
        for (; r < stride; ++r)
            store_row(ridgeImage[r], cols, first + r, stride);
        for (int k = 1; k < strips && h + k <= rows - c - 1; ++k) {
            uint8_t* out = strip.data() + stripBytes * k;
            std::memcpy(out, first + k, size_t(cols) * stride);
            for (int n = 1; n <= k; ++n)
                store_row(ridgeImage[stride - 1 + n], cols, out + (stride - 1 - k + n), stride);
        }
    }

    // The range of all sums: the window rows' from the kernel, the frame's here.
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int i = 0; i < rows; ++i) {
        if (i < h || i > rows - c - 1) {
            widen_range(filterOutput[i], cols, lo, hi);
        } else {
            widen_range(filterOutput[i], h, lo, hi);
            widen_range(filterOutput[i] + (cols - c), c, lo, hi);
        }
    }

    RidgeRowJob job;
    job.stride = stride;
    job.filters = packed.filters();
    job.weights = packed.weights();
    job.first = h;
    job.last = cols - c - 1;
    const auto sumRow = ridgeKernel->sum_row;
    for (int i = h; i <= rows - c - 1; ++i) {
        const int k = (i - h) % strips;
        uint8_t* base = strip.data() + stripBytes * k + (i - h - k);
        if (i >= h + strips) {
            if (strips == 4)
                store_four_rows(ridgeImage, i + h - 3, cols, base + (stride - 4), stride);
            else
                store_row(ridgeImage[i + h], cols, base + (stride - 1), stride);
        }
        job.strip = base;
        job.keys = filterKeys.data() + size_t(i) * cols;
        job.mask = maskedOnly ? growthMask[i] : nullptr;
        job.out = filterOutput[i];
        RowRange range = sumRow(job);
        if (packed.has_wide_filters()) {
            for (int j = h; j <= cols - c - 1; ++j) {
                if ((maskedOnly && growthMask[i][j] != 1.0f) || !packed.filter(job.keys[j]).wide)
                    continue;
                const int m = job.keys[j] / bank().orientations();
                const int o = job.keys[j] % bank().orientations();
                filterOutput[i][j] = cell_sum_plain(ridgeImage, bank().filters[m][o], bank().sizes[m][o], i, j);
            }
            range = {INT32_MAX, INT32_MIN};
            widen_range(filterOutput[i] + h, cols - c - h, range.low, range.high);
        }
        lo = range.low < lo ? range.low : lo;
        hi = range.high > hi ? range.high : hi;
    }

    // Copy, rescale to 0..100 and binarise at 55, in one sweep: the rescaled value
    // trunc((v - min) / d) with d = (max - min) / 100 in single precision is
    // monotone in v, so the cells above 55 are exactly those from some sum v* on.
    const size_t count = size_t(rows) * cols;
    const int32_t* sums = filterOutput[0];
    const int range = hi - lo;
    int threshold; // smallest sum that becomes 100; beyond hi if none does
    if (range == 0) {
        threshold = hi + 1; // all equal: rescaled to 0 everywhere
    } else {
        const float d = float(range / 100.0);
        auto above = [&](int v) { return int(double(v - lo) / double(d)) > 55; };
        int first = lo, last = hi + 1; // above(last) taken as true
        while (first < last) {
            const int middle = first + (last - first) / 2;
            if (above(middle))
                last = middle;
            else
                first = middle + 1;
        }
        threshold = first;
    }
    int32_t* pattern = ridgeImage[0];
    for (size_t n = 0; n < count; ++n)
        pattern[n] = sums[n] >= threshold ? 100 : 0;
    if (bothValues)
        *bothValues = lo < threshold && threshold <= hi;
    return true;
}

} // namespace velkor
