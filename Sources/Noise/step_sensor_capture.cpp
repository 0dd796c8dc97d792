// The frame without a sensor: the finished impression and its fingertip region cut
// to the frame (noise.h: capture_impression), and its labels moved into the
// frame's pixels (impression_capture.h). A sensor captures the impression from the
// skin instead (step_skin_capture.cpp).
//
// Records the manifest's sensor keys: the sensor's name ("none"), the frame and
// where it lies, and null for what a sensor draws.
#include "impression_capture.h"
#include "impression_pipeline.h"

namespace noise {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// A frame without a sensor; a sensor captures from the skin (step_skin_capture.cpp).
bool captures(const ImpressionSettings& settings)
{
    return settings.sensor.kind == SensorKind::None && !settings.frame.empty();
}

void capture(ImpressionWork& work)
{
    work.model.capture_impression(work.stream);
    velkor::take_capture(work.model.captured, work.result);
}

void record_capture(const velkor::ImpressionResult& r, DrawnValues& out)
{
    out.text("sensor", sensor_name(r.sensor.kind));
    out.pair("frame", r.frame.frame.width, r.frame.frame.height);
    out.pair("frame_origin", r.frame.origin.x, r.frame.origin.y);
    const bool drawn = r.sensor.kind != SensorKind::None;
    const SensorParameters& p = r.sensor;
    auto number = [&](const char* key, double value, int decimals) {
        if (drawn)
            out.number(key, value, decimals);
        else
            out.null(key);
    };
    number("pressure", p.pressure, 4);
    number("pressure_tilt", p.tilt, 4);
    number("tilt_angle_deg", p.tiltAngle * degreesPerRadian, 2);
    number("moisture", p.moisture, 4);
    number("moisture_spread", p.moistureSpread, 4);
    number("sensor_background", p.background, 2);
    number("sensor_ridge", p.ridge, 2);
    number("sensor_shading", p.shading, 2);
    number("shading_angle_deg", p.shadingAngle * degreesPerRadian, 2);
    number("sensor_blur", p.blur, 3);
    number("sensor_noise", p.noise, 3);
    number("sensor_line_noise", p.lineNoise, 3);
    auto whole = [&](const char* key, double value) {
        if (drawn)
            out.whole(key, value);
        else
            out.null(key);
    };
    whole("pattern_seed", p.patternSeed);
    whole("noise_seed", p.noiseSeed);
}

} // namespace

extern const ImpressionStep sensorCaptureStep = {"sensor", Stream::Sensor, captures, capture, record_capture};

} // namespace noise
