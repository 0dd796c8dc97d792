#pragma once
// Measurements of a grown ridge pattern, shared by the contact-sheet tool and the
// master tests: the ridge period across the ridges and the crossings along them.
//
// At sample cells of the fingerprint area (away from the singular points) the
// ridge pattern is read along the normal of the local orientation, (sin o, cos o)
// in (column, row) terms, for 64 pixels. The period is the distance between the
// first and the last ridge edge divided by the number of whole periods between
// them. The same walk along the ridge direction (cos o, -sin o) counts edges that
// should not be there: ridges that run against the orientation field.

#include <cmath>
#include <vector>

#include "generator.h"
#include "run_settings.h"

struct RidgeMeasure {
    double periodSum = 0.0;       // measured periods, summed
    double expectedSum = 0.0;     // bank periods 9 - f / 99 at the same cells
    int periods = 0;              // cells with a measured period
    double alongEdges = 0.0;      // edges per 64 px along the ridges, summed
    double acrossEdges = 0.0;     // edges per 64 px across the ridges, summed
    int cells = 0;                // cells walked
    double capPeriodSum = 0.0;    // periods where the bank row is below 50 (sparse ridges)
    int capPeriods = 0;

    double mean_period() const { return periods ? periodSum / periods : 0.0; }
    double mean_expected() const { return periods ? expectedSum / periods : 0.0; }
    double mean_cap_period() const { return capPeriods ? capPeriodSum / capPeriods : 0.0; }
};

inline RidgeMeasure measure_ridges(const velkor::Generator& g)
{
    RidgeMeasure result;
    const int rows = g.geometry().rows(), cols = g.geometry().cols();
    const int offset = g.geometry().offset;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<std::pair<float, float>> points;
    if (g.fpClass != 1) {
        const int pairs = (g.fpClass == 5 || g.fpClass == 6) ? 2 : 1;
        for (int k = 0; k < pairs; ++k) {
            points.push_back({g.loops[k].x, g.loops[k].y});
            points.push_back({g.deltas[k].x, g.deltas[k].y});
        }
    }
    auto walk = [&](int i, int j, double dr, double dc, std::vector<double>& edges) {
        edges.clear();
        int previous = -1;
        for (int step = -64; step <= 64; ++step) {
            const double t = step * 0.5;
            const int r = int(std::lround(i + t * dr)), c = int(std::lround(j + t * dc));
            if (r < 0 || r >= rows || c < 0 || c >= cols)
                continue;
            const int v = g.ridgeImage[r][c] > 50;
            if (previous >= 0 && v != previous)
                edges.push_back(t);
            previous = v;
        }
    };
    std::vector<double> edges;
    for (int y = 24; y <= g.geometry().height - 24; y += 12)
        for (int x = 24; x <= g.geometry().width - 24; x += 12) {
            bool nearPoint = false;
            for (auto& p : points)
                if (std::hypot(p.first - x, p.second - y) < 24.0)
                    nearPoint = true;
            if (nearPoint)
                continue;
            const int i = y + offset, j = x + offset;
            const double o = g.orientationIndex[i][j] * kPi / 180.0;
            walk(i, j, std::cos(o), std::sin(o), edges);
            result.acrossEdges += edges.size();
            if (edges.size() >= 3) {
                const double period = (edges.back() - edges.front()) / ((edges.size() - 1) / 2.0);
                const int f = g.frequencyIndex[i][j];
                result.periodSum += period;
                result.expectedSum += 9.0 - 1.0 * f / 99.0;
                ++result.periods;
                if (f < 50) {
                    result.capPeriodSum += period;
                    ++result.capPeriods;
                }
            }
            walk(i, j, -std::sin(o), std::cos(o), edges);
            result.alongEdges += edges.size();
            ++result.cells;
        }
    return result;
}
