#pragma once
// Natural ridge growth: a binary ridge pattern grown from random texture by
// oriented filtering, pass after pass, until it settles. Each pass correlates every
// cell with the zero-mean even Gabor filter of its local ridge direction and period
// and makes it a ridge where the sum is above the filter's threshold; every pass
// reads the pattern as the previous one left it, clamped at the grid's edge.
//
// Why this method: a pattern grown by oriented filtering has the one defect kind of
// a stripe pattern, the place where a stripe stops; with black and white treated
// alike (zero-mean filters, a threshold near zero, so ridges and valleys come out
// equally wide) a stopping ridge (an ending) and a stopping valley (a
// bifurcation) are equally cheap, and the filtering removes defects only where the
// local direction and period do not need them. Run until few cells change, the
// pattern keeps the defects that the ridge period's variation and the flow's
// curvature force, plus those that froze on the way, spread over the print.
// Iterative Gabor filtering of a random start is the published way of growing
// master fingerprints; the classic growth binarises at 55 % of the range, which
// makes ridges thinner than valleys, so they break into pieces and rarely fork.
//
// Two forms give the same pattern after every pass: the reference (the plain
// double loop with clamped indices over every cell) and the fast one (the byte
// kernels of the classic growth over a column strip of the padded pattern, and
// after the first pass only the cells whose window saw a change: a cell's sum is a
// function of the pattern in its window alone, so the others keep theirs).

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "filter_bank.h"
#include "grid.h"
#include "ridge_kernels.h"

namespace velkor {

// The shape of the natural filters: a Gabor kernel of period p with a Gaussian
// envelope of sigma acrossPerPeriod * p across the ridges and alongPerAcross times
// that along them, cut at reach sigmas along the ridges (a square of odd side, at
// most maxSide). The weights are made zero-mean and scaled to at most
// peakWeight.
struct NaturalBankShape {
    double firstPeriod = 6.0; // of row 0, pixels
    double periodStep = 0.125;
    double acrossPerPeriod = 0.5;
    double alongPerAcross = 1.3;
    double reach = 1.5;
    int maxSide = 25;
    int peakWeight = 60;
};

// The filters of the natural growth: periodRows ridge periods (the shape's first
// period, then its step apart) by 180 whole-degree ridge directions, in a
// FilterBank (so the byte kernels read its packed form), and the sum of the
// positive weights of each filter.
class NaturalFilterBank {
public:
    static constexpr int periodRows = 65;
    static constexpr int orientations = 180;

    explicit NaturalFilterBank(const NaturalBankShape& shape = {});
    // The banks of the growth, made at their first use and then shared: the coarse
    // one grows the pattern at half the resolution (periods 3..7 px), the fine one
    // settles it at full resolution (6..14 px, shorter along the ridges).
    static const NaturalFilterBank& coarse();
    static const NaturalFilterBank& fine();

    double row_period(int row) const { return shape_.firstPeriod + shape_.periodStep * row; }
    // The nearest row of a period (halves rounded up), kept in the bank.
    int period_row(float period) const
    {
        const double v = (double(period) - shape_.firstPeriod) / shape_.periodStep + 0.5;
        return v < 1.0 ? 0 : (v >= periodRows ? periodRows - 1 : int(v));
    }
    // The ridge direction (radians, counter-clockwise from +x as seen on screen)
    // rounded to whole degrees 0..179 (halves rounded up).
    static int orientation_column(float direction)
    {
        const double v = double(direction) * (180.0 / 3.14159265358979323846) + 0.5;
        if (v >= 0.0 && v < orientations)
            return int(v);
        const int column = int(std::floor(v)) % orientations;
        return column < 0 ? column + orientations : column;
    }

