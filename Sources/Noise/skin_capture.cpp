// One impression captured from the skin, its stages in order (see skin_capture.h).
#include "skin_capture.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "point_mapping.h"
#include "random_source.h"

namespace noise {

// Copies only the sensor, the distortion range and the placement from the impression settings, and
// takes the frame from the caller.
SkinCaptureSettings skin_capture_settings(const ImpressionSettings& settings, cv::Size frame)
{
    SkinCaptureSettings s;
    s.sensor = settings.sensor;
    s.distortionLow = settings.distortionLow;
    s.distortionHigh = settings.distortionHigh;
    s.placement = settings.placement;
    s.frame = frame;
    return s;
}

bool SkinCapture::shows(cv::Point p, int margin) const
{
    // The margin test comes first, so the pixel reads below stay inside the frame-sized labels.
    if (p.x < margin || p.y < margin || p.x >= image.cols - margin || p.y >= image.rows - margin)
        return false;
    // The rim is rejected here: a pixel in the region but with strength 0.55 is below fullContact
    // (0.6) and does not show.
    if (!contactRegion.at<uchar>(p.y, p.x) || strength.at<float>(p.y, p.x) < fullContact)
        return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Neighbours are clamped to the frame, so at a border pixel such as (0, 0) the edge
            // pixels are tested again instead of reading outside.
            const int x = std::clamp(p.x + dx, 0, creases.cols - 1), y = std::clamp(p.y + dy, 0, creases.rows - 1);
            if (creases.at<uchar>(y, x) >= 128)
                return false;
        }
    return true;
}

void capture_contact(const SkinFeatures& skin, const DistortionParameters& distortion, const SensorSettings& sensor,
                     uint32_t& state, SkinCapture& out)
{
    // On the finger's tip and axis as the geometry carries them (down the master is
    // direction 3 pi / 2).
    out.contact = draw_contact(sensor, state);
    // The apex is found in master coordinates and then carried through the impression's distortion
    // together with the downward direction.
    const cv::Point2f tipInMaster = out.contact.apex_in_master(skin.printed);
    const CarriedPoint tip = carry_point(distortion, tipInMaster.x, tipInMaster.y, 1.5 * 3.14159265358979323846,
                                         skin.skin.cols, skin.skin.rows);
    // The carried direction becomes an image vector (cos, -sin) because y runs down: 3 pi / 2
    // gives (0, 1), straight down the frame.
    out.contact.set_axis(cv::Point2f(tip.position),
                         cv::Point2f(float(std::cos(tip.direction)), float(-std::sin(tip.direction))));
    out.frame.image = skin.skin.size();
}

void capture_placement(const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out)
{
    out.frame.frame = settings.frame;
    // This stage needs out.contact from capture_contact, and its origin is used by the maps of the
    // next stage.
    out.frame.origin = place_contact_in_frame(out.contact, settings.frame, settings.placement, state);
}

void capture_distortion(const SkinFeatures& skin, const DistortionParameters& distortion,
                        const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out)
{
    const cv::Size frame = settings.frame;
    // The drag and twist are centred on the contact centre, so this stage must follow
    // capture_contact.
    out.elastic = draw_elastic(settings.distortionLow, settings.distortionHigh, out.contact.centre, state);
    backward_maps(out.elastic, frame, out.frame.origin, out.mapX, out.mapY, &distortion, skin.skin.size());
    // Nearest sampling keeps the label bytes (pore ids, crease whiteness) exact; pixels mapped
    // outside the master read white valley with zero presence, so they never count as touching.
    cv::remap(skin.skin, out.skin, out.mapX, out.mapY, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(255, 0, 0, 0));
    contact_fields(out.contact, frame, out.frame.origin, out.strength, out.pressure, out.outside);
}

void capture_moisture(const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out)
{
    // The moisture patches as the sensor model draws them.
    auto draw = [&] { return impression_random_unit(state); };
    SensorParameters m;
    const SensorSettings& s = settings.sensor;
    // The settings are percents: with low 30, high 70 and a draw of 0.5 the moisture is 0.5.
    m.moisture = (float(s.moistureLow) + draw() * float(s.moistureHigh - s.moistureLow)) / 100.0f;
    m.moistureSpread = moistureSpreadRange.at(draw());
    // Three draws rounded to 0..999 are packed into one number of at most 999999999, which fits in
    // 32 bits, before hashing.
    const uint32_t k1 = uint32_t(std::lround(draw() * 999.0f)), k2 = uint32_t(std::lround(draw() * 999.0f)),
                   k3 = uint32_t(std::lround(draw() * 999.0f));
    m.patternSeed = pixel_hash(k1 + 1000u * k2 + 1000000u * k3, 0x1F123BB5u);
    moisture_field(settings.frame, m, out.moistureField);
    out.moisture = m.moisture;
    out.moistureSpread = m.moistureSpread;
    out.moistureSeed = m.patternSeed;
}

void capture_render(const SkinCaptureSettings& settings, uint32_t& state, SkinCapture& out)
{
    const cv::Size frame = settings.frame;
    out.render = draw_skin_render(settings.sensor.kind, state);
    // Rendering reads the skin, strength, pressure, outside and moisture fields, so it must run
    // after the other four stages.
    render_skin(out.skin, out.strength, out.pressure, out.outside, out.moistureField, out.render,
                pixel_hash(out.render.seed, 0x0D0E0F10u), out.image);

    // The labels of the frame.
    out.contactRegion.create(frame, CV_8U);
    out.creases.create(frame, CV_8U);
    out.clean.create(frame, CV_8U);
    for (int y = 0; y < frame.height; ++y) {
        const cv::Vec4b* k = out.skin.ptr<cv::Vec4b>(y);
        const float* s = out.strength.ptr<float>(y);
        uchar* region = out.contactRegion.ptr<uchar>(y);
        uchar* crease = out.creases.ptr<uchar>(y);
        uchar* clean = out.clean.ptr<uchar>(y);
        for (int x = 0; x < frame.width; ++x) {
            // A pixel touches only where the contact strength is positive and the skin is present
            // (channel 3).
            const bool touching = s[x] > 0 && k[x][3] > 0;
            region[x] = touching ? 1 : 0;
            crease[x] = k[x][2];
            // Clean is ridge (0) only where touching, off a crease (channel 2 below 128) and dark
            // in the master (channel 0 below 128).
            clean[x] = touching && k[x][2] < 128 && k[x][0] < 128 ? 0 : 255;
        }
    }
}

void capture_skin(const SkinFeatures& skin, const DistortionParameters& distortion, const SkinCaptureSettings& settings,
                  SkinStreams streams, SkinCapture& out)
{
    // The streams arrive by value, so the caller's states are not advanced; each stage draws only
    // from its own state.
    capture_contact(skin, distortion, settings.sensor, streams.contact, out);
    capture_placement(settings, streams.placement, out);
    capture_distortion(skin, distortion, settings, streams.elastic, out);
    capture_moisture(settings, streams.moisture, out);
    capture_render(settings, streams.render, out);
}

} // namespace noise
