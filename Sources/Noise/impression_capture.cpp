#include "impression_capture.h"

#include <limits>

#include "minutia.h"

namespace velkor {

namespace {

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
    const cv::Mat& contact = impression.fingertipRegion;

    impression.loops = points_in_frame(impression.loops, frame);
    impression.deltas = points_in_frame(impression.deltas, frame);
    impression.minutiae = noise::keep_points_inside(
        noise::cut_points_to_frame(impression.minutiae, frame, minutiae::frameMargin), contact);
    field_in_frame(impression.orientation, frame, contact);
    field_in_frame(impression.period, frame, contact);
    if (!impression.clean.empty()) {
        cv::Mat cut;
        noise::cut_to_frame(impression.clean, frame, 255, cut);
        cut.setTo(255, contact == 0);
        impression.clean = cut;
    }
}

} // namespace velkor
