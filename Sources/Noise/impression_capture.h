#pragma once
// An impression as the sensor captured it: the sensor stage's image and contact
// region taken into the impression's result, and its labels, carried in the
// impression's own pixels, cut the same way.

#include "impression_result.h"
#include "impression_pipeline.h"
#include "sensor_model.h"
#include "skin_capture.h"

namespace velkor {

// Takes `captured` (Noise::capture_impression's result) into `impression`, whose
// labels were carried with the fingertip region before the frame: the image and
// the region become the captured ones (copied); loops and deltas move into the
// frame (those outside it are dropped); the minutiae move into the frame and keep
// minutiae::frameMargin from its edge (a ridge cut by the edge ends there), and
// only those inside the contact region are kept; the fields are cut to the frame
// and are NaN outside the contact region, the clean target is cut and white
// outside it.
void take_capture(const noise::SensorImpression& captured, ImpressionResult& impression);

// Takes an impression captured from the skin into `impression` (whose draws hold
// the impression's geometry): the image, the contact region, and every label of
// the source carried through the geometry and the skin distortion into the frame:
// points and minutiae by the forward maps (carry_point, then the skin
// distortion's; minutiae inside the frame by minutiae::frameMargin kept, flagged
// visible where the capture shows them), fields through the backward maps from
// the frame to the master (NaN outside the contact region), the clean target of
// the capture when the source asks for it.
void take_skin_capture(const noise::SkinCapture& capture, const noise::ImpressionSource& source,
                       ImpressionResult& impression);

// The labels of the master (or input image) an impression captured from the skin
// starts from; null or empty where there are none.
struct SourceLabels {
    const std::vector<minutiae::Minutia>* minutiae = nullptr;
    const std::vector<cv::Point2d>* loops = nullptr;
    const std::vector<cv::Point2d>* deltas = nullptr;
    cv::Mat orientation, period; // the master's fields
    bool clean = false;
};

// Takes an impression captured from the skin into `impression` (whose draws hold
// the impression's geometry): the image, the contact region, and every label
// carried from the source through the geometry and the skin distortion into the
// frame: points and minutiae by the forward maps (minutiae inside the frame by
// minutiae::frameMargin kept, flagged visible where the capture shows them),
// fields through the backward maps from the frame to the master (NaN outside the
// contact region), the clean target of the capture.
void take_skin_capture(const noise::SkinCapture& capture, const SourceLabels& source, ImpressionResult& impression);

} // namespace velkor
