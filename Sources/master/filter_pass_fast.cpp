// Fast form of a filtering pass; gives exactly the integers of the reference form
// in filter_image.cpp (the tests compare both after every pass).
//
// Why it can be fast without changing a bit:
// - At the start of every pass ridgeImage holds only 0 and 100, so a sum is 100
//   times the sum of the weights that lie on ridge cells. The pattern is kept as
//   bytes (1 on ridges) and each filter as signed bytes (the loader's weights lie
//   in -46..54), so one AVX2 multiply-add handles 32 cells of a filter row. If the
//   grid ever holds other values, or a filter does not fit in bytes, the pass (or
//   that cell) is computed by the plain loops instead.
// - Inside the window every read of a filter no larger than maxFilterSize lies in
//   the grid, so no index is clamped.
// - Rescaling to 0..100 and binarising at 55 is monotone in the sum, so one
//   threshold sum, found with the very expressions of normalize_grid_percent and
//   threshold_grid, binarises every cell in one sweep.
//
// compute_filter_indices converts every filter the window cells select into bytes,
// rows back to back (a filter selected later, by indices changed by hand, is
// converted on first use). The converted filters belong to that fingerprint: the
// bank must not change between compute_filter_indices and the passes, which holds
// because the bank is written only while no generator works.
#include <algorithm>
#include <cstring>
#include <immintrin.h>

#include "cv_type_converter.h"
#include "filter_image.h"
#include "run_settings.h"

