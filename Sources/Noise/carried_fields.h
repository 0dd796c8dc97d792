#pragma once
// Dense labels carried through an impression's geometry: another image of the
// undistorted impression's size moved exactly as distort() moved the impression's
// pixels, and the orientation field and ridge-period map moved with the pixels,
// the direction turned and the period stretched by the mapping's local linear
// part.

#include <opencv2/core.hpp>

#include "noise.h"

namespace noise {

// image (8-bit, 275 x 400) carried through p as distort() carries the impression:
// every pixel in scan order to the pixel the mapping sends it to, the last write
// winning; positions no pixel reaches hold `empty`.
cv::Mat carry_image(const cv::Mat& image, const DistortionParameters& p, uchar empty = 255);

// The ridge orientation field (radians in [0, pi), counter-clockwise on screen from
// the +x axis) and the ridge-period map (pixels) of the undistorted image, 32-bit
// float 275 x 400 (NaN where there is none), carried through p. Each value moves
// with its pixel; the direction is turned by the mapping's local linear part J
// there, and the period becomes p / |J^-T n| with n the ridge's unit normal (the
// spacing of the ridges after the mapping). Positions no pixel reaches take the
// values of a reached neighbour; everything outside `region` (8-bit, nonzero
// inside) is NaN.
void carry_fields(const cv::Mat& orientation, const cv::Mat& period, const DistortionParameters& p,
                  const cv::Mat& region, cv::Mat& orientationOut, cv::Mat& periodOut);

} // namespace noise
