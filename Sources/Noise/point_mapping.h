#pragma once
// Points carried through an impression's geometry: the elastic distortion with its
// rotation and translation, exactly as distort() moves the impression's pixels.
//
// distort() pushes every source pixel forward: pixel (row r, column c) of the
// image sits at 1-based square position i = r + rowOff, j = c + colOff, goes to
// R = i + w (C y + S x + hN + tRow - i), Q = j + w (C x - S y + hN + tCol - j) with
// x = j - hN, y = i - hN, and is written at square row trunc(R), column trunc(Q),
// that is image row trunc(R) - rowOff, column trunc(Q) - colOff. A point is carried
// by the same formula, so a point at a pixel lands on the very pixel the image
// moves that pixel to.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "grid.h"
#include "noise.h"

namespace noise {

struct CarriedPoint {
    // Where the point goes, in impression coordinates (x column, y row); the pixel
    // holding it is (floor(x), floor(y)).
    cv::Point2d position;
    // That pixel: for a point at a pixel, the pixel the image moves it to.
    cv::Point pixel;
    // The direction turned by the local rotation of the mapping (radians,
    // counter-clockwise on screen from the +x axis, in [0, 2 pi)).
    double direction = 0;
    // False if the mapping drops the point (it leaves the square's bounds or the
    // image).
    bool inImage = false;
};

// Carries point (x, y) of the undistorted impression (the master's pixel grid) with
// a direction through the distortion p of an image of width x height pixels (the
// impression working size, 275 x 400).
CarriedPoint carry_point(const DistortionParameters& p, double x, double y, double direction,
                         int width = impressionCols, int height = impressionRows);

// The fingertip region after the distortion p: fingerMask (1 inside) moved with the
// same pixel mapping as the image, as an 8-bit 0/1 image of impressionRows x
// impressionCols. Positions that no pixel reaches (the stretched parts leave such
// gaps, which the image shows white) take the value most of their reached
// neighbours have, inside on a tie; with no reached neighbour they are outside.
// The distortion as a continuous map of image positions (x column, y row) with the
// weight's smooth form (the contact ellipse by its formula), as carry_point takes it
// for points between pixels: a pixel (c, r) goes to a position whose floor is
// (about) the pixel distort() moves it to. backward inverts it by chord iterations
// (backwardSteps of Newton's steps with the inverse derivative given, one taken
// near `start`). Made once per impression (it keeps the rotation's cosine and sine).
class SmoothDistortion {
public:
    explicit SmoothDistortion(const DistortionParameters& p, int width = impressionCols, int height = impressionRows);
    cv::Point2d forward(cv::Point2d q) const;
    // The derivative of forward at q (central differences 0.25 px apart).
    cv::Matx22d jacobian(cv::Point2d q) const;
    static constexpr int backwardSteps = 4;
    cv::Point2d backward(cv::Point2d t, cv::Point2d start, const cv::Matx22d& inverse) const;

private:
    DistortionParameters p;
    double C, S;
    int hN = 0, rowOff = 0, colOff = 0;
};

cv::Mat distorted_fingertip_mask(const IntGrid& fingerMask, const DistortionParameters& p);

// The second half of distorted_fingertip_mask, for distort() when it carries the
// fingertip mask along with the image: square holds, for the N x N square of an
// image of width x height pixels (placed as distort() places it), 1 or 0 where a
// pixel inside or outside the fingertip arrived last, -1 where none arrived.
cv::Mat fingertip_region_from_square(const std::vector<int8_t>& square, int width = impressionCols,
                                     int height = impressionRows);

} // namespace noise