    const FilterBank& filters() const { return bank; }
    // 100 times the sum of the positive weights of filter key (row * orientations +
    // column): the sum over a window of ridge wherever the weight is positive.
    int32_t positive_sum(int key) const { return positives[size_t(key)]; }
    const NaturalBankShape& shape() const { return shape_; }

private:
    NaturalBankShape shape_;
    FilterBank bank;
    std::vector<int32_t> positives;
};

enum class NaturalForm { Reference, Fast };

// How long the growth runs: passes until a pass changes at most settledCells cells,
// at least minPasses and at most maxPasses.
struct NaturalGrowthOptions {
    int minPasses = 6;
    int maxPasses = 30;
    int settledCells = 0;
    // The threshold of a cell is threshold times its filter's positive sum: 0 makes
    // ridges as wide as valleys, above 0 narrower. A cell turns ridge when its sum
    // exceeds the threshold by hysteresis times the positive sum, valley when it
    // falls below it by as much, and keeps its value between (so cells at a ridge's
    // edge cannot flicker from pass to pass).
    double threshold = 0.0;
    double hysteresis = 0.08;
    // Side of the square blocks of the random start, and its share of ridge.
    int startBlock = 2;
    double startRidgeShare = 0.5;
};

class NaturalRidges {
public:
    NaturalRidges(int rows, int cols, const NaturalFilterBank& bank);

    // The filter key of every cell from its ridge direction (radians) and period
    // (pixels).
    void set_fields(const FloatGrid& direction, const FloatGrid& period);
    // The start from a grown pattern of half the resolution: its last sums, each
    // divided by its filter's positive sum, read bilinearly at every cell's centre;
    // a ridge where that is above 0.
    void start_from_coarse(const NaturalRidges& coarse);
    // The random start, drawn from state (one draw per block, row by row).
    void start_from_random(uint32_t& state, const NaturalGrowthOptions& options);
    // The threshold and hysteresis of the passes (see NaturalGrowthOptions; grow
    // sets them).
    void set_thresholds(double threshold, double hysteresis);
    // One pass; returns the number of cells that changed.
    int pass();
    // Passes as the options say; returns their number (and, if asked, the cells
    // each pass changed).
    int grow(const NaturalGrowthOptions& options, std::vector<int>* changes = nullptr);

    // The pattern as the classic grid holds it: 100 on ridges, 0 elsewhere.
    void copy_pattern(IntGrid& ridgeImage) const;
    // 1 on ridges, 0 elsewhere, row by row.
    const std::vector<uint8_t>& pattern() const { return cells; }
    void set_pattern(const std::vector<uint8_t>& pattern) { cells = pattern; firstPass = true; }
    const std::vector<uint16_t>& keys() const { return filterKeys; }

    int rows() const { return rowCount; }
    int cols() const { return colCount; }

    NaturalForm form = NaturalForm::Fast;
    // The fast form sums only the cells near a change after the first pass; false
    // sums every cell in every pass (the same pattern; for the benchmarks).
    bool incremental = true;
    const RidgeKernel* ridgeKernel = &chosen_ridge_kernel();
    // Cells computed by the fast form's passes so far (for the measurements).
    int64_t cellsComputed = 0;

private:
    int pass_reference();
    int pass_fast();

    const NaturalFilterBank& natural;
    int rowCount, colCount, half;
    std::vector<uint16_t> filterKeys;
    std::vector<uint8_t> cells;        // the pattern, 0/1
    std::vector<int32_t> sums;         // the last sum of every cell (fast form)
    std::vector<uint8_t> changed;      // cells that changed in the last pass
    std::vector<int32_t> upper, lower; // per filter key: a sum above upper makes a ridge,
                                       // one below lower a valley
    // Whether the sum makes the cell a ridge, given what it was.
    uint8_t binarise(int32_t sum, int key, uint8_t was) const
    {
        return sum > upper[size_t(key)] ? 1 : (sum < lower[size_t(key)] ? 0 : was);
    }
    bool firstPass = true;
    // Fast form working state.
    std::vector<uint8_t> padded;       // the pattern with its edge repeated h cells out
    std::vector<uint8_t> strip;
    std::vector<float> dirty;          // 1.0 where a cell's window saw a change
    std::vector<uint8_t> near;         // a change within h along the row
    std::vector<uint8_t> rowChanged;   // rows with a change in the last pass
    std::vector<uint8_t> rowDirty;     // rows with a change within h rows
    std::vector<int32_t> window;
    std::vector<int32_t> rowSums;
    std::vector<uint16_t> paddedKeys;
};

} // namespace velkor
