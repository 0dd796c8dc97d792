// Orientation model. Arches: theta = atan(L cos(d pi_f / (W wf))) with
// L = max(0, A - A e / (H hf)), evaluated in double and rounded to single precision.
// Other classes: every delta adds and every loop subtracts half of its corrected
// angle (single precision). The result is quantised to whole degrees g in 0..180:
// g = trunc(theta * 57.29578f) (single-precision product), folded into 0..179 for
// positive values and 180 - ((-g) mod 180) for negative ones, and stored as
// g * 0.017453292f.
#include "orient_map.h"

#include <cmath>

#include "random_source.h"
#include "run_settings.h"

namespace velkor {

namespace {
constexpr float kPiF = 3.1415927f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
} // namespace

OrientMap::OrientMap()
{
    orientationMap = alloc_float_grid(RunSettings.gridRows(), RunSettings.gridCols());
}

OrientMap::~OrientMap() { free_grid(orientationMap); }

void OrientMap::compute_orientation_map()
{
    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    const int offset = RunSettings.fpOffset;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            orientationMap[i][j] = orientation_at(i - offset, j - offset, fpClass);
}

float OrientMap::orientation_at(int row, int column, int fpClassCode) const
{
    const float d = float(column);
    const float e = float(row);
    float theta;
    if (fpClassCode == 1) {
        const double W = RunSettings.fpWidth;
        const double H = RunSettings.fpHeight;
        const double A = archAmplitude;
        const float L = larger_of(0.0f, float(A - A * double(e) / (H * archHeightFactor)));
        theta = float(std::atan(double(L) * std::cos(double(d) * double(kPiF) / (W * archWidthFactor))));
    } else {
        auto pair_term = [&](const SingularPoint& delta, const SingularPoint& loop, bool second) {
            const float toDelta[2] = {d - delta.x, e - delta.y};
            const float toLoop[2] = {d - loop.x, e - loop.y};
            const float phiD = vector_angle(toDelta);
            const float phiL = vector_angle(toLoop);
            if (second)
                return (delta_correction_2(phiD) - loop_correction_2(phiL)) * 0.5f;
            return (delta_correction_1(phiD) - loop_correction_1(phiL)) * 0.5f;
        };
        theta = pair_term(deltas[0], loops[0], false);
        if (fpClassCode == 5 || fpClassCode == 6)
            theta = theta + pair_term(deltas[1], loops[1], true);
    }

    int g = int(theta * kDegreesPerRadian);
    if (g > 0)
        g = g % 180;
    else if (g < 0)
        g = 180 - ((-g) % 180);
    return float(g) * kRadiansPerDegree;
}

} // namespace velkor
