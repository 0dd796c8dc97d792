// Fast forms of the per-pixel conversions the impression steps make several times
// per impression: typed row access instead of the generic element accessors. The
// arithmetic is the same, so the results are identical:
//   image to grid: truncation toward zero of the pixel (an 8-bit value, or a float
//   whose conversion to double is exact);
//   grid to 8-bit image: the library's saturating conversion of the exact value;
//   mask normalisation: minimum and maximum scanned from (0, 0) with strict
//   comparisons, shift and division each rounded to single precision.
// Other image depths go to the reference forms.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fast_forms.h"
#include "noise.h"
#include "noise_fast.h"

namespace noise {

bool Noise::use_reference_forms()
{
    static const bool reference = environment_switch("VELKOR_REFERENCE_IMPRESSIONS");
    return reference;
}

void Noise::image_to_grid(const cv::Mat& image, IntGrid& grid)
{
    if (use_reference_forms() || (image.depth() != CV_8U && image.depth() != CV_32F) || image.channels() != 1) {
        image_to_int_grid(image, grid);
        return;
    }
    for (int r = 0; r < image.rows; ++r) {
        int32_t* out = grid[r];
        if (image.depth() == CV_8U) {
            const uchar* in = image.ptr<uchar>(r);
            for (int c = 0; c < image.cols; ++c)
                out[c] = in[c];
        } else {
            const float* in = image.ptr<float>(r);
            for (int c = 0; c < image.cols; ++c)
                out[c] = int32_t(in[c]);
        }
    }
}

void Noise::grid_to_image(const IntGrid& grid, cv::Mat& image)
{
    if (use_reference_forms() || image.type() != CV_8UC1) {
        int_grid_to_image(grid, image);
        return;
    }
    for (int r = 0; r < image.rows; ++r) {
        const int32_t* in = grid[r];
        uchar* out = image.ptr<uchar>(r);
        for (int c = 0; c < image.cols; ++c)
            out[c] = cv::saturate_cast<uchar>(in[c]);
    }
}

void Noise::normalize_mask_reference(cv::Mat& canvas, IntGrid& mask)
{
    normalize_image(canvas);
    image_to_int_grid(canvas, mask);
}

void Noise::normalize_mask(cv::Mat& canvas, IntGrid& mask)
{
    if (use_reference_forms() || canvas.type() != CV_32FC1 || !canvas.isContinuous() || canvas.empty()) {
        normalize_mask_reference(canvas, mask);
        return;
    }
    // Two sweeps instead of five: the extremes together, then shift, division and
    // conversion per value. The maximum after the shift is the shifted maximum
    // (rounding is monotonic), and the extremes of values without NaN do not
    // depend on the order of the scan.
    float* v = canvas.ptr<float>(0);
    const size_t count = canvas.total();
    // Eight lanes of extremes, so the scan does not wait on one comparison after
    // another.
    constexpr size_t lanes = 8;
    float los[lanes], his[lanes];
    std::fill(los, los + lanes, v[0]);
    std::fill(his, his + lanes, v[0]);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        for (size_t k = 0; k < lanes; ++k) {
            los[k] = v[i + k] < los[k] ? v[i + k] : los[k];
            his[k] = v[i + k] > his[k] ? v[i + k] : his[k];
        }
    for (; i < count; ++i) {
        los[0] = v[i] < los[0] ? v[i] : los[0];
        his[0] = v[i] > his[0] ? v[i] : his[0];
    }
    float lo = los[0], hi = his[0];
    for (size_t k = 1; k < lanes; ++k) {
        lo = los[k] < lo ? los[k] : lo;
        hi = his[k] > hi ? his[k] : hi;
    }
    if (std::isnan(lo) || std::isnan(hi)) {
        // NaN makes the scan order matter; the reference keeps it.
        normalize_mask_reference(canvas, mask);
        return;
    }
    const bool negative = lo < 0;
    const float shift = negative ? std::fabs(lo) : lo;
    hi = negative ? hi + shift : hi - shift;
    const int rows = canvas.rows, cols = canvas.cols;
    auto sweep = [&](auto shifted, bool divide) {
        for (int r = 0; r < rows; ++r) {
            float* __restrict row = canvas.ptr<float>(r);
            int32_t* __restrict out = mask[r];
            if (divide)
                for (int c = 0; c < cols; ++c) {
                    const float value = shifted(row[c]) / hi;
                    row[c] = value;
                    out[c] = int32_t(value);
                }
            else
                for (int c = 0; c < cols; ++c) {
                    const float value = shifted(row[c]);
                    row[c] = value;
                    out[c] = int32_t(value);
                }
        }
    };
    if (negative)
        sweep([shift](float x) { return x + shift; }, hi != 0.0f);
    else
        sweep([shift](float x) { return x - shift; }, hi != 0.0f);
}

namespace {

bool whitened(WhiteWhere rule, int32_t g, int32_t m)
{
    switch (rule) {
    case WhiteWhere::OutsideFingertipOrWhite: return m != 1 || g != 0;
    case WhiteWhere::GridNotZero: return g != 0;
    case WhiteWhere::Grid255:
    default: return g == 255;
    }
}

template <typename T, WhiteWhere rule>
void whiten_rows(cv::Mat& image, const IntGrid& grid, const IntGrid* mask)
{
    for (int r = 0; r < image.rows; ++r) {
        T* out = image.ptr<T>(r);
        const int32_t* g = grid[r];
        const int32_t* m = rule == WhiteWhere::OutsideFingertipOrWhite ? (*mask)[r] : g;
        for (int c = 0; c < image.cols; ++c)
            out[c] = whitened(rule, g[c], m[c]) ? T(255) : out[c];
    }
}

template <typename T>
void whiten_typed(cv::Mat& image, WhiteWhere rule, const IntGrid& grid, const IntGrid* mask)
{
    switch (rule) {
    case WhiteWhere::OutsideFingertipOrWhite: whiten_rows<T, WhiteWhere::OutsideFingertipOrWhite>(image, grid, mask); break;
    case WhiteWhere::GridNotZero: whiten_rows<T, WhiteWhere::GridNotZero>(image, grid, mask); break;
    case WhiteWhere::Grid255: whiten_rows<T, WhiteWhere::Grid255>(image, grid, mask); break;
    }
}

} // namespace

void whiten_where_reference(cv::Mat& image, WhiteWhere rule, const IntGrid& grid, const IntGrid* mask)
{
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            if (whitened(rule, grid[r][c], mask ? (*mask)[r][c] : 0))
                Noise::whiten(image, r, c);
}

void whiten_where(cv::Mat& image, WhiteWhere rule, const IntGrid& grid, const IntGrid* mask)
{
    if (Noise::use_reference_forms() || image.channels() != 1 ||
        (rule == WhiteWhere::OutsideFingertipOrWhite && !mask)) {
        whiten_where_reference(image, rule, grid, mask);
        return;
    }
    if (image.depth() == CV_8U)
        whiten_typed<uchar>(image, rule, grid, mask);
    else if (image.depth() == CV_32F)
        whiten_typed<float>(image, rule, grid, mask);
    else
        whiten_where_reference(image, rule, grid, mask);
}

} // namespace noise
