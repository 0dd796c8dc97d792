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
// Both are then blurred with a Gaussian of sigma blur and given pixel noise of sigma
// noise, rounded to whole grey levels and clamped to 0..255.
//
// The pixel noise is approximately Gaussian: the sum of the four bytes of one hash
// value, centred and scaled (a sum of four uniforms).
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

cv::Mat background_of(cv::Size size, const SensorParameters& p)
{
    cv::Mat background = smooth_pattern(size, shadingPatchCell, p.noiseSeed ^ 0x2C1B3C6Du);
    const float dx = std::cos(p.shadingAngle), dy = std::sin(p.shadingAngle);
    const float half = 0.5f * std::hypot(float(size.width), float(size.height));
    for (int r = 0; r < size.height; ++r) {
        float* row = background.ptr<float>(r);
        for (int c = 0; c < size.width; ++c) {
            const float along = ((c - 0.5f * size.width) * dx + (r - 0.5f * size.height) * dy) / half;
            row[c] = p.background + p.shading * (0.5f * along + 0.25f * row[c]);
        }
    }
    return background;
}

} // namespace

cv::Mat sensor_response(const cv::Mat& darkness, const cv::Mat& pressure, const SensorParameters& p)
{
    const cv::Size size = darkness.size();
    cv::Mat grey = background_of(size, p);
    const bool capacitive = p.kind == SensorKind::Capacitive;
    std::vector<float> rowOffset(size_t(size.height), 0.0f), columnOffset(size_t(size.width), 0.0f);
    if (capacitive) {
        for (int r = 0; r < size.height; ++r)
            rowOffset[size_t(r)] = p.lineNoise * gaussian_of_hash(pixel_hash(p.noiseSeed ^ 0x5BD1E995u, uint32_t(r)));
        for (int c = 0; c < size.width; ++c)
            columnOffset[size_t(c)] =
                p.lineNoise * gaussian_of_hash(pixel_hash(p.noiseSeed ^ 0x1B873593u, uint32_t(c)));
    }
    for (int r = 0; r < size.height; ++r) {
        float* g = grey.ptr<float>(r);
        const float* d = darkness.ptr<float>(r);
        const float* q = pressure.ptr<float>(r);
        for (int c = 0; c < size.width; ++c) {
            if (capacitive)
                g[c] += rowOffset[size_t(r)] + columnOffset[size_t(c)] - d[c] * p.ridge * (0.4f + 0.6f * q[c]);
            else
                g[c] -= d[c] * (g[c] - p.ridge);
        }
    }
    if (p.blur > 0)
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), p.blur, p.blur, cv::BORDER_REPLICATE);
    uint32_t i = 0;
    for (int r = 0; r < size.height; ++r) {
        float* g = grey.ptr<float>(r);
        for (int c = 0; c < size.width; ++c)
            g[c] += p.noise * gaussian_of_hash(pixel_hash(p.noiseSeed, i++));
    }
    cv::Mat image;
    grey.convertTo(image, CV_8U); // rounds to the nearest level and clamps to 0..255
    return image;
}

} // namespace noise
