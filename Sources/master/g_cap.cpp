// Correction functions of the orientation model. Each table holds its function at
// the nine angles -pi + k pi/4 (k = 0..8); between samples the function is linear.
//
// Rounding points: x + pi is rounded to single precision, the segment quotient
// (x + pi) * 4 / pi_f is rounded to single precision before the floor, the segment
// start alpha = c pi/4 - pi is rounded to single precision, and the interpolation
// runs in single precision with pi_f = 3.1415927f.
#include "g_cap.h"

#include <cmath>

namespace velkor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.1415927f;

int segment_of(float x)
{
    const float shifted = float(double(x) + kPi);
    const float quotient = float(double(shifted) * 4.0 / double(kPiF));
    int c = int(std::floor(quotient));
    if (c == 8)
        c = 7; // x at pi: the last segment
    // Angles come from atan2 and lie in -pi..pi; the guard only keeps a value a
    // hair outside that range on the nearest segment instead of reading past the table.
    if (c < 0)
        c = 0;
    else if (c > 7)
        c = 7;
    return c;
}

float segment_start(int c) { return float(c * kPi / 4.0 - kPi); }

float evaluate_table(const float s[9], float x)
{
    const int c = segment_of(x);
    const float alpha = segment_start(c);
    return s[c] + (x - alpha) * 4.0f / kPiF * (s[c + 1] - s[c]);
}

} // namespace

CorrectionPoint correction_point(float angle)
{
    const int c = segment_of(angle);
    return {c, (angle - segment_start(c)) * 4.0f / kPiF};
}

float G_Cap::loop_correction_1(float angle) const { return evaluate_table(loopCorrection1, angle); }
float G_Cap::delta_correction_1(float angle) const { return evaluate_table(deltaCorrection1, angle); }
float G_Cap::loop_correction_2(float angle) const { return evaluate_table(loopCorrection2, angle); }
float G_Cap::delta_correction_2(float angle) const { return evaluate_table(deltaCorrection2, angle); }

} // namespace velkor
