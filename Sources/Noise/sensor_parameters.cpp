// The draws of one impression in their fixed order (see sensor_model.h).
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "random_source.h"
#include "sensor_model.h"

namespace noise {

namespace {

constexpr float twoPi = 6.28318530718f;

uint32_t mix32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The index 0..999 a draw stands for.
uint32_t draw_index(float u) { return uint32_t(std::lround(double(u) * 999.0)); }

} // namespace

cv::Size default_sensor_frame(SensorKind kind)
{
    // 256 x 364 at 500 ppi is 13.0 x 18.5 mm, the sensing area of the solid-state
    // (capacitive) area sensors of desks and laptops; it cuts off the fingertip's rim
    // and, with the translation, a different strip of it each time.
    // 328 x 364 (16.4 x 18.2 mm) is the frame of a desk optical scanner of the same
    // years, wider than a fingertip, so the print's sides may show.
    if (kind == SensorKind::Optical)
        return {328, 364};
    return kind == SensorKind::Capacitive ? cv::Size(256, 364) : cv::Size(275, 400);
}

SensorParameters draw_sensor_parameters(const SensorSettings& settings, uint32_t& state)
{
    SensorParameters p;
    p.kind = settings.kind;
    auto draw = [&] { return impression_random_unit(state); };
    const bool capacitive = settings.kind == SensorKind::Capacitive;

    p.pressure = (settings.pressureLow + draw() * float(settings.pressureHigh - settings.pressureLow)) / 100.0f;
    p.tiltAngle = draw() * twoPi;
    p.tilt = pressureTiltRange.at(draw());
    p.moisture = (settings.moistureLow + draw() * float(settings.moistureHigh - settings.moistureLow)) / 100.0f;
    p.moistureSpread = moistureSpreadRange.at(draw());
    const uint32_t k1 = draw_index(draw()), k2 = draw_index(draw()), k3 = draw_index(draw());
    p.patternSeed = mix32(k1 + 1000u * k2 + 1000000u * k3);
    p.background = (capacitive ? capacitiveBackgroundRange : opticalBackgroundRange).at(draw());
    p.ridge = (capacitive ? capacitiveContrastRange : opticalRidgeRange).at(draw());
    p.shading = (capacitive ? capacitiveShadingRange : opticalShadingRange).at(draw());
    p.shadingAngle = draw() * twoPi;
    p.blur = (capacitive ? capacitiveBlurRange : opticalBlurRange).at(draw());
    p.noise = (capacitive ? capacitiveNoiseRange : opticalNoiseRange).at(draw());
    const float lineNoise = capacitiveLineNoiseRange.at(draw());
    p.lineNoise = capacitive ? lineNoise : 0.0f;
    p.noiseSeed = mix32(p.patternSeed ^ (0x632BE5ABu * (draw_index(draw()) + 1u)));
    return p;
}

cv::Mat smooth_pattern(cv::Size size, int cell, uint32_t seed, cv::Mat& storage, int interpolation)
{
    const int rows = size.height / cell + 2, cols = size.width / cell + 2;
    thread_local cv::Mat coarse;
    cv::Mat& fine = storage;
    coarse.create(rows, cols, CV_32F);
    uint32_t i = 0;
    for (int r = 0; r < rows; ++r) {
        float* row = coarse.ptr<float>(r);
        for (int c = 0; c < cols; ++c)
            row[c] = float(pixel_hash(seed, i++) >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
    if (cell >= 8 && cell % 4 == 0) {
        // Large cells: to a grid four times coarser than the pixels first, then
        // linearly to the pixels; coarse cell k still lands at pixel
        // 4 (k cell / 4 + (cell / 4 - 1) / 2) + 1.5 = k cell + (cell - 1) / 2.
        thread_local cv::Mat middle;
        cv::resize(coarse, middle, cv::Size(cols * cell / 4, rows * cell / 4), 0, 0, interpolation);
        cv::resize(middle, fine, cv::Size(cols * cell, rows * cell), 0, 0, cv::INTER_LINEAR);
    } else
        cv::resize(coarse, fine, cv::Size(cols * cell, rows * cell), 0, 0, interpolation);
    // The resize maps coarse cell k to pixel k * cell + (cell - 1) / 2; start there.
    const int offset = (cell - 1) / 2;
    return fine(cv::Rect(offset, offset, size.width, size.height));
}

} // namespace noise
