// The capture from the skin, with a sensor (skin_capture.h): five steps, each with
// a stream of its own, after the specified impression (whose distortion they take
// as the impression's geometry):
//   skin contact     (Stream::Contact)        the fingertip's contact on the plate;
//                                              the finger's skin features, drawn once
//                                              per item from Stream::SkinFeatures
//                                              (impression 0), before impression 1's
//   placement        (Stream::Placement)      where the frame lies on the print
//   skin distortion  (Stream::SkinDistortion) the drag and twist of the skin, the
//                                              maps from the frame to the master
//   moisture         (Stream::Moisture)       the moisture and its patches
//   skin render      (Stream::SkinRender)     the sensor's picture, then every label
//                                              carried into the frame
// They hand one impression's working state on through a buffer of the thread's
// own. Each records what it drew (the render also each minutia's visibility, as
// minutiae_visible, 1 or 0 in the minutiae's order).
#include "impression_capture.h"
#include "impression_pipeline.h"
#include "per_thread.h"
#include "skin_capture.h"

namespace noise {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

bool from_skin(const ImpressionSettings& settings) { return settings.sensor.kind != SensorKind::None; }

// The thread's capture in hand and the skin of the item it belongs to.
struct Working {
    bool made = false;
    uint32_t jobSeed = 0;
    int64_t item = 0;
    SkinFeatures skin;
    SkinCapture capture;
};

Working& working() { return per_thread<Working>(); }

SkinCaptureSettings capture_settings(const ImpressionWork& work)
{
    return skin_capture_settings(work.model.settings, work.model.capture_frame());
}

void contact(ImpressionWork& work)
{
    Working& w = working();
    const ImpressionSource& source = work.source;
    if (work.impression == 1 || !w.made || w.jobSeed != source.jobSeed || w.item != source.item) {
        w.skin = source.master ? draw_skin_features(*source.master,
                                                    stream_seed(source.jobSeed, source.item, Stream::SkinFeatures))
                               : SkinFeatures();
        w.made = true;
        w.jobSeed = source.jobSeed;
        w.item = source.item;
    }
    capture_contact(w.skin, work.result.draws.distortion, work.model.settings.sensor, work.stream, w.capture);
    work.result.sensor.kind = work.model.settings.sensor.kind;
    work.result.contact = w.capture.contact;
}

void placement(ImpressionWork& work)
{
    capture_placement(capture_settings(work), work.stream, working().capture);
    work.result.frame = working().capture.frame;
}

void distortion(ImpressionWork& work)
{
    Working& w = working();
    capture_distortion(w.skin, work.result.draws.distortion, capture_settings(work), work.stream, w.capture);
    work.result.elastic = w.capture.elastic;
}

void moisture(ImpressionWork& work)
{
    const SkinCapture& c = working().capture;
    capture_moisture(capture_settings(work), work.stream, working().capture);
    work.result.sensor.moisture = c.moisture;
    work.result.sensor.moistureSpread = c.moistureSpread;
    work.result.sensor.patternSeed = c.moistureSeed;
}

void render(ImpressionWork& work)
{
    Working& w = working();
    capture_render(capture_settings(work), work.stream, w.capture);
    velkor::take_skin_capture(w.capture, work.source, work.result);
}

// The records; a record made keysOnly (no result) writes the keys alone.
void record_contact(const velkor::ImpressionResult& r, DrawnValues& out)
{
    const ContactParameters& c = r.contact;
    out.text("sensor", sensor_name(r.sensor.kind));
    out.number("pressure", c.pressure, 4);
    out.number("pressure_tilt", c.tilt, 4);
    out.number("tilt_angle_deg", c.tiltAngle * degreesPerRadian, 2);
    out.number("pitch", c.pitch, 4);
    out.number("roll", c.roll, 4);
    out.number("tip_depth", c.apexDepth, 4);
    out.number("flare", c.flare, 4);
}

void record_placement(const velkor::ImpressionResult& r, DrawnValues& out)
{
    out.pair("frame", r.frame.frame.width, r.frame.frame.height);
    out.pair("frame_origin", r.frame.origin.x, r.frame.origin.y);
}

void record_distortion(const velkor::ImpressionResult& r, DrawnValues& out)
{
    const ElasticParameters& e = r.elastic;
    out.number("distortion", e.strength, 4);
    out.number("drag_x", e.drag.x, 3);
    out.number("drag_y", e.drag.y, 3);
    out.number("twist_deg", e.twist * degreesPerRadian, 3);
    out.number("contact_x", e.centre.x, 2);
    out.number("contact_y", e.centre.y, 2);
}

void record_moisture(const velkor::ImpressionResult& r, DrawnValues& out)
{
    out.number("moisture", r.sensor.moisture, 4);
    out.number("moisture_spread", r.sensor.moistureSpread, 4);
    out.whole("pattern_seed", r.sensor.patternSeed);
}

void record_render(const velkor::ImpressionResult& r, DrawnValues& out)
{
    const SkinRenderParameters& p = r.render;
    out.number("sensor_background", p.background, 2);
    out.number("sensor_ridge", p.ridge, 2);
    out.number("sensor_shading", p.shading, 2);
    out.number("shading_angle_deg", p.shadingAngle * degreesPerRadian, 2);
    out.number("sensor_blur", p.blur, 3);
    out.number("sensor_noise", p.noise, 3);
    out.number("roughness", p.roughness, 3);
    out.number("mottle", p.mottle, 3);
    out.number("pore_share", p.poreShare, 3);
    out.number("pore_depth", p.poreDepth, 3);
    out.number("residue", p.residue, 2);
    out.number("stripes", p.stripes, 2);
    out.number("halo", p.halo, 2);
    out.number("halo_width", p.haloWidth, 2);
    out.whole("noise_seed", p.seed);
    std::vector<double> visible;
    for (const minutiae::Minutia& m : r.minutiae)
        visible.push_back(m.visible ? 1 : 0);
    if (r.minutiaeCarried)
        out.list("minutiae_visible", visible);
    else
        out.null("minutiae_visible");
}

} // namespace

extern const ImpressionStep skinContactStep = {"skin contact", Stream::Contact, from_skin, contact, record_contact};
extern const ImpressionStep skinPlacementStep = {"placement", Stream::Placement, from_skin, placement,
                                                 record_placement};
extern const ImpressionStep skinDistortionStep = {"skin distortion", Stream::SkinDistortion, from_skin, distortion,
                                                  record_distortion};
extern const ImpressionStep moistureStep = {"moisture", Stream::Moisture, from_skin, moisture, record_moisture};
extern const ImpressionStep skinRenderStep = {"skin render", Stream::SkinRender, from_skin, render, record_render};

} // namespace noise
