// One impression through the sensor model's stages, in their order (see
// sensor_model.h): the draws, the pressure and the contact it leaves, the moisture,
// the ridge darkness, the frame, the sensor's response on the frame.
#include <opencv2/imgproc.hpp>

#include "sensor_model.h"

namespace noise {

SensorImpression render_sensor_impression(const cv::Mat& impression, const cv::Mat& fingertipRegion,
                                          const SensorSettings& settings, uint32_t& state, cv::Size frame,
                                          float columnShift, float rowShift)
{
    SensorImpression out;
    out.parameters = draw_sensor_parameters(settings, state);
    const SensorParameters& p = out.parameters;
    const cv::Mat pressure = pressure_field(fingertipRegion, p);
    const cv::Mat contact = contact_strength(fingertipRegion, pressure);
    const cv::Mat moisture = moisture_field(impression.size(), p);
    const cv::Mat darkness = ridge_darkness(impression, pressure, moisture, contact, p.patternSeed);

    out.frame = place_frame(impression.size(), frame.empty() ? impression.size() : frame, columnShift, rowShift);
    const bool whole = out.frame.frame == impression.size() && out.frame.origin == cv::Point(0, 0);
    out.image = sensor_response(whole ? darkness : cut_to_frame(darkness, out.frame, 0),
                                whole ? pressure : cut_to_frame(pressure, out.frame, 0), p);
    cv::Mat region;
    cv::compare(contact, 0, region, cv::CMP_GT);
    region /= 255;
    out.contactRegion = whole ? region : cut_to_frame(region, out.frame, 0);
    return out;
}

} // namespace noise
