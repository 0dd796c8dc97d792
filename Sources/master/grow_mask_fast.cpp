// Fast form of the growth mask dilation; gives exactly the mask of the reference
// scans in filter_image.cpp (the tests compare both after every dilation).
//
// The reference walks every cell of every row and then of every column. Here the
// mask is copied into bytes (0/1). Each row scan jumps from one run boundary to the
// next, eight bytes at a time, which is exact because the scan only ever looks for the next
// 1.0 (outside a run) or the next 0.0 (inside one): the cells in between are the
// ones the reference passes over. The column scans run side by side, one row at a
// time, each column keeping its own state (inside a run or not, next row to
// examine); a fill only touches rows its column has passed or will skip, so every
// examined cell holds its value after the row scans. The fills are the reference's,
// on the bytes, and the result is written back as 0.0/1.0 (the mask only grows, so
// every cell is one or the other).
#include <bit>
#include <cstring>

#include "filter_image.h"
#include "synthesis_resources.h"

namespace velkor {

namespace {

// The first byte at or after `from` (below n) that is 1, or 0 if `one` is false;
// n if there is none. Bytes are 0 or 1, so eight are tested at once: a word with
// a 1 byte is not zero, a word with a 0 byte has a low bit clear.
int find_byte(const uint8_t* line, int from, int n, bool one)
{
    constexpr uint64_t kLowBits = 0x0101010101010101ull;
    int j = from;
    for (; j + 8 <= n; j += 8) {
        uint64_t word;
        std::memcpy(&word, line + j, 8);
        const uint64_t hits = one ? word : ~word & kLowBits;
        if (hits) {
            if constexpr (std::endian::native == std::endian::little)
                return j + std::countr_zero(hits) / 8;
            else
                return j + std::countl_zero(hits) / 8;
        }
    }
    for (; j < n; ++j)
        if (line[j] == uint8_t(one))
            return j;
    return n;
}

// Bytes from .. to - 1 set to 1. Fills are short (at most h + 1 bytes), so those
// up to 16 bytes are two overlapping word stores rather than a call.
void fill_ones(uint8_t* line, int from, int to)
{
    const int n = to - from;
    auto put = [](uint8_t* at, auto ones) { std::memcpy(at, &ones, sizeof ones); };
    if (n > 16) {
        std::memset(line + from, 1, size_t(n));
    } else if (n >= 8) {
        put(line + from, uint64_t(0x0101010101010101ull));
        put(line + to - 8, uint64_t(0x0101010101010101ull));
    } else if (n >= 4) {
        put(line + from, uint32_t(0x01010101u));
        put(line + to - 4, uint32_t(0x01010101u));
    } else if (n >= 2) {
        put(line + from, uint16_t(0x0101u));
        put(line + to - 2, uint16_t(0x0101u));
    } else if (n == 1) {
        line[from] = 1;
    }
}

// The row scan of grow_mask on one line of n bytes with reach h.
void dilate_line(uint8_t* line, int n, int h)
{
    int j = 0;
    while (j < n) {
        const int start = find_byte(line, j, n, true);
        if (start >= n)
            return;
        // Backward fill: start - h .. start - 1, never column 0.
        fill_ones(line, start - h < 1 ? 1 : start - h, start);
        const int end = find_byte(line, start + 1, n, false);
        if (end >= n)
            return; // a run reaching the end is not extended
        // Forward fill: end .. end + h; the cell after it is not examined.
        fill_ones(line, end, end + h < n - 1 ? end + h + 1 : n);
        j = end + h + 2;
    }
}

} // namespace

bool Filter_Image::grow_mask_fast()
{
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    const int h = bank().maxFilterSize / 2;
    const size_t count = size_t(rows) * cols;
    if (rows + h + 2 > INT16_MAX)
        return false;

    // 0.0 and 1.0 by their bits (another value, -0.0 included, goes to the
    // reference form).
    maskBytes.resize(count);
    uint8_t* bytes = maskBytes.data();
    const uint32_t* bits = reinterpret_cast<const uint32_t*>(growthMask[0]);
    constexpr uint32_t kOne = 0x3F800000u;
    uint32_t other = 0;
    for (size_t n = 0; n < count; ++n) {
        other |= (bits[n] != 0u) & (bits[n] != kOne);
        bytes[n] = uint8_t(bits[n] >> 29);
    }
    if (other)
        return false;

    for (int i = 0; i < rows; ++i)
        dilate_line(bytes + size_t(i) * cols, cols, h);

    // Columns: state of every column, and the events of the current row
    // (1: a run starts, 2: a run ends), looked for eight columns at a time.
    const size_t words = (size_t(cols) + 7) / 8;
    maskColumns.assign(size_t(cols) * 3 + words * 8, 0);
    int16_t* nextRow = reinterpret_cast<int16_t*>(maskColumns.data());
    uint8_t* inRun = maskColumns.data() + size_t(cols) * 2;
    uint8_t* events = maskColumns.data() + size_t(cols) * 3;
    for (int i = 0; i < rows; ++i) {
        uint8_t* row = bytes + size_t(i) * cols;
        uint8_t any = 0;
        const int16_t skipTo = int16_t(i + h + 2);
        for (int j = 0; j < cols; ++j) {
            const uint8_t examined = uint8_t(i >= nextRow[j]);
            const uint8_t starts = examined & row[j] & uint8_t(inRun[j] ^ 1);
            const uint8_t ends = examined & uint8_t(row[j] ^ 1) & inRun[j];
            inRun[j] ^= uint8_t(starts | ends);
            nextRow[j] = ends ? skipTo : nextRow[j];
            events[j] = uint8_t(starts | (ends << 1));
            any |= events[j];
        }
        if (!any)
            continue;
        for (size_t w = 0; w < words; ++w) {
            uint64_t word;
            std::memcpy(&word, events + w * 8, 8);
            for (int n = 0; n < 8 && word; ++n, word >>= 8) {
                const uint8_t event = uint8_t(word & 0xFF);
                const int j = int(w * 8) + n;
                if (event == 1) {
                    for (int k = i - h < 1 ? 1 : i - h; k <= i - 1; ++k)
                        bytes[size_t(k) * cols + j] = 1;
                } else if (event == 2) {
                    for (int k = i; k <= i + h && k < rows; ++k)
                        bytes[size_t(k) * cols + j] = 1;
                }
            }
        }
    }

    float* out = growthMask[0];
    for (size_t n = 0; n < count; ++n)
        out[n] = bytes[n] ? 1.0f : 0.0f;
    return true;
}

} // namespace velkor
