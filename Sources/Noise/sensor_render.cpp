// One impression through the sensor model's stages, in their order (see
// sensor_model.h): the draws, the pressure and the contact it leaves, the moisture,
// the ridge darkness, the frame, the sensor's response on the frame.
#include <opencv2/imgproc.hpp>

#include "sensor_model.h"

namespace noise {

void render_sensor_impression(const cv::Mat& impression, const cv::Mat& fingertipRegion,
                              const SensorSettings& settings, uint32_t& state, SensorImpression& out, cv::Size frame,
                              float columnShift, float rowShift)
{
    // The fields of the impression, kept per thread for the next one.
    thread_local cv::Mat pressure, contact, moisture, darkness, frameDarkness, framePressure, region;
    out.parameters = draw_sensor_parameters(settings, state);
    const SensorParameters& p = out.parameters;
    pressure_field(fingertipRegion, p, pressure);
    contact_strength(fingertipRegion, pressure, contact);
    moisture_field(impression.size(), p, moisture);
    ridge_darkness(impression, pressure, moisture, contact, p.patternSeed, darkness);

    out.frame = place_frame(impression.size(), frame.empty() ? impression.size() : frame, columnShift, rowShift);
    const bool whole = out.frame.frame == impression.size() && out.frame.origin == cv::Point(0, 0);
    if (!whole) {
        cut_to_frame(darkness, out.frame, 0, frameDarkness);
        cut_to_frame(pressure, out.frame, 0, framePressure);
    }
    sensor_response(whole ? darkness : frameDarkness, whole ? pressure : framePressure, p, out.image);
    // The contact region: 1 where the contact strength is above 0.
    cv::Mat& full = whole ? out.contactRegion : region;
    cv::compare(contact, 0, full, cv::CMP_GT);
    cv::min(full, 1, full);
    if (!whole)
        cut_to_frame(region, out.frame, 0, out.contactRegion);
}

SensorImpression render_sensor_impression(const cv::Mat& impression, const cv::Mat& fingertipRegion,
                                          const SensorSettings& settings, uint32_t& state, cv::Size frame,
                                          float columnShift, float rowShift)
{
    SensorImpression out;
    render_sensor_impression(impression, fingertipRegion, settings, state, out, frame, columnShift, rowShift);
    return out;
}

} // namespace noise
