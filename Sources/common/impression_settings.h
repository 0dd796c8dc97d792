#pragma once
// What the impression model is given by its owner: the ranges of its draws and
// whether it carries the fingertip region through the distortion. A plain value;
// the program and the library fill it from a job's settings (the settings table's
// rows say which option each fills), a test or a tool directly.

#include <opencv2/core.hpp>
#include <string>

#include "int_pair.h"
#include "sensor_settings.h"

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
    // the frame may lie on the print (percent; skin_capture.h), the table's
    // defaults unless a job sets them.
    int distortionLow = setting_default("Distortion", "low");
    int distortionHigh = setting_default("Distortion", "high");
    int placement = setting_default("Placement");

    // Empty when the options can be used; otherwise the first problem in the
    // command line's words (or the settings file's): every range within its
    // row's, the frame 0 x 0 or both sides from minFrameSide, and the sensor's.
    std::string check(SettingNames names = SettingNames::Options) const;
};

} // namespace noise
