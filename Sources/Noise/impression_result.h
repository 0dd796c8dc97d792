#pragma once
// One impression as the impression steps hand it over: its pixels, the fingertip
// region, what every step drew, and the master's labels carried through exactly
// its geometry. A value; the steps write no file.

#include <map>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "drawn_values.h"
#include "minutia.h"
#include "noise.h"
#include "contact_region.h"
#include "elastic_distortion.h"
#include "sensor_model.h"
#include "skin_render.h"

namespace velkor {

struct ImpressionResult {
    // 8-bit gray, 400 rows by 275 columns: the impression's pixels.
    cv::Mat image;
    // The fingertip region after the distortion (8-bit, 1 inside, 0 outside); empty
    // unless the settings carry it (impressions.carryFingertipRegion or minutiae).
    cv::Mat fingertipRegion;
    // What the impression drew: the geometry that maps master pixels into it
    // (draws.distortion, see point_mapping.h) and the rest of the specified steps'
    // draws, and every step's draws as named values (the manifest's parameters).
    noise::ImpressionDraws draws;
    DrawnValues drawn;
    // What a step drew that no field above holds, by name, for its own record.
    std::map<std::string, double> stepValues;
    double step_value(const std::string& name) const
    {
        const auto found = stepValues.find(name);
        return found == stepValues.end() ? 0.0 : found->second;
    }
    // The master's loops and deltas carried into the impression (pixels; points the
    // mapping drops are left out).
    std::vector<cv::Point2d> loops;
    std::vector<cv::Point2d> deltas;
    // The master's minutiae carried into the impression and kept inside its
    // fingertip region (only when the settings ask for minutiae).
    std::vector<minutiae::Minutia> minutiae;
    bool minutiaeCarried = false;
    // With the settings' fields: the master's fields carried through the
    // impression's geometry (32-bit float, NaN outside the fingertip region).
    cv::Mat orientation;
    cv::Mat period;
    // With the settings' clean: the master carried through the impression's
    // distortion and fingertip region (8-bit, 0 ridges, 255 elsewhere).
    cv::Mat clean;
    // With a sensor or a frame (captured): what the sensor drew (kind None without
    // a sensor) and where its frame lies on the impression. The image, the
    // fingertip region (then the region in contact with the sensor), the points,
    // minutiae, fields and clean target above are then all in the frame's pixels.
    bool captured = false;
    noise::SensorParameters sensor;
    noise::FramePlacement frame;
    // With a sensor the impression is captured from the skin (skin): what its
    // stages drew (the moisture is in `sensor`). Its minutiae are then every minutia
    // inside the frame (keeping minutiae::frameMargin from its edge), each flagged
    // visible or not.
    bool skin = false;
    noise::ContactParameters contact;
    noise::ElasticParameters elastic;
    noise::SkinRenderParameters render;
};

} // namespace velkor
