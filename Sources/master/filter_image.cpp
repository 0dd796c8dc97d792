// Ridge growth by filtering. Each window cell is correlated with the bank filter
// of its frequency row and orientation column; after each pass the sums are
// rescaled to 0..100 and binarised at 55. The masked passes compute only the cells
// of growthMask, which grow_mask dilates before each pass.
//
// Window: rows h .. R - c - 1 and columns h .. C - c - 1 with h = floor(b / 2),
// c = ceil(b / 2), b = maxFilterSize, so every read of a filter no larger than b
// stays inside the grid. Cells outside the window keep their last sum (100 at the
// start of every fingerprint).
//
// This file holds the reference forms of the filter sums (a direct double loop with
// clamped indices) and of the mask dilation; filter_pass_fast.cpp holds the fast
// form of a pass, grow_mask_fast.cpp that of the dilation. Both forms give the same
// numbers; filterForm chooses between them in filter_pass() and grow_mask() below.
#include "filter_image.h"

#include <cstdlib>
#include <cstring>

#include "cv_type_converter.h"
#include "fast_forms.h"
#include "synthesis_resources.h"

namespace velkor {

FilterForm default_filter_form()
{
    return environment_switch("VELKOR_REFERENCE_FILTER") ? FilterForm::Reference : FilterForm::Fast;
}

Filter_Image::Filter_Image(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources)
    : OrientMap(settings, std::move(resources)), orientationIndex(geometry().rows(), geometry().cols()),
      frequencyIndex(geometry().rows(), geometry().cols()), growthMask(geometry().rows(), geometry().cols())
{
}

const FilterBank& Filter_Image::bank() const
{
    static const FilterBank none;
    return resources ? resources->filterBank : none;
}

void Filter_Image::compute_filter_indices()
{
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    const int orientations = bank().orientations();
    const int frequencies = bank().frequencies();
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kInversePi = 1.0 / kPi;
    // Each row in three loops, the first and last without branches:
    // 1. The truncated products. The column is trunc(theta 180 / pi) with the
    //    division in double precision; theta 180 is exact, and multiplying it by
    //    1 / pi differs from dividing by pi by a few units in the last place, which
    //    moves the truncation only for a quotient within 1e-9 of a whole number:
    //    those cells are marked (-1) and recomputed by the division in step 2.
    // 2. Only in a row with a mark or a value outside the bank: the division, and
    //    x % n for the values outside 0..n - 1 (for the others it is x itself).
    // 3. The frequency row, kept in 1..frequencies - 1 (a density outside
    //    0.01 <= d < 1 would select row 100, beyond the bank, or row 0; maps made by
    //    make_density_map never need it), and the filter key.
    filterKeys.resize(size_t(rows) * cols);
    for (int i = 0; i < rows; ++i) {
        const float* theta = orientationMap[i];
        const float* density = densityMap[i];
        int32_t* column = orientationIndex[i];
        int32_t* row = frequencyIndex[i];
        int outside = 0;
        for (int j = 0; j < cols; ++j) {
            const double degrees = double(theta[j]) * 180.0;
            const double quotient = degrees * kInversePi;
            const int whole = int(quotient);
            const double part = quotient - double(whole);
            const int near = int(degrees != 0.0) & ((int(part < 1e-9) & int(part > -1e-9)) |
                                                    int(part > 1.0 - 1e-9) | int(part < -1.0 + 1e-9));
            column[j] = near ? -1 : whole;
            row[j] = int(100.0f * density[j]); // 100 d in single precision
            outside |= int(unsigned(column[j]) >= unsigned(orientations)) |
                       int(unsigned(row[j]) >= unsigned(frequencies));
        }
        if (outside)
            for (int j = 0; j < cols; ++j) {
                if (unsigned(column[j]) >= unsigned(orientations))
                    column[j] = int(double(theta[j]) * 180.0 / kPi) % orientations;
                if (unsigned(row[j]) >= unsigned(frequencies))
                    row[j] %= frequencies;
            }
        uint16_t* keys = filterKeys.data() + size_t(i) * cols;
        for (int j = 0; j < cols; ++j) {
            int r = frequencies - row[j];
            r = r > frequencies - 1 ? frequencies - 1 : (r < 1 ? 1 : r);
            row[j] = r;
            keys[j] = uint16_t(r * orientations + column[j]);
        }
    }
}

void Filter_Image::grow_mask()
{
    if (filterForm == FilterForm::Fast && grow_mask_fast())
        return;
    grow_mask_reference();
}

void Filter_Image::grow_mask_reference()
{
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    const int h = bank().maxFilterSize / 2;

    // Rows, left to right: a run of ones is extended by h cells on both sides.
    for (int i = 0; i < rows; ++i) {
        bool inRun = false;
        int j = 0;
        while (j < cols) {
            const float cell = growthMask[i][j];
            if (cell == 1.0f && !inRun) {
                for (int k = j - h; k <= j - 1; ++k)
                    if (k >= 1)
                        growthMask[i][k] = 1.0f;
                inRun = true;
                ++j;
            } else if (cell == 0.0f && inRun) {
                for (int k = j; k <= j + h; ++k)
                    if (k < cols)
                        growthMask[i][k] = 1.0f;
                inRun = false;
                j = j + h + 2; // column j + h + 1 is not examined
            } else {
                ++j;
            }
        }
    }
    // Columns, top to bottom, on the result of the rows.
    for (int j = 0; j < cols; ++j) {
        bool inRun = false;
        int i = 0;
        while (i < rows) {
            const float cell = growthMask[i][j];
            if (cell == 1.0f && !inRun) {
                for (int k = i - h; k <= i - 1; ++k)
                    if (k >= 1)
                        growthMask[k][j] = 1.0f;
                inRun = true;
                ++i;
            } else if (cell == 0.0f && inRun) {
                for (int k = i; k <= i + h; ++k)
                    if (k < rows)
                        growthMask[k][j] = 1.0f;
                inRun = false;
                i = i + h + 2;
            } else {
                ++i;
            }
        }
    }
}

void Filter_Image::compute_filter_sums_reference(bool maskedOnly)
{
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    const int b = bank().maxFilterSize;
    const int h = b / 2;
    const int c = (b + 1) / 2;
    for (int i = h; i <= rows - c - 1; ++i)
        for (int j = h; j <= cols - c - 1; ++j) {
            if (maskedOnly && growthMask[i][j] != 1.0f)
                continue;
            const int m = frequencyIndex[i][j];
            const int o = orientationIndex[i][j];
            const int s = bank().sizes[m][o];
            int32_t sum = 0;
            if (s > 0) {
                const FilterWeights& K = bank().filters[m][o];
                const int t = s / 2;
                for (int k = 0; k < s; ++k) {
                    int r = i - t + k;
                    r = r < 0 ? 0 : (r >= rows ? rows - 1 : r);
                    for (int l = 0; l < s; ++l) {
                        int q = j - t + l;
                        q = q < 0 ? 0 : (q >= cols ? cols - 1 : q);
                        sum += ridgeImage[r][q] * K[k][l];
                    }
                }
            }
            filterOutput[i][j] = sum;
        }
}

bool Filter_Image::filter_pass(bool maskedOnly)
{
    bool bothValues = false;
    if (filterForm == FilterForm::Fast && filter_pass_fast(maskedOnly, &bothValues))
        return bothValues;
    compute_filter_sums_reference(maskedOnly);
    copy_grid(filterOutput, ridgeImage);
    normalize_grid_percent(ridgeImage);
    threshold_grid(ridgeImage, 55);
    return false;
}

// On a pattern of only 0 and 100 that holds both, the threshold at 65 and the
// rescaling to 0..100 change nothing; the fast form skips them there.
void Filter_Image::filter_masked_first()
{
    if (filterForm != FilterForm::Fast || !pattern_holds_0_and_100_only_and_both()) {
        threshold_grid(ridgeImage, 65);
        normalize_grid_percent(ridgeImage);
    }
    filter_pass(true);
}

void Filter_Image::filter_masked() { filter_pass(true); }

void Filter_Image::filter_all()
{
    if (!filter_pass(false))
        normalize_grid_percent(ridgeImage);
}

} // namespace velkor
