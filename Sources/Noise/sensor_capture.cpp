// The sensor stage of the impression steps (see Noise::capture_impression): the
// finished impression and its fingertip region through the sensor model, or cut
// to the frame alone.
#include "noise.h"

namespace noise {

void Noise::capture_impression(uint32_t sensorState)
{
    const cv::Size frame = capture_frame();
    if (settings.sensor.kind != SensorKind::None) {
        render_sensor_impression(impression, fingertipRegion, settings.sensor, sensorState, captured, frame,
                                 distortion.columnShift, distortion.rowShift);
        return;
    }
    captured.parameters = SensorParameters();
    captured.frame = place_frame(impression.size(), frame, distortion.columnShift, distortion.rowShift);
    cut_to_frame(impression, captured.frame, 255, captured.image);
    cut_to_frame(fingertipRegion, captured.frame, 0, captured.contactRegion);
}

} // namespace noise
