// The moisture of one impression over the print: skin is seldom evenly dry or wet,
// so the drawn moisture is varied by patches about 60 px (3 mm) across, drier in
// some, wetter in others, by up to the drawn spread.
#include <algorithm>

#include "sensor_model.h"

namespace noise {

namespace {
constexpr int moisturePatchCell = 60;
}

void moisture_field(cv::Size size, const SensorParameters& p, cv::Mat& field)
{
    thread_local cv::Mat storage;
    const cv::Mat pattern = smooth_pattern(size, moisturePatchCell, p.patternSeed, storage);
    field.create(size, CV_32F);
    for (int r = 0; r < field.rows; ++r) {
        const float* in = pattern.ptr<float>(r);
        float* row = field.ptr<float>(r);
        for (int c = 0; c < field.cols; ++c)
            row[c] = std::min(1.0f, std::max(0.0f, p.moisture + p.moistureSpread * in[c]));
    }
}

} // namespace noise
