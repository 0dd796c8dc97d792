// Natural ridge growth (see the header). The reference pass is the plain double
// loop; the fast pass below gives exactly its integers:
// - The pattern holds only 0 and 1, so a sum is the byte dot product of the
//   pattern with the filter's weights (times 100, as in the classic growth), which
//   the classic growth's kernels compute from a column strip of the pattern.
// - Reads clamped at the grid's edge are reads of a padded copy of the pattern
//   whose edge cells are repeated h cells outward (h = half the largest side), so
//   the strip needs no clamping.
// - After the first pass only the cells within h (in both directions) of a cell
//   that changed in the last pass are summed: every other cell's window holds the
//   pattern it held before, so its sum is the one it kept.
#include "natural_ridges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "packed_filter_bank.h"
#include "random_source.h"

namespace velkor {

namespace {
constexpr double kPi = 3.14159265358979323846;
} // namespace

NaturalFilterBank::NaturalFilterBank(const NaturalBankShape& shape) : shape_(shape)
{
    bank.reset(periodRows, orientations);
    positives.assign(size_t(periodRows) * orientations, 0);
    std::vector<int> sides(size_t(periodRows) * orientations);
    for (int k = 0; k < periodRows; ++k) {
        const double sigma = shape.acrossPerPeriod * row_period(k);
        const int half = std::min(shape.maxSide / 2, int(std::ceil(shape.reach * shape.alongPerAcross * sigma)));
        for (int o = 0; o < orientations; ++o)
            sides[size_t(k) * orientations + o] = 2 * half + 1;
    }
    bank.filters.lay_out(sides.data());
    std::vector<double> values, envelope;
    for (int k = 0; k < periodRows; ++k)
        for (int o = 0; o < orientations; ++o) {
            const double period = row_period(k);
            const double sigma = shape.acrossPerPeriod * period;
            const double sigmaAlong = shape.alongPerAcross * sigma;
            const int side = sides[size_t(k) * orientations + o];
            const int half = side / 2;
            const double angle = o * kPi / 180.0;
            // Ridge direction (cos o, -sin o) and normal (sin o, cos o) in (column, row).
            const double nx = std::sin(angle), ny = std::cos(angle);
            const double dx = std::cos(angle), dy = -std::sin(angle);
            values.assign(size_t(side) * side, 0.0);
            envelope.assign(size_t(side) * side, 0.0);
            double sum = 0, envelopeSum = 0;
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c) {
                    const double x = c - half, y = r - half;
                    const double across = x * nx + y * ny, along = x * dx + y * dy;
                    const double e = std::exp(-across * across / (2 * sigma * sigma) -
                                              along * along / (2 * sigmaAlong * sigmaAlong));
                    const size_t n = size_t(r) * side + c;
                    envelope[n] = e;
                    values[n] = e * std::cos(2 * kPi * across / period);
                    sum += values[n];
                    envelopeSum += e;
                }
            // Zero mean under the envelope's shape, then whole weights.
            double largest = 0;
            for (size_t n = 0; n < values.size(); ++n) {
                values[n] -= sum / envelopeSum * envelope[n];
                largest = std::max(largest, std::fabs(values[n]));
            }
            FilterWeights& K = bank.filters[k][o];
            int total = 0, positive = 0;
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c) {
                    const int w = int(std::lround(values[size_t(r) * side + c] * shape.peakWeight / largest));
                    K[r][c] = w;
                    total += w;
                    positive += w > 0 ? w : 0;
                }
            // The rounding's remainder off the centre, so a uniform window sums to 0.
            K[half][half] -= total;
            bank.sizes[k][o] = side;
            positives[size_t(k) * orientations + o] = 100 * positive;
        }
    bank.update_largest_side();
}

const NaturalFilterBank& NaturalFilterBank::coarse()
{
    static const NaturalFilterBank made([] {
        NaturalBankShape shape;
        shape.firstPeriod = 3.0;
        shape.periodStep = 0.0625;
        shape.maxSide = 15;
        return shape;
    }());
    return made;
}

const NaturalFilterBank& NaturalFilterBank::fine()
{
    static const NaturalFilterBank made([] {
        NaturalBankShape shape;
        shape.reach = 1.0;
        shape.alongPerAcross = 1.0;
        shape.maxSide = 15;
        return shape;
    }());
    return made;
}

