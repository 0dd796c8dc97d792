// Natural ridge flow (see the header for the model and its figures).
#include "natural_flow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "random_source.h"

namespace velkor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCoarse = 8; // pixels between the samples of the smooth fields

double uniform(uint32_t& state, double lo, double hi) { return lo + (hi - lo) * random_unit(state); }

// A draw near mean with spread sd (the sum of three uniform draws: bell-shaped,
// bounded at +-3 sd), clipped to lo..hi.
double bell(uint32_t& state, double mean, double sd, double lo, double hi)
{
    const double s = random_unit(state) + random_unit(state) + random_unit(state) - 1.5;
    return std::clamp(mean + 2.0 * sd * s, lo, hi);
}

// A smooth field: the sum of plane waves, sampled every kCoarse pixels over the
// working grid, then read bilinearly.
struct SmoothField {
    int sampleRows = 0, sampleCols = 0;
    std::vector<double> samples;

    // waves plane waves of wavelength lo..hi px, each of a drawn direction, phase
    // and weight; the result is scaled to a largest magnitude of 1 over the grid.
    SmoothField(int rows, int cols, int waves, double lo, double hi, uint32_t& state)
        : sampleRows(rows / kCoarse + 2), sampleCols(cols / kCoarse + 2),
          samples(size_t(sampleRows) * sampleCols, 0.0)
    {
        for (int w = 0; w < waves; ++w) {
            const double length = uniform(state, lo, hi);
            const double angle = uniform(state, 0, 2 * kPi);
            const double phase = uniform(state, 0, 2 * kPi);
            const double weight = uniform(state, 0.5, 1.0);
            const double u = std::cos(angle) * 2 * kPi / length, v = std::sin(angle) * 2 * kPi / length;
            for (int r = 0; r < sampleRows; ++r)
                for (int c = 0; c < sampleCols; ++c)
                    samples[size_t(r) * sampleCols + c] +=
                        weight * std::cos(u * c * kCoarse + v * r * kCoarse + phase);
        }
        double largest = 0;
        for (double s : samples)
            largest = std::max(largest, std::fabs(s));
        if (largest > 0)
            for (double& s : samples)
                s /= largest;
    }

    // Row `row` of the field at every column, bilinearly between the samples.
    void row(int row, int cols, std::vector<double>& out) const
    {
        out.resize(size_t(cols));
        const int r = row / kCoarse;
        const double fr = double(row % kCoarse) / kCoarse;
        const double* a = samples.data() + size_t(r) * sampleCols;
        const double* b = a + sampleCols;
        for (int c = 0; c * kCoarse < cols; ++c) {
            const double left = (1 - fr) * a[c] + fr * b[c], right = (1 - fr) * a[c + 1] + fr * b[c + 1];
            for (int k = 0; k < kCoarse && c * kCoarse + k < cols; ++k)
                out[size_t(c * kCoarse + k)] = left + (right - left) * k / kCoarse;
        }
    }
};

// One correction table from its two angles, as the classic draw makes it.
void fill_tables(float a, float b, float loopTable[9], float deltaTable[9])
{
    const double c = 0.6666667f;
    const double values[9] = {a - kPi,         c * a - 3 * kPi / 4, -kPi / 2,
                              c * b - kPi / 4, double(b),           c * b + kPi / 4,
                              kPi / 2,         c * a + 3 * kPi / 4, a + kPi};
    for (int k = 0; k < 9; ++k) {
        loopTable[k] = float(values[k]);
        deltaTable[k] = float(-kPi + k * kPi / 4);
    }
}

} // namespace

