#pragma once
// Whitening by a test of the grids, the last sweep of several steps: the clip to
// the fingertip, the restored white after the smoothing and after the master's
// noise blobs. The fast form walks each row with typed pointers, without a branch
// per pixel; the reference sets each pixel with Noise::whiten. Both give the same
// image (tests/test_noise.cpp).

#include <opencv2/core.hpp>

#include "grid.h"

namespace noise {

enum class WhiteWhere {
    OutsideFingertipOrWhite, // mask != 1 or grid != 0 (the clip to the fingertip)
    GridNotZero,             // grid != 0 (the binarised master's white)
    Grid255,                 // grid == 255 (the master's white background)
};

// Sets the pixels of an 8-bit or float image (one channel) to 255 where the rule
// holds; mask is used by OutsideFingertipOrWhite only. Images of other types go to
// the reference form.
void whiten_where(cv::Mat& image, WhiteWhere rule, const IntGrid& grid, const IntGrid* mask = nullptr);
void whiten_where_reference(cv::Mat& image, WhiteWhere rule, const IntGrid& grid, const IntGrid* mask = nullptr);

} // namespace noise