NaturalRidges::NaturalRidges(int rows, int cols, const NaturalFilterBank& bank)
    : natural(bank), rowCount(rows), colCount(cols), half(bank.filters().maxFilterSize / 2),
      filterKeys(size_t(rows) * cols, 0), cells(size_t(rows) * cols, 0), sums(size_t(rows) * cols, 0),
      changed(size_t(rows) * cols, 0)
{
    set_thresholds(NaturalGrowthOptions().threshold, NaturalGrowthOptions().hysteresis);
}

void NaturalRidges::set_thresholds(double threshold, double hysteresis)
{
    const size_t keys = size_t(NaturalFilterBank::periodRows) * NaturalFilterBank::orientations;
    upper.resize(keys);
    lower.resize(keys);
    for (size_t k = 0; k < keys; ++k) {
        const double positive = natural.positive_sum(int(k));
        upper[k] = int32_t(std::lround((threshold + hysteresis) * positive));
        lower[k] = int32_t(std::lround((threshold - hysteresis) * positive));
    }
}

void NaturalRidges::set_fields(const FloatGrid& direction, const FloatGrid& period)
{
    for (int i = 0; i < rowCount; ++i) {
        uint16_t* keys = filterKeys.data() + size_t(i) * colCount;
        for (int j = 0; j < colCount; ++j)
            keys[j] = uint16_t(natural.period_row(period[i][j]) * NaturalFilterBank::orientations +
                               NaturalFilterBank::orientation_column(direction[i][j]));
    }
    firstPass = true;
}

void NaturalRidges::start_from_coarse(const NaturalRidges& coarse)
{
    const int cr = coarse.rowCount, cc = coarse.colCount;
    std::vector<float> level(size_t(cr) * cc);
    for (size_t n = 0; n < level.size(); ++n)
        level[n] = float(coarse.sums[n]) / float(std::max(1, coarse.natural.positive_sum(coarse.filterKeys[n])));
    // Where each column and row falls between the coarse ones.
    std::vector<int> c0(static_cast<size_t>(colCount)), c1(static_cast<size_t>(colCount));
    std::vector<float> fx(static_cast<size_t>(colCount));
    for (int j = 0; j < colCount; ++j) {
        const float x = std::clamp((j + 0.5f) * cc / colCount - 0.5f, 0.0f, float(cc - 1));
        c0[size_t(j)] = std::min(int(x), cc - 1);
        c1[size_t(j)] = std::min(c0[size_t(j)] + 1, cc - 1);
        fx[size_t(j)] = x - float(c0[size_t(j)]);
    }
    for (int i = 0; i < rowCount; ++i) {
        const float y = std::clamp((i + 0.5f) * cr / rowCount - 0.5f, 0.0f, float(cr - 1));
        const int r0 = std::min(int(y), cr - 1), r1 = std::min(r0 + 1, cr - 1);
        const float fy = y - float(r0);
        const float* upper = level.data() + size_t(r0) * cc;
        const float* lower = level.data() + size_t(r1) * cc;
        uint8_t* out = cells.data() + size_t(i) * colCount;
        for (int j = 0; j < colCount; ++j) {
            const size_t a = size_t(c0[size_t(j)]), b = size_t(c1[size_t(j)]);
            const float f = fx[size_t(j)];
            const float top = upper[a] * (1 - f) + upper[b] * f;
            const float bottom = lower[a] * (1 - f) + lower[b] * f;
            out[j] = top * (1 - fy) + bottom * fy > 0.0f ? 1 : 0;
        }
    }
    firstPass = true;
}

void NaturalRidges::start_from_random(uint32_t& state, const NaturalGrowthOptions& options)
{
    const int b = std::max(1, options.startBlock);
    for (int top = 0; top < rowCount; top += b)
        for (int left = 0; left < colCount; left += b) {
            const uint8_t v = random_unit(state) < options.startRidgeShare ? 1 : 0;
            for (int i = top; i < std::min(rowCount, top + b); ++i)
                std::fill_n(cells.data() + size_t(i) * colCount + left, std::min(b, colCount - left), v);
        }
    firstPass = true;
}

int NaturalRidges::grow(const NaturalGrowthOptions& options, std::vector<int>* changes)
{
    int passes = 0;
    set_thresholds(options.threshold, options.hysteresis);
    if (changes)
        changes->clear();
    while (passes < options.maxPasses) {
        const int n = pass();
        if (changes)
            changes->push_back(n);
        ++passes;
        if (passes >= options.minPasses && n <= options.settledCells)
            break;
    }
    return passes;
}