void draw_natural_layout(OrientMap& map, uint32_t& state)
{
    const double W = map.geometry().width, H = map.geometry().height;
    // Whole pixels, kept 4 % of the area inside its border.
    auto point = [&](double x, double y) {
        return SingularPoint{float(std::floor(std::clamp(x, 0.04 * W, 0.96 * W))),
                             float(std::floor(std::clamp(y, 0.04 * H, 0.96 * H)))};
    };
    auto core = [&](double sdx, double sdy) {
        return point(bell(state, 0.5 * W, sdx, 0.3 * W, 0.7 * W), bell(state, 0.44 * H, sdy, 0.25 * H, 0.62 * H));
    };
    // A delta at distance d below point p, turned by angle (radians from straight
    // down; positive towards the left of the picture).
    auto below = [&](SingularPoint p, double d, double angle) {
        return point(p.x - d * std::sin(angle), p.y + d * std::cos(angle));
    };
    const double degree = kPi / 180;

    switch (map.fpClass) {
    case 1:
        map.archWidthFactor = uniform(state, 0.7, 1.4);
        map.archHeightFactor = uniform(state, 0.5, 1.6);
        map.archAmplitude = float(uniform(state, 0.9, 3.0));
        break;
    case 2: {
        map.loops[0] = core(0.06 * W, 0.07 * H);
        map.deltas[0] = below(map.loops[0], bell(state, 75, 20, 40, 130), bell(state, 0, 6, -15, 15) * degree);
        break;
    }
    case 3:
    case 4: {
        // A right loop's delta lies to the left of its core, a left loop's to the right.
        const double side = map.fpClass == 3 ? 1.0 : -1.0;
        map.loops[0] = core(0.07 * W, 0.07 * H);
        map.deltas[0] =
            below(map.loops[0], bell(state, 125, 25, 70, 200), side * bell(state, 40, 12, 12, 70) * degree);
        break;
    }
    case 5:
    case 6: {
        const SingularPoint centre = core(0.06 * W, 0.06 * H);
        // Double loops: the cores far apart on an axis leaning as the classic
        // draw leans it; whorls: close, on an axis near the vertical.
        const double apart = map.fpClass == 5 ? bell(state, 50, 12, 25, 85) : uniform(state, 8, 40);
        const double axis = (map.fpClass == 5 ? bell(state, 30, 15, 0, 60) : bell(state, 0, 20, -45, 45)) * degree;
        const double dx = 0.5 * apart * std::sin(axis), dy = 0.5 * apart * std::cos(axis);
        map.loops[0] = point(centre.x - dx, centre.y - dy);
        map.loops[1] = point(centre.x + dx, centre.y + dy);
        map.deltas[0] = below(centre, bell(state, 125, 20, 80, 190), bell(state, 45, 10, 25, 70) * degree);
        map.deltas[1] = below(centre, bell(state, 125, 20, 80, 190), -bell(state, 45, 10, 25, 70) * degree);
        if (map.deltas[0].y > map.deltas[1].y)
            std::swap(map.deltas[0].y, map.deltas[1].y);
        break;
    }
    default:
        break;
    }

    if (map.fpClass < 2 || map.fpClass > 6)
        return;
    // The classic ranges' centres with spans a third wider.
    auto angle = [&](double scale, double shift) {
        const double centre = shift + scale / 2;
        return float(centre + (random_unit(state) - 0.5) * scale * 4 / 3);
    };
    float a, b;
    switch (map.fpClass) {
    case 2:
        a = angle(kPi / 4, -kPi / 2);
        b = angle(kPi / 4, kPi / 4);
        break;
    case 3:
        a = angle(kPi / 4, -kPi / 2);
        b = angle(kPi / 4, kPi / 3);
        break;
    case 4:
        a = angle(kPi / 4, -2 * kPi / 3);
        b = angle(kPi / 4, 5 * kPi / 18);
        break;
    default:
        a = angle(kPi / 12, -kPi / 3);
        b = angle(kPi / 12, 2 * kPi / 9);
        break;
    }
    fill_tables(a, b, map.loopCorrection1, map.deltaCorrection1);
    if (map.fpClass == 5 || map.fpClass == 6)
        fill_tables(angle(kPi / 12, kPi / 18), angle(kPi / 12, kPi / 6), map.loopCorrection2, map.deltaCorrection2);
}

void turn_orientation(const OrientMap& map, uint32_t& state, FloatGrid& direction)
{
    const int rows = map.geometry().rows(), cols = map.geometry().cols();
    const double amplitude = uniform(state, 4, 14) * kPi / 180;
    const SmoothField field(rows, cols, 4, 180, 480, state);
    std::vector<double> turn;
    for (int i = 0; i < rows; ++i) {
        field.row(i, cols, turn);
        for (int j = 0; j < cols; ++j) {
            const double theta = double(map.orientationMap[i][j]) + amplitude * turn[size_t(j)];
            direction[i][j] = float(theta < 0 ? theta + kPi : (theta >= kPi ? theta - kPi : theta));
        }
    }
}

void draw_period_field(const OrientMap& map, uint32_t& state, FloatGrid& period)
{
    const int rows = map.geometry().rows(), cols = map.geometry().cols();
    const double mean = uniform(state, 8.3, 10.6);
    const double lower = uniform(state, 0.04, 0.14);  // the proximal part, relative
    const double sides = uniform(state, 0.0, 0.08);   // tip and sides, relative
    const double vary = uniform(state, 0.05, 0.10);
    const SmoothField field(rows, cols, 4, 120, 360, state);
    std::vector<double> variation;
    for (int i = 0; i < rows; ++i) {
        const double y = double(i) / rows; // 0 at the top, 1 at the bottom
        const double along = 1.0 + lower * std::max(0.0, y - 0.55) / 0.45 - sides * std::max(0.0, 0.3 - y) / 0.6;
        field.row(i, cols, variation);
        for (int j = 0; j < cols; ++j) {
            const double x = 2.0 * j / cols - 1.0; // -1 left, 1 right
            period[i][j] = float(mean * (along - sides * x * x / 2) * (1.0 + vary * variation[size_t(j)]));
        }
    }
}

} // namespace velkor
