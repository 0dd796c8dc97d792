/*
 * Moves an impression's image, contact region and labels into the pixels of a sensor frame, in one
 * of two ways. take_capture starts from labels already in impression pixels, shifts them by the
 * frame origin and drops those outside the frame; fields become NaN and the clean target white
 * outside it. take_skin_capture starts from the master's labels in the source and carries each
 * point through carry_point and then the capture's own elastic carry, with a margin test. Its
 * fields are warped through the capture's backward maps. Both clone the image and region so that
 * the result shares no buffer with the capture.
 */
#include "impression_capture.h"

#include <cmath>
#include <limits>

#include "minutia.h"
#include "point_mapping.h"

namespace velkor {

namespace {

// A point is kept when origin-shifted it lies in [0, width) by [0, height); with origin (10, 20),
// point (15, 25) becomes (5, 5) and is kept, while (5, 25) becomes (-5, 5) and is dropped.
std::vector<cv::Point2d> points_in_frame(const std::vector<cv::Point2d>& points, const noise::FramePlacement& frame)
{
    std::vector<cv::Point2d> kept;
    const cv::Rect2d inside(0, 0, frame.frame.width, frame.frame.height);
    for (const cv::Point2d& p : points) {
        const cv::Point2d moved(p.x - frame.origin.x, p.y - frame.origin.y);
        if (inside.contains(moved))
            kept.push_back(moved);
    }
    return kept;
}

// A field of the impression cut to the frame: NaN outside the impression and
// outside the contact region.
void field_in_frame(cv::Mat& field, const noise::FramePlacement& frame, const cv::Mat& contact)
{
    if (field.empty())
        return;
    cv::Mat cut;
    noise::cut_to_frame(field, frame, std::numeric_limits<double>::quiet_NaN(), cut);
    // The frame cut leaves NaN where the frame lies beyond the impression; this line adds NaN
    // where the sensor had no contact.
    cut.setTo(std::numeric_limits<float>::quiet_NaN(), contact == 0);
    field = cut;
}

} // namespace

void take_capture(const noise::SensorImpression& captured, ImpressionResult& impression)
{
    const noise::FramePlacement& frame = captured.frame;
    impression.captured = true;
    impression.sensor = captured.parameters;
    impression.frame = frame;
    impression.image = captured.image.clone();
    impression.fingertipRegion = captured.contactRegion.clone();
    // This refers to the region just copied, so every cut below masks with the captured contact
    // region.
    const cv::Mat& contact = impression.fingertipRegion;

    impression.loops = points_in_frame(impression.loops, frame);
    impression.deltas = points_in_frame(impression.deltas, frame);
    // The cut keeps minutiae::frameMargin from the frame's edge first, and only then are minutiae
    // outside the contact region dropped.
    impression.minutiae = noise::keep_points_inside(
        noise::cut_points_to_frame(impression.minutiae, frame, minutiae::frameMargin), contact);
    field_in_frame(impression.orientation, frame, contact);
    field_in_frame(impression.period, frame, contact);
    if (!impression.clean.empty()) {
        cv::Mat cut;
        // The clean target is white (255) beyond the impression and outside contact, matching its
        // white background.
        noise::cut_to_frame(impression.clean, frame, 255, cut);
        cut.setTo(255, contact == 0);
        impression.clean = cut;
    }
}

namespace {

// A point of the source carried through the geometry and the skin distortion into
// the frame; false when the geometry drops it or it leaves the frame by margin.
bool carry_into_frame(const noise::SkinCapture& capture, const noise::DistortionParameters& distortion, double x,
                      double y, double direction, int margin, cv::Point2d& position, double& turned)
{
    const noise::CarriedPoint moved = noise::carry_point(distortion, x, y, direction);
    // A point the geometry drops never reaches the skin carry.
    if (!moved.inImage)
        return false;
    const noise::ElasticPoint framed = capture.carry(moved.position, moved.direction);
    const cv::Size frame = capture.frame.frame;
    // With margin m and a frame 275 wide, x must lie in [m, 275 - m); a margin of 0 keeps exactly
    // the points inside the frame.
    if (framed.position.x < margin || framed.position.y < margin || framed.position.x >= frame.width - margin ||
        framed.position.y >= frame.height - margin)
        return false;
    position = framed.position;
    turned = framed.direction;
    return true;
}

std::vector<cv::Point2d> points_into_frame(const noise::SkinCapture& capture, const noise::DistortionParameters& d,
                                           const std::vector<cv::Point2d>* points)
{
    std::vector<cv::Point2d> kept;
    if (!points)
        return kept;
    for (const cv::Point2d& p : *points) {
        cv::Point2d position;
        double turned = 0;
        // Loops and deltas have no direction, so 0 goes in, no margin applies and the turned value
        // is discarded.
        if (carry_into_frame(capture, d, p.x, p.y, 0, 0, position, turned))
            kept.push_back(position);
    }
    return kept;
}

} // namespace

void take_skin_capture(const noise::SkinCapture& capture, const noise::ImpressionSource& source,
                       ImpressionResult& impression)
{
    const noise::DistortionParameters& distortion = impression.draws.distortion;
    impression.captured = true;
    impression.skin = true;
    impression.frame = capture.frame;
    impression.contact = capture.contact;
    impression.elastic = capture.elastic;
    impression.render = capture.render;
    // The sensor's values the library's capture reports, from the skin's draws.
    noise::SensorParameters& s = impression.sensor;
    // The reset keeps any sensor field not set below at its default instead of a stale value.
    s = noise::SensorParameters();
    s.kind = capture.render.kind;
    s.pressure = capture.contact.pressure;
    s.tilt = capture.contact.tilt;
    s.tiltAngle = capture.contact.tiltAngle;
    s.moisture = capture.moisture;
    s.moistureSpread = capture.moistureSpread;
    s.patternSeed = capture.moistureSeed;
    s.background = capture.render.background;
    s.ridge = capture.render.ridge;
    s.shading = capture.render.shading;
    s.shadingAngle = capture.render.shadingAngle;
    s.blur = capture.render.blur;
    s.noise = capture.render.noise;
    s.lineNoise = capture.render.stripes;
    s.noiseSeed = capture.render.seed;

    impression.image = capture.image.clone();
    impression.fingertipRegion = capture.contactRegion.clone();
    impression.loops = points_into_frame(capture, distortion, source.loops);
    impression.deltas = points_into_frame(capture, distortion, source.deltas);
    // Minutiae are cleared even without source minutiae, but minutiaeCarried is set only when the
    // source has them.
    impression.minutiae.clear();
    if (source.minutiae) {
        for (const minutiae::Minutia& m : *source.minutiae) {
            cv::Point2d position;
            double turned = 0;
            if (!carry_into_frame(capture, distortion, m.x, m.y, m.direction, minutiae::frameMargin, position, turned))
                continue;
            // The frame's pixel that shows the master's pixel (carry_elastic).
            minutiae::Minutia moved = m;
            // Flooring picks the pixel that contains the carried position; 12.7 gives 12. The
            // margin test keeps positions non-negative.
            moved.x = int(std::floor(position.x));
            moved.y = int(std::floor(position.y));
            moved.direction = turned;
            // Minutiae outside the contact region stay in the list, flagged not visible.
            moved.visible = capture.shows({moved.x, moved.y});
            impression.minutiae.push_back(moved);
        }
        impression.minutiaeCarried = true;
    }
    // Releasing first leaves the fields empty unless the source has both.
    impression.orientation.release();
    impression.period.release();
    if (source.orientation && source.period) {
        noise::warp_fields(*source.orientation, *source.period, capture.mapX, capture.mapY, impression.orientation,
                           impression.period);
        impression.orientation.setTo(std::numeric_limits<float>::quiet_NaN(), capture.contactRegion == 0);
        impression.period.setTo(std::numeric_limits<float>::quiet_NaN(), capture.contactRegion == 0);
    }
    // A source that does not ask for the clean target leaves it empty.
    impression.clean.release();
    if (source.clean)
        impression.clean = capture.clean.clone();
}

} // namespace velkor
