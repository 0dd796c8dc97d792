#pragma once
// The minutiae of one impression: the master's minutiae carried through the
// impression's distortion (position to the pixel the image moves theirs to,
// direction turned with the local rotation), kept where they land inside the
// impression's fingertip region.

#include <opencv2/core.hpp>
#include <vector>

#include "minutia.h"
#include "point_mapping.h"

namespace minutiae {

// fingertipRegion: the impression's fingertip region after the distortion (8-bit,
// nonzero inside), as distorted_fingertip_mask gives it.
std::vector<Minutia> carry_minutiae(const std::vector<Minutia>& master, const noise::DistortionParameters& distortion,
                                    const cv::Mat& fingertipRegion);

} // namespace minutiae
