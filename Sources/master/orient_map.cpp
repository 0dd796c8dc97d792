// Orientation model. Arches: theta = atan(L cos(d pi_f / (W wf))) with
// L = max(0, A - A e / (H hf)), evaluated in double and rounded to single precision.
// Other classes: every delta adds and every loop subtracts half of its corrected
// angle (single precision). The result is quantised to whole degrees g in 0..180:
// g = trunc(theta * 57.29578f) (single-precision product), folded into 0..179 for
// positive values and 180 - ((-g) mod 180) for negative ones, and stored as
// g * 0.017453292f.
#include "orient_map.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "random_source.h"

namespace velkor {

namespace {
constexpr float kPiF = 3.1415927f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
} // namespace

OrientMap::OrientMap(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources)
    : DensityMaps(settings, std::move(resources)), orientationMap(geometry().rows(), geometry().cols())
{
}

namespace {

// For every whole-number offset (dx, dy) with |dx| <= C and |dy| <= R, where its
// angle atan2(dy, dx) falls on the correction tables' samples, made once per process
// with vector_angle and correction_point themselves, so a lookup gives exactly the
// correction the functions would. Singular points and cells are whole numbers, so
// every angle the map needs is an offset of this table.
struct AngleTable {
    int spanX = 0, spanY = 0;
    // [(dy + spanY) * (2 spanX + 1) + dx + spanX]
    std::vector<uint8_t> segments;
    std::vector<float> positions;

    AngleTable(int sx, int sy)
        : spanX(sx), spanY(sy), segments(size_t(2 * sx + 1) * (2 * sy + 1)), positions(segments.size())
    {
        for (int dy = -sy; dy <= sy; ++dy)
            for (int dx = -sx; dx <= sx; ++dx) {
                const float v[2] = {float(dx), float(dy)};
                const CorrectionPoint p = correction_point(vector_angle(v));
                const size_t k = size_t(dy + sy) * (2 * sx + 1) + (dx + sx);
                segments[k] = uint8_t(p.segment);
                positions[k] = p.position;
            }
    }
};

const AngleTable& angle_table()
{
    // Made for the standard grid; generators of another size take orientation_at.
    static const AngleTable table(MasterGeometry().cols(), MasterGeometry().rows());
    return table;
}

// Whole degrees g = trunc(theta * 57.29578f) folded into 0..179 and stored in
// radians (quantise), and its table for every g within three turns, worked out by
// the compiler.
constexpr int quantisedSpan = 1080;
constexpr float folded_radians(int g)
{
    if (g > 0)
        g = g % 180;
    else if (g < 0)
        g = 180 - ((-g) % 180);
    return float(g) * kRadiansPerDegree;
}
constexpr std::array<float, 2 * quantisedSpan + 1> quantised_degrees()
{
    std::array<float, 2 * quantisedSpan + 1> table{};
    for (int g = -quantisedSpan; g <= quantisedSpan; ++g)
        table[size_t(g + quantisedSpan)] = folded_radians(g);
    return table;
}
constexpr std::array<float, 2 * quantisedSpan + 1> quantisedDegrees = quantised_degrees();

// quantise from the table; angles beyond it take quantise itself.
inline float quantise_looked_up(float theta)
{
    const float degrees = theta * kDegreesPerRadian;
    if (degrees > -float(quantisedSpan) && degrees < float(quantisedSpan))
        return quantisedDegrees[size_t(int(degrees) + quantisedSpan)];
    return OrientMap::quantise(theta);
}

bool whole_number(float v) { return v == std::floor(v) && std::fabs(v) < 1e6f; }

} // namespace

float OrientMap::quantise(float theta) { return folded_radians(int(theta * kDegreesPerRadian)); }

float OrientMap::zero_pole_theta(const float phiDelta[2], const float phiLoop[2], bool twoPairs) const
{
    float theta = (delta_correction_1(phiDelta[0]) - loop_correction_1(phiLoop[0])) * 0.5f;
    if (twoPairs)
        theta = theta + (delta_correction_2(phiDelta[1]) - loop_correction_2(phiLoop[1])) * 0.5f;
    return theta;
}

float OrientMap::arch_theta(float d, float e) const
{
    const double W = geometry().width;
    const double H = geometry().height;
    const double A = archAmplitude;
    const float L = larger_of(0.0f, float(A - A * double(e) / (H * archHeightFactor)));
    return float(std::atan(double(L) * std::cos(double(d) * double(kPiF) / (W * archWidthFactor))));
}

float OrientMap::orientation_at(int row, int column, int fpClassCode) const
{
    const float d = float(column);
    const float e = float(row);
    if (fpClassCode == 1)
        return quantise(arch_theta(d, e));
    const bool twoPairs = fpClassCode == 5 || fpClassCode == 6;
    float phiDelta[2] = {0.0f, 0.0f}, phiLoop[2] = {0.0f, 0.0f};
    for (int k = 0; k < (twoPairs ? 2 : 1); ++k) {
        const float toDelta[2] = {d - deltas[k].x, e - deltas[k].y};
        const float toLoop[2] = {d - loops[k].x, e - loops[k].y};
        phiDelta[k] = vector_angle(toDelta);
        phiLoop[k] = vector_angle(toLoop);
    }
    return quantise(zero_pole_theta(phiDelta, phiLoop, twoPairs));
}

// Every cell as orientation_at gives it; for the zero-pole classes the angles to
// the singular points come from the table of whole-number offsets (the same
// values, without an arc tangent per cell). Points that are not whole numbers or
// lie beyond the table's reach take orientation_at itself.
void OrientMap::compute_orientation_map()
{
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    const int offset = geometry().offset;
    const bool twoPairs = fpClass == 5 || fpClass == 6;
    const int pairs = twoPairs ? 2 : 1;

    bool useTable = fpClass != 1;
    const AngleTable* table = useTable ? &angle_table() : nullptr;
    const SingularPoint* points[4] = {&deltas[0], &loops[0], &deltas[1], &loops[1]};
    for (int p = 0; useTable && p < 2 * pairs; ++p) {
        const SingularPoint& point = *points[p];
        useTable = whole_number(point.x) && whole_number(point.y) && table->spanX == cols &&
                   table->spanY == rows && -offset - point.x >= -table->spanX &&
                   cols - 1 - offset - point.x <= table->spanX && -offset - point.y >= -table->spanY &&
                   rows - 1 - offset - point.y <= table->spanY;
    }
    if (!useTable) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                orientationMap[i][j] = orientation_at(i - offset, j - offset, fpClass);
        return;
    }