int NaturalRidges::pass() { return form == NaturalForm::Reference ? pass_reference() : pass_fast(); }

int NaturalRidges::pass_reference()
{
    rowChanged.clear(); // the fast form's record of changed rows no longer holds
    const FilterBank& bank = natural.filters();
    const std::vector<uint8_t> before = cells;
    int count = 0;
    for (int i = 0; i < rowCount; ++i)
        for (int j = 0; j < colCount; ++j) {
            const size_t n = size_t(i) * colCount + j;
            const int key = filterKeys[n];
            const int m = key / NaturalFilterBank::orientations, o = key % NaturalFilterBank::orientations;
            const int s = bank.sizes[m][o], t = s / 2;
            const FilterWeights& K = bank.filters[m][o];
            int32_t sum = 0;
            for (int k = 0; k < s; ++k) {
                const int r = std::clamp(i - t + k, 0, rowCount - 1);
                for (int l = 0; l < s; ++l) {
                    const int q = std::clamp(j - t + l, 0, colCount - 1);
                    sum += 100 * int32_t(before[size_t(r) * colCount + q]) * K[k][l];
                }
            }
            sums[n] = sum;
            const uint8_t v = binarise(sum, key, before[n]);
            changed[n] = v != before[n];
            count += changed[n];
            cells[n] = v;
        }
    firstPass = false;
    return count;
}

