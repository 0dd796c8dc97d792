// The sensor's response to a ridge darkness: the grey image it records.
//
// Optical (a lit prism: ridges in contact scatter the light, valleys and the air
// reflect it): the background is bright, background + shading, where the shading
// is a linear step of the drawn size across the frame along shadingAngle plus a
// gentle unevenness of a quarter of that size in patches about 100 px across; a
// pixel is the background darkened towards the ridge level by the darkness.
// Capacitive (a grid of electrodes measuring the skin's distance): the background
// is mid-grey with a weaker shading; a pixel is the background darkened by the
// darkness times the contrast times 0.4 + 0.6 pressure (a lighter touch gives a
// weaker signal), plus an offset per row and per column (sigma lineNoise) from the
// readout lines.
// Both are then blurred with a Gaussian of sigma blur (5 x 5, the border
// replicated) and given pixel noise of sigma noise, rounded to the nearest grey
// level and clamped to 0..255.
//
// The noise values are approximately Gaussian: the sum of the four bytes of one
// hash value, centred and scaled (a sum of four uniforms). The pixel noise of a row
// is a stretch of a fixed table of 8192 such values (the hashes 0..8191 of seed 0),
// starting at a place drawn for the row from the noise seed: one hash a row instead
// of one a pixel, and the rows of one image or of two never line up.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "sensor_model.h"

namespace noise {

namespace {

constexpr int shadingPatchCell = 100;

float gaussian_of_hash(uint32_t h)
{
    const int sum = int(h & 255u) + int((h >> 8) & 255u) + int((h >> 16) & 255u) + int(h >> 24);
    return float(sum - 510) * (1.0f / 147.8f); // the sum's deviation: 255.5 * sqrt(4 / 12)
}

constexpr uint32_t noiseTableSize = 8192;

// The table, followed by a copy of its start so a row can run past its end.
const std::vector<float>& noise_table()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(noiseTableSize + 4096);
        for (uint32_t i = 0; i < noiseTableSize; ++i)
            t[i] = gaussian_of_hash(pixel_hash(0, i));
        for (uint32_t i = noiseTableSize; i < t.size(); ++i)
            t[i] = t[i - noiseTableSize];
        return t;
    }();
    return table;
}

} // namespace

void sensor_response(const cv::Mat& darkness, const cv::Mat& pressure, const SensorParameters& p, cv::Mat& image)
{
    const cv::Size size = darkness.size();
    thread_local cv::Mat grey, shadingStorage;
    thread_local std::vector<float> rowOffset, columnOffset;
    const cv::Mat unevenness = smooth_pattern(size, shadingPatchCell, p.noiseSeed ^ 0x2C1B3C6Du, shadingStorage, cv::INTER_LINEAR);
    grey.create(size, CV_32F);
    const bool capacitive = p.kind == SensorKind::Capacitive;
    rowOffset.assign(size_t(size.height), 0.0f);
    columnOffset.assign(size_t(size.width), 0.0f);
    if (capacitive) {
        for (int r = 0; r < size.height; ++r)
            rowOffset[size_t(r)] = p.lineNoise * gaussian_of_hash(pixel_hash(p.noiseSeed ^ 0x5BD1E995u, uint32_t(r)));
        for (int c = 0; c < size.width; ++c)
            columnOffset[size_t(c)] =
                p.lineNoise * gaussian_of_hash(pixel_hash(p.noiseSeed ^ 0x1B873593u, uint32_t(c)));
    }
    const float dx = std::cos(p.shadingAngle), dy = std::sin(p.shadingAngle);
    const float half = 0.5f * std::hypot(float(size.width), float(size.height));
    const float stepColumn = 0.5f * p.shading * dx / half;
    const float* columns = columnOffset.data();
    for (int r = 0; r < size.height; ++r) {
        float* g = grey.ptr<float>(r);
        const float* u = unevenness.ptr<float>(r);
        const float* d = darkness.ptr<float>(r);
        const float* q = pressure.ptr<float>(r);
        // The background of column 0 of this row, then stepColumn further per column.
        const float start = p.background + 0.5f * p.shading * ((-0.5f * size.width) * dx + (r - 0.5f * size.height) * dy) / half;
        if (capacitive) {
            const float rowStart = start + rowOffset[size_t(r)];
            for (int c = 0; c < size.width; ++c)
                g[c] = rowStart + stepColumn * float(c) + 0.25f * p.shading * u[c] + columns[c] -
                       d[c] * p.ridge * (0.4f + 0.6f * q[c]);
        } else {
            for (int c = 0; c < size.width; ++c) {
                const float background = start + stepColumn * float(c) + 0.25f * p.shading * u[c];
                g[c] = background - d[c] * (background - p.ridge);
            }
        }
    }
    if (p.blur > 0)
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), p.blur, p.blur, cv::BORDER_REPLICATE);
    const std::vector<float>& table = noise_table();
    for (int r = 0; r < size.height; ++r) {
        float* g = grey.ptr<float>(r);
        for (int c0 = 0; c0 < size.width; c0 += 4096) {
            const float* n = table.data() + pixel_hash(p.noiseSeed, uint32_t(r) * 64u + uint32_t(c0 / 4096)) % noiseTableSize;
            const int end = std::min(size.width - c0, 4096);
            for (int c = 0; c < end; ++c)
                g[c0 + c] += p.noise * n[c];
        }
    }
    grey.convertTo(image, CV_8U); // rounds to the nearest level and clamps to 0..255
}

} // namespace noise
