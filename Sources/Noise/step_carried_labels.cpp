// The master's labels carried through exactly the impression's geometry (the
// distortion the specified impression drew): its loops and deltas (points the
// mapping drops are left out), its minutiae (kept inside the fingertip region),
// its fields (NaN outside the region) and its clean target (the master moved as
// the impression's pixels were, white outside the region). Draws nothing.
#include "carried_fields.h"
#include "impression_minutiae.h"
#include "impression_pipeline.h"
#include "point_mapping.h"

namespace noise {

namespace {

// With a sensor the skin's steps carry the labels into the frame themselves.
bool without_sensor(const ImpressionSettings& settings) { return settings.sensor.kind == SensorKind::None; }

std::vector<cv::Point2d> carry_points(const DistortionParameters& p, const std::vector<cv::Point2d>& points)
{
    std::vector<cv::Point2d> carried;
    for (const cv::Point2d& point : points) {
        const CarriedPoint moved = carry_point(p, point.x, point.y, 0);
        if (moved.inImage)
            carried.push_back(moved.position);
    }
    return carried;
}

void carry_labels(ImpressionWork& work)
{
    const ImpressionSource& source = work.source;
    velkor::ImpressionResult& r = work.result;
    const DistortionParameters& p = r.draws.distortion;
    if (source.loops)
        r.loops = carry_points(p, *source.loops);
    if (source.deltas)
        r.deltas = carry_points(p, *source.deltas);
    if (source.minutiae) {
        r.minutiae = minutiae::carry_minutiae(*source.minutiae, p, r.fingertipRegion);
        r.minutiaeCarried = true;
    }
    if (source.orientation && source.period)
        carry_fields(*source.orientation, *source.period, p, r.fingertipRegion, r.orientation, r.period);
    if (source.clean && source.master) {
        // White outside the fingertip, as the impression is.
        r.clean = carry_image(*source.master, p);
        r.clean.setTo(255, r.fingertipRegion == 0);
    }
}

} // namespace

extern const ImpressionStep carriedLabelsStep = {"carried labels", Stream::None, without_sensor, carry_labels, nullptr};

} // namespace noise
