#pragma once
// Piecewise-linear correction functions of the orientation model, each sampled at
// the nine angles -pi + k pi/4.

namespace velkor {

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