namespace velkor {

namespace {

constexpr int kChunk = 32;            // bytes of one multiply-add
constexpr int kMaxPackedSide = 64;    // two chunks per filter row at most
constexpr int32_t kNotPacked = -1;
constexpr int32_t kUnpackable = -2;
constexpr int32_t kWanted = -3;       // selected by a window cell, not yet converted

bool has_avx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// Keeps the first n of 32 bytes (n = 0..32).
alignas(64) const uint8_t kLaneMaskSource[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Sum over the s x s filter of pattern byte times weight. Filter rows are packed
// back to back (row k at weights + k s); each 32-byte load of a row also takes the
// start of the next row, which the pattern mask multiplies by 0.
__attribute__((target("avx2"))) int32_t dot_rows_avx2(const uint8_t* image, ptrdiff_t stride,
                                                        const int8_t* weights, int s)
{
    __m256i accA = _mm256_setzero_si256();
    __m256i accB = _mm256_setzero_si256();
#define load(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
    if (s <= kChunk) {
        const __m256i keep = load(kLaneMaskSource + 32 - s);
        int k = 0;
        for (; k + 1 < s; k += 2) {
            const __m256i a0 = _mm256_and_si256(load(image + k * stride), keep);
            const __m256i a1 = _mm256_and_si256(load(image + (k + 1) * stride), keep);
            accA = _mm256_add_epi16(accA, _mm256_maddubs_epi16(a0, load(weights + k * s)));
            accB = _mm256_add_epi16(accB, _mm256_maddubs_epi16(a1, load(weights + (k + 1) * s)));
        }
        if (k < s) {
            const __m256i a0 = _mm256_and_si256(load(image + k * stride), keep);
            accA = _mm256_add_epi16(accA, _mm256_maddubs_epi16(a0, load(weights + k * s)));
        }
    } else {
        const __m256i keep = load(kLaneMaskSource + 64 - s);
        for (int k = 0; k < s; ++k) {
            const uint8_t* row = image + k * stride;
            const int8_t* w = weights + k * s;
            accA = _mm256_add_epi16(accA, _mm256_maddubs_epi16(load(row), load(w)));
            accB = _mm256_add_epi16(accB, _mm256_maddubs_epi16(_mm256_and_si256(load(row + kChunk), keep),
                                                               load(w + kChunk)));
        }
    }
#undef load
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i sum32 = _mm256_add_epi32(_mm256_madd_epi16(accA, ones), _mm256_madd_epi16(accB, ones));
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(sum32), _mm256_extracti128_si256(sum32, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return _mm_cvtsi128_si32(x);
}

int32_t dot_rows_plain(const uint8_t* image, ptrdiff_t stride, const int8_t* weights, int s)
{
    int32_t sum = 0;
    for (int k = 0; k < s; ++k)
        for (int l = 0; l < s; ++l)
            sum += int32_t(image[k * stride + l]) * weights[k * s + l];
    return sum;
}

// The plain sum of one window cell on any grid values (no clamping is needed
// inside the window).
int32_t cell_sum_plain(IntGrid ridge, IntGrid K, int s, int i, int j)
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

} // namespace

// Appends filter K (side s) as bytes, rows back to back, keeping kChunk zero bytes
// after the last filter so every load stays inside the store. A filter takes the
// byte path only if its weights fit in a signed byte, it has at most two chunks per
// row, and the 16-bit lanes of the multiply-add (two products per row and chunk,
// at most 2 s sums per lane) cannot overflow; otherwise it is left unpacked.
static int32_t pack_filter(std::vector<int8_t>& store, IntGrid K, int s)
{
    if (s > kMaxPackedSide)
        return kUnpackable;
    if (store.empty())
        store.assign(kChunk, 0);
    const size_t offset = store.size() - kChunk;
    store.resize(offset + size_t(s) * s + kChunk, 0); // the new tail is zero
    int8_t* out = store.data() + offset;
    int lo = 0, hi = 0;
    for (int k = 0; k < s; ++k) {
        const int32_t* row = K[k];
        int8_t* o = out + size_t(k) * s;
        for (int l = 0; l < s; ++l) {
            const int v = row[l];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            o[l] = int8_t(v);
        }
    }
    const int largest = std::max(-lo, hi);
    if (lo < -128 || hi > 127 || long(s) * 4 * largest > 32767) {
        store.resize(offset);
        store.resize(offset + kChunk, 0);
        return kUnpackable;
    }
    return int32_t(offset);
}

void Filter_Image::begin_fast_fingerprint()
{
    const int orientations = RunSettings.bankOrientationCount;
    packedSlot.assign(size_t(RunSettings.bankFrequencyCount) * orientations, kNotPacked);
    packedWeights.clear();
    if (filterForm != FilterForm::Fast)
        return;
    // Convert every filter the window cells select, with the store sized exactly.
    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    const int b = RunSettings.maxFilterSize;
    const int h = b / 2;
    const int c = (b + 1) / 2;
    // Neighbouring cells mostly select the same filter, so a repeat of the last
    // cell's filter is skipped.
    size_t bytes = kChunk;
    for (int i = h; i <= rows - c - 1; ++i) {
        int last = -1;
        for (int j = h; j <= cols - c - 1; ++j) {
            const int m = frequencyIndex[i][j], o = orientationIndex[i][j];
            const int key = m * orientations + o;
            if (key == last)
                continue;
            last = key;
            const int s = RunSettings.filterSize[m][o];
            if (packedSlot[key] == kNotPacked && s > 0) {
                bytes += size_t(s) * s;
                packedSlot[key] = kWanted;
            }
        }
    }
    packedWeights.reserve(bytes);
    for (int i = h; i <= rows - c - 1; ++i) {
        int last = -1;
        for (int j = h; j <= cols - c - 1; ++j) {
            const int m = frequencyIndex[i][j], o = orientationIndex[i][j];
            const int key = m * orientations + o;
            if (key == last)
                continue;
            last = key;
            if (packedSlot[key] == kWanted)
                packedSlot[key] = pack_filter(packedWeights, RunSettings.FilterBank[m][o], RunSettings.filterSize[m][o]);
        }
    }
}

bool Filter_Image::filter_pass_fast(bool maskedOnly)
{
    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    const int b = RunSettings.maxFilterSize;
    const int h = b / 2;
    const int c = (b + 1) / 2;
    const int orientations = RunSettings.bankOrientationCount;
    if (packedSlot.size() != size_t(RunSettings.bankFrequencyCount) * orientations)
        begin_fast_fingerprint();

    // The pattern as bytes; anything but 0 and 100 goes to the plain form.
    const ptrdiff_t stride = cols + 2 * kChunk;
    ridgeBytes.assign(size_t(rows) * stride, 0);
    for (int i = 0; i < rows; ++i) {
        const int32_t* in = ridgeImage[i];
        uint8_t* out = ridgeBytes.data() + i * stride;
        int other = 0;
        for (int j = 0; j < cols; ++j) {
            out[j] = uint8_t(in[j] == 100);
            other |= (in[j] != 100) & (in[j] != 0);
        }
        if (other)
            return false;
    }

    const bool avx2 = has_avx2();
    for (int i = h; i <= rows - c - 1; ++i) {
        const float* mask = growthMask[i];
        const int32_t* mRow = frequencyIndex[i];
        const int32_t* oRow = orientationIndex[i];
        int32_t* outRow = filterOutput[i];
        for (int j = h; j <= cols - c - 1; ++j) {
            if (maskedOnly && mask[j] != 1.0f)
                continue;
            const int m = mRow[j], o = oRow[j];
            const int s = RunSettings.filterSize[m][o];
            if (s <= 0) {
                outRow[j] = 0;
                continue;
            }
            int32_t& slot = packedSlot[size_t(m) * orientations + o];
            if (slot == kNotPacked)
                slot = pack_filter(packedWeights, RunSettings.FilterBank[m][o], s);
            if (slot == kUnpackable) {
                outRow[j] = cell_sum_plain(ridgeImage, RunSettings.FilterBank[m][o], s, i, j);
                continue;
            }
            const int t = s / 2;
            const uint8_t* start = ridgeBytes.data() + (i - t) * stride + (j - t);
            const int8_t* weights = packedWeights.data() + slot;
            const int32_t dot = avx2 ? dot_rows_avx2(start, stride, weights, s) : dot_rows_plain(start, stride, weights, s);
            outRow[j] = 100 * dot;
        }
    }

    // Copy, rescale to 0..100 and binarise at 55, in one sweep: the rescaled value
    // trunc((v - min) / d) with d = (max - min) / 100 in single precision is
    // monotone in v, so the cells above 55 are exactly those from some sum v* on.
    int lo = filterOutput[0][0], hi = filterOutput[0][0];
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            lo = std::min(lo, filterOutput[i][j]);
            hi = std::max(hi, filterOutput[i][j]);
        }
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
    for (int i = 0; i < rows; ++i) {
        const int32_t* in = filterOutput[i];
        int32_t* out = ridgeImage[i];
        for (int j = 0; j < cols; ++j)
            out[j] = in[j] >= threshold ? 100 : 0;
    }
    return true;
}

} // namespace velkor
