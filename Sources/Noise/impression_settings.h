#pragma once
// What the impression model is given by its owner: the ranges of its draws and
// whether it carries the fingertip region through the distortion. A plain value;
// the program fills it from its run settings, a library caller directly.

#include "int_pair.h"
#include "sensor_model.h"

namespace noise {

struct ImpressionSettings {
    IntPair noiseLevel;  // interval of the noise level (blobs by level)
    IntPair scratches;   // interval of the scratch count of a master
    int rotation = 0;    // largest rotation, degrees, both ways
    int translation = 0; // largest translation, pixels, both ways
    // The impression's fingertip region after the distortion is wanted (for masks
    // and carried minutiae): the distortion then moves it with the pixels.
    bool carryFingertipRegion = false;
    // The sensor that captures each impression (kind None: the impression as the
    // steps above leave it) with its pressure and moisture ranges, and the sensor's
    // frame (an empty size: the sensor's own, default_sensor_frame; with kind None
    // no frame). A frame without a sensor cuts the fingertip region with the
    // impression, so the model then carries it whatever carryFingertipRegion says;
    // a sensor captures from the skin and needs none.
    SensorSettings sensor;
    cv::Size frame;
    // With a sensor: the skin distortion's strength range and how far off-centre
    // the frame may lie (percent; skin_capture.h).
    int distortionLow = 20;
    int distortionHigh = 60;
    int placement = 50;
};

} // namespace noise