    const ptrdiff_t width = 2 * table->spanX + 1;
    const uint8_t* segments = table->segments.data();
    const float* positions = table->positions.data();
    const float* corrections[4] = {deltaCorrection1, loopCorrection1, deltaCorrection2, loopCorrection2};
    auto correction = [&](int p, ptrdiff_t k) {
        return corrected(corrections[p], CorrectionPoint{segments[k], positions[k]});
    };
    for (int i = 0; i < rows; ++i) {
        const int e = i - offset;
        // Index of offset (d - x, e - y) is base + d for each point.
        ptrdiff_t base[4];
        for (int p = 0; p < 2 * pairs; ++p)
            base[p] = ptrdiff_t(e - int(points[p]->y) + table->spanY) * width + table->spanX - int(points[p]->x);
        float* out = orientationMap[i];
        // zero_pole_theta with the corrections looked up.
        if (twoPairs)
            for (int j = 0; j < cols; ++j) {
                const int d = j - offset;
                float theta = (correction(0, base[0] + d) - correction(1, base[1] + d)) * 0.5f;
                theta = theta + (correction(2, base[2] + d) - correction(3, base[3] + d)) * 0.5f;
                out[j] = quantise_looked_up(theta);
            }
        else
            for (int j = 0; j < cols; ++j) {
                const int d = j - offset;
                out[j] = quantise_looked_up((correction(0, base[0] + d) - correction(1, base[1] + d)) * 0.5f);
            }
    }
}

} // namespace velkor
