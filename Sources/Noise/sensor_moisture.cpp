// The moisture of one impression over the print: skin is seldom evenly dry or wet,
// so the drawn moisture is varied by patches about 60 px (3 mm) across, drier in
// some, wetter in others, by up to the drawn spread.
#include <algorithm>

#include "sensor_model.h"

namespace noise {

namespace {
constexpr int moisturePatchCell = 60;
}

cv::Mat moisture_field(cv::Size size, const SensorParameters& p)
{
    cv::Mat field = smooth_pattern(size, moisturePatchCell, p.patternSeed);
    for (int r = 0; r < field.rows; ++r) {
        float* row = field.ptr<float>(r);
        for (int c = 0; c < field.cols; ++c)
            row[c] = std::clamp(p.moisture + p.moistureSpread * row[c], 0.0f, 1.0f);
    }
    return field;
}

} // namespace noise