int NaturalRidges::pass_fast()
{
    const FilterBank& bank = natural.filters();
    const PackedFilterBank& packed = bank.packed();
    const int h = half;
    const int stride = packed.stride();
    const int W = colCount + 2 * h;
    const int H = rowCount + 2 * h;

    // The padded pattern: row r, column q of the grid at (r + h) * W + q + h.
    padded.resize(size_t(W) * H);
    for (int r = 0; r < H; ++r) {
        const uint8_t* from = cells.data() + size_t(std::clamp(r - h, 0, rowCount - 1)) * colCount;
        uint8_t* to = padded.data() + size_t(r) * W;
        std::memset(to, from[0], size_t(h));
        std::memcpy(to + h, from, size_t(colCount));
        std::memset(to + h + colCount, from[colCount - 1], size_t(h));
    }
    if (paddedKeys.size() != size_t(W) * rowCount) {
        paddedKeys.assign(size_t(W) * rowCount, 0);
        rowSums.assign(size_t(W), 0);
    }
    if (firstPass)
        for (int i = 0; i < rowCount; ++i)
            std::memcpy(paddedKeys.data() + size_t(i) * W + h, filterKeys.data() + size_t(i) * colCount,
                        size_t(colCount) * sizeof(uint16_t));

    if (!incremental)
        firstPass = true;
    rowChanged.resize(size_t(rowCount), 1);
    rowDirty.assign(size_t(rowCount), 1);
    // Which cells to sum: all in the first pass, else those within h of a change
    // (a box of side 2h + 1 around each change: along the rows by running counts,
    // then down the columns; rows without a change within h are skipped whole).
    if (!firstPass) {
        dirty.resize(size_t(W) * rowCount);
        near.resize(size_t(rowCount) * colCount);
        window.assign(size_t(colCount), 0);
        int changedRows = 0; // in rows i - h .. i + h
        for (int i = 0; i < std::min(h, rowCount); ++i)
            changedRows += rowChanged[size_t(i)];
        for (int i = 0; i < rowCount; ++i) {
            if (i + h < rowCount)
                changedRows += rowChanged[size_t(i + h)];
            if (i - h - 1 >= 0)
                changedRows -= rowChanged[size_t(i - h - 1)];
            rowDirty[size_t(i)] = changedRows > 0;
        }
        for (int i = 0; i < rowCount; ++i) {
            if (!rowChanged[size_t(i)])
                continue;
            const uint8_t* c = changed.data() + size_t(i) * colCount;
            uint8_t* out = near.data() + size_t(i) * colCount;
            int inside = 0; // changes in columns j - h .. j + h
            for (int j = 0; j < std::min(h, colCount); ++j)
                inside += c[j];
            for (int j = 0; j < colCount; ++j) {
                if (j + h < colCount)
                    inside += c[j + h];
                if (j - h - 1 >= 0)
                    inside -= c[j - h - 1];
                out[j] = inside > 0;
            }
        }
        for (int i = 0; i < std::min(h, rowCount); ++i)
            if (rowChanged[size_t(i)])
                for (int j = 0; j < colCount; ++j)
                    window[size_t(j)] += near[size_t(i) * colCount + j];
        for (int i = 0; i < rowCount; ++i) {
            if (i + h < rowCount && rowChanged[size_t(i + h)]) {
                const uint8_t* add = near.data() + size_t(i + h) * colCount;
                for (int j = 0; j < colCount; ++j)
                    window[size_t(j)] += add[j];
            }
            if (i - h - 1 >= 0 && rowChanged[size_t(i - h - 1)]) {
                const uint8_t* sub = near.data() + size_t(i - h - 1) * colCount;
                for (int j = 0; j < colCount; ++j)
                    window[size_t(j)] -= sub[j];
            }
            if (!rowDirty[size_t(i)])
                continue;
            float* d = dirty.data() + size_t(i) * W + h;
            for (int j = 0; j < colCount; ++j)
                d[j] = window[size_t(j)] > 0 ? 1.0f : 0.0f;
        }
    }

    const size_t stripBytes = size_t(W) * stride + size_t(rowCount) + size_t(packed.blocks() + 1) * kPackedBlock;
    if (strip.size() != stripBytes)
        strip.assign(stripBytes, 0);

    RidgeRowJob job;
    job.stride = stride;
    job.filters = packed.filters();
    job.weights = packed.weights();
    job.first = h;
    job.last = h + colCount - 1;
    job.out = rowSums.data();
    int count = 0;
    int stripRow = -2; // the window row the strip holds
    for (int i = 0; i < rowCount; ++i) {
        uint8_t* moved = changed.data() + size_t(i) * colCount;
        if (!rowDirty[size_t(i)]) {
            if (rowChanged[size_t(i)])
                std::memset(moved, 0, size_t(colCount));
            rowChanged[size_t(i)] = 0;
            continue;
        }
        // Window row i reads padded rows i .. i + 2h, column q at q * stride from
        // base: moved on from row i - 1 by writing the one new row over the row
        // that left, or written whole after skipped rows.
        uint8_t* base = strip.data() + i;
        if (stripRow == i - 1) {
            const uint8_t* from = padded.data() + size_t(i + 2 * h) * W;
            for (int q = 0; q < W; ++q)
                base[size_t(q) * stride + 2 * h] = from[q];
        } else {
            for (int r = 0; r < stride; ++r) {
                const uint8_t* from = padded.data() + size_t(i + r) * W;
                for (int q = 0; q < W; ++q)
                    base[size_t(q) * stride + r] = from[q];
            }
        }
        stripRow = i;
        const float* mask = firstPass ? nullptr : dirty.data() + size_t(i) * W;
        int32_t* out = sums.data() + size_t(i) * colCount;
        std::memcpy(rowSums.data() + h, out, size_t(colCount) * sizeof(int32_t));
        job.strip = base;
        job.keys = paddedKeys.data() + size_t(i) * W;
        job.mask = mask;
        ridgeKernel->sum_row(job);
        std::memcpy(out, rowSums.data() + h, size_t(colCount) * sizeof(int32_t));
        const uint16_t* keys = filterKeys.data() + size_t(i) * colCount;
        uint8_t* row = cells.data() + size_t(i) * colCount;
        int rowChanges = 0, computed = 0;
        for (int j = 0; j < colCount; ++j) {
            const bool summed = !mask || mask[j + h] == 1.0f;
            const uint8_t v = summed ? binarise(out[j], keys[j], row[j]) : row[j];
            moved[j] = v != row[j];
            rowChanges += moved[j];
            computed += summed;
            row[j] = v;
        }
        rowChanged[size_t(i)] = rowChanges > 0;
        count += rowChanges;
        cellsComputed += computed;
    }
    firstPass = false;
    return count;
}

void NaturalRidges::copy_pattern(IntGrid& ridgeImage) const
{
    for (int i = 0; i < rowCount; ++i)
        for (int j = 0; j < colCount; ++j)
            ridgeImage[i][j] = cells[size_t(i) * colCount + j] ? 100 : 0;
}

} // namespace velkor
