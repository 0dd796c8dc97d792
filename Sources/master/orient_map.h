#pragma once
// Orientation model: a closed formula for arches, a zero-pole model with corrected
// angles for the other classes, quantised to whole degrees and stored in radians.

#include "density_maps.h"
#include "g_cap.h"

namespace velkor {

class OrientMap : public DensityMaps, public G_Cap {
public:
    OrientMap(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources);

    void compute_orientation_map();
    float orientation_at(int row, int column, int fpClassCode) const;

    // The parts of orientation_at: the arch angle at (d, e); the zero-pole angle
    // from the angles to the deltas and loops; the fold into whole degrees 0..180.
    float arch_theta(float d, float e) const;
    float zero_pole_theta(const float phiDelta[2], const float phiLoop[2], bool twoPairs) const;
    static float quantise(float theta);

    double archWidthFactor = 0.0;
    double archHeightFactor = 0.0;
    float archAmplitude = 0.0f;
    FloatGrid orientationMap;
    int fpClass = 1;
};

} // namespace velkor
