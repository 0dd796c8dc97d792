#pragma once
// Piecewise-linear correction functions of the orientation model, each sampled at
// the nine angles -pi + k pi/4.

namespace velkor {

// Where an angle falls on the nine samples: its segment c (0..7) and its position
// on it, ((x - alpha) * 4) / pi_f in single precision; a correction table s then
// gives s[c] + position * (s[c + 1] - s[c]), the same value as the functions below.
struct CorrectionPoint {
    int segment = 0;
    float position = 0;
};
CorrectionPoint correction_point(float angle);
inline float corrected(const float s[9], CorrectionPoint p)
{
    return s[p.segment] + p.position * (s[p.segment + 1] - s[p.segment]);
}

class G_Cap {
public:
    float loop_correction_1(float angle) const;
    float delta_correction_1(float angle) const;
    float loop_correction_2(float angle) const;
    float delta_correction_2(float angle) const;

    float loopCorrection1[9] = {};
    float deltaCorrection1[9] = {};
    float loopCorrection2[9] = {};
    float deltaCorrection2[9] = {};
};

} // namespace velkor
