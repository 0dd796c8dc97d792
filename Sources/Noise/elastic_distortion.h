#pragma once
// The skin's own distortion of one impression: a smooth, non-rigid displacement of
// the print on the sensor, after the impression's rotation, translation and fixed
// elastic band (distort(), point_mapping.h) and before the frame.
//
// A finger pressed on a plate sticks where it first touches (the contact centre)
// and is dragged and twisted around it as it is pressed and moved: the skin far
// from the centre moves most. A skin point q (pixels of the distorted impression,
// x column, y row) goes to F(q) = q + d(q) with
//   d(q) = g(r) (drag + twist perp(q - c) / (reach max(1, r)) + wave(q)),
//   r = |q - c| / reach,  g(r) = r^2 / (1 + r^2 / 4)  (0 at the centre, below 4)
// where c is the contact centre, drag a vector (pixels), twist an angle (radians:
// the skin at reach turns by g(1) twist), perp(v) = (-v.y, v.x), and wave a sum of
// three plane waves of wavelength 180..360 px with amplitudes (pixels) per axis,
// the uneven give of the skin. With the ranges below |grad d| stays well under 1,
// so F is one-to-one.
//
// Images follow the backward map B = F^-1, found on a grid of nodes mapGrid pixels
// apart by chord iterations (Newton's steps q <- q - J^-1 (F(q) - p) with F's
// derivative J taken once at the start, backwardIterations of them, starting from
// the neighbouring node's answer) and interpolated between the nodes by Catmull-Rom
// splines; its error against the exact inverse stays below 0.05 px over the frame
// at full strength, and below 0.1 px when the maps reach back through the
// impression's distortion too (tests/test_skin_capture.cpp measures both), a tenth
// of what nearest-pixel sampling moves anyway. Points follow F itself, exactly.
//
// Draws (impression_random_unit on the stage's own stream, in this order): the
// strength within the setting, the drag's direction (0..2 pi), the drag's share of
// the strength (0.4..1), the twist's sign, the twist's share (0..1), and for each of
// the three waves its direction, wavelength, phase and the amplitudes of its two
// axes (-1..1): 3 + 2 + 3 x 5 = 20 draws.

#include <cstdint>
#include <opencv2/core.hpp>

#include "noise.h"

namespace noise {

// The distortion's setting: the strength of each impression is drawn from
// low..high (percent). 100 % drags the skin at reach by elasticDragAtFull pixels
// and twists it by elasticTwistAtFull radians.
constexpr float elasticReach = 150.0f;
constexpr float elasticDragAtFull = 30.0f;
constexpr float elasticTwistAtFull = 0.12f;
constexpr float elasticWaveAtFull = 7.0f;
constexpr int elasticDrawCount = 20;

struct ElasticParameters {
    float strength = 0;     // 0..1, the drawn strength
    cv::Point2f centre;     // the contact centre c (impression pixels)
    cv::Point2f drag;       // pixels at reach
    float twist = 0;        // radians at reach
    struct Wave {
        cv::Point2f k;      // the wave vector (radians per pixel)
        float phase = 0;
        cv::Point2f amplitude; // pixels at reach, x and y
    } waves[3];

    // The displacement d(q) and the forward map F(q) = q + d(q).
    cv::Point2d displacement(cv::Point2d q) const;
    cv::Point2d forward(cv::Point2d q) const { return q + displacement(q); }
    // The derivative of F at q, [[dFx/dx, dFx/dy], [dFy/dx, dFy/dy]] (central
    // differences 0.25 px apart).
    cv::Matx22d jacobian(cv::Point2d q) const;
    // B(p) by chord iterations from `start` with the inverse derivative `inverse`
    // (by default F's at the start).
    cv::Point2d backward(cv::Point2d p, cv::Point2d start, const cv::Matx22d& inverse) const;
    cv::Point2d backward(cv::Point2d p) const { return backward(p, p, jacobian(p).inv()); }
    bool identity() const { return strength <= 0; }
};

// Draws one impression's distortion (elasticDrawCount draws of state) with the
// strength setting low..high (percent) around the contact centre.
ElasticParameters draw_elastic(int low, int high, cv::Point2f centre, uint32_t& state);

// The backward maps of a frame of frameSize for cv::remap with nearest
// neighbours (mapX the source column, mapY the source row, CV_32F). Positions are
// taken as points inside pixels (pixel k holds the positions k .. k + 1, as the
// points the geometry carries: a minutia at position t lies on pixel floor(t)), so
// frame pixel (x, y) shows the impression's pixel round(F^-1((x, y) + origin + 0.5)
// - 0.5). With `before` (the impression's distortion, distort(), of an image of
// `image`'s size) the maps reach back further, to the undistorted image:
// round(D^-1(F^-1((x, y) + origin + 0.5) - 0.5)) with D^-1 SmoothDistortion's, so
// one remap takes the master straight into the frame.
constexpr int mapGrid = 8;
constexpr int backwardIterations = 3;
void backward_maps(const ElasticParameters& e, cv::Size frameSize, cv::Point origin, cv::Mat& mapX, cv::Mat& mapY,
                   const DistortionParameters* before = nullptr, cv::Size image = {});

// A point of the impression carried into the frame: F(q) - origin + 0.5, so that,
// as for carry_point, the floor of the position is the frame pixel that shows the
// point (the backward maps round: the pixel is round(F(q) - origin)), and a
// direction (radians counter-clockwise on screen from +x) turned by F's local
// linear part.
struct ElasticPoint {
    cv::Point2d position;
    double direction = 0;
};
ElasticPoint carry_elastic(const ElasticParameters& e, cv::Point origin, cv::Point2d q, double direction = 0);

// The orientation field (radians in [0, pi)) and period map (pixels) of the
// impression (CV_32F, NaN where there is none) taken into the frame through the
// maps: each frame pixel takes the value at its source's nearest pixel, the
// direction turned and the period stretched by F's local linear part there (from
// the maps' differences, J_F = J_B^-1); NaN where the source lies outside.
void warp_fields(const cv::Mat& orientation, const cv::Mat& period, const cv::Mat& mapX, const cv::Mat& mapY,
                 cv::Mat& orientationOut, cv::Mat& periodOut);

} // namespace noise
