#pragma once
// An impression as the sensor captured it: the sensor stage's image and contact
// region taken into the impression's result, and its labels, carried in the
// impression's own pixels, cut the same way.

#include "impression_result.h"
#include "sensor_model.h"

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

} // namespace velkor
