// Fast form of the growth mask dilation; gives exactly the mask of the reference
// scans in filter_image.cpp (the tests compare both after every dilation).
//
// The reference walks every cell of every row and then of every column. Here the
// mask is copied into bytes (0/1). Each row scan jumps from one run boundary to the
// next with memchr, which is exact because the scan only ever looks for the next
// 1.0 (outside a run) or the next 0.0 (inside one): the cells in between are the
// ones the reference passes over. The column scans run side by side, one row at a
// time, each column keeping its own state (inside a run or not, next row to
// examine); a fill only touches rows its column has passed or will skip, so every
// examined cell holds its value after the row scans. The fills are the reference's,
// on the bytes, and the result is written back as 0.0/1.0 (the mask only grows, so
// every cell is one or the other).
#include <cstring>

#include "filter_image.h"
#include "run_settings.h"

namespace velkor {

namespace {

// The row scan of grow_mask on one line of n bytes with reach h.
void dilate_line(uint8_t* line, int n, int h)
{
    int j = 0;
    while (j < n) {
        const void* one = std::memchr(line + j, 1, size_t(n - j));
        if (!one)
            return;
        const int start = int(static_cast<const uint8_t*>(one) - line);
        // Backward fill: start - h .. start - 1, never column 0.
        const int from = start - h < 1 ? 1 : start - h;
        if (from < start)
            std::memset(line + from, 1, size_t(start - from));
        if (start + 1 >= n)
            return;
        const void* zero = std::memchr(line + start + 1, 0, size_t(n - start - 1));
        if (!zero)
            return; // a run reaching the end is not extended
        const int end = int(static_cast<const uint8_t*>(zero) - line);
        // Forward fill: end .. end + h; the cell after it is not examined.
        const int to = end + h < n - 1 ? end + h : n - 1;
        std::memset(line + end, 1, size_t(to - end + 1));
        j = end + h + 2;
    }
}

} // namespace

bool Filter_Image::grow_mask_fast()
{
    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    const int h = RunSettings.maxFilterSize / 2;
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
