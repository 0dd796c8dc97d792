#pragma once
// What the impression model is given by its owner: the ranges of its draws and
// whether it carries the fingertip region through the distortion. A plain value;
// the program fills it from its run settings, a library caller directly.

#include "int_pair.h"

namespace noise {

struct ImpressionSettings {
    IntPair noiseLevel;  // interval of the noise level (blobs by level)
    IntPair scratches;   // interval of the scratch count of a master
    int rotation = 0;    // largest rotation, degrees, both ways
    int translation = 0; // largest translation, pixels, both ways
    // The impression's fingertip region after the distortion is wanted (for masks
    // and carried minutiae): the distortion then moves it with the pixels.
    bool carryFingertipRegion = false;
};

} // namespace noise
