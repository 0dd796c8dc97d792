#pragma once
// Where a fingertip pressed on a plate touches it, and where the sensor's frame
// lies on the finger.
//
// The contact region of one impression is the print of a fingertip: a cap round
// the tip (half an ellipse of half-width W and height Hc around the finger's axis)
// continued by two nearly straight sides down the finger, which leaves the frame
// at its bottom unless the touch is light, when the contact ends Lc below the tip,
// fading out over contactBottomFade pixels (the pressure falls towards the first
// joint), its end rounded: the sides end contactBottomRounding pixels higher than
// the axis (the end's depth falls with (u / W)^2), its rim swinging four times as
// far as the sides'. In the finger's own axes (u across, to the right of the axis looking
// down it; v along it from the tip):
//   W = 88 + 38 q  (q the mean pressure 0..1),  Hc = W (0.85 + 0.5 pitch),
//   Lc = 230 + 330 q (0.6 + 0.4 pitch),
//   half-widths left and right W (1 -+ 0.2 roll), and below the cap the sides
//   widen by flare per cap height;
// the signed distance to the outline is the first-order one, -f / |grad f| of the
// cap's ellipse equation f = e - 1 above v = Hc and the distance to the nearer side
// below it. The rim is ragged: a smooth pattern of cells of 32 px moves it by up to
// contactRimSwing pixels and one of 4 px by up to contactRimGrain, and the ridges
// fade in over contactFade pixels inside it.
// The finger lies on the plate with its tip at the master's printed top, apexDepth
// (0..45 px) below it (how far round the tip the skin touches) and roll 12 px to
// the side of the master's middle column; the caller carries that point and the
// master's downward direction through the impression's geometry (apex, axis).
// The local pressure is q + tilt (the offset from the contact centre along the
// tilt's direction, over W), clamped to 0..1; the contact centre, where the skin
// first sticks, lies Hc below the tip on the axis.
//
// Draws (impression_random_unit on the stage's own stream, in this order): the
// mean pressure within the Pressure setting, the tilt (0..0.4), the tilt's
// direction (0..2 pi), the pitch (0..1), the tip's depth (0..1), the roll (-1..1),
// the flare (-0.1..0.15), and three draws for the seed of the rim's patterns.
//
// The placement of the frame on the finger draws from a stream of its own (two
// draws, see place_contact_in_frame).

#include <cstdint>
#include <opencv2/core.hpp>

#include "sensor_model.h"

namespace noise {

constexpr float contactBottomFade = 40.0f;
constexpr float contactBottomRounding = 60.0f;
constexpr float contactRimSwing = 5.0f;
constexpr float contactRimGrain = 1.5f;
constexpr float contactFadeWidth = 5.0f;
constexpr int contactDrawCount = 10;
// The outline's distances are worked out on nodes this many pixels apart and
// interpolated linearly between them (contact_fields).
constexpr int contactNodeStep = 4;
constexpr int placementDrawCount = 2;

struct ContactParameters {
    // Drawn.
    float pressure = 0.5f;
    float tilt = 0;
    float tiltAngle = 0;
    float pitch = 0.5f;
    float apexDepth = 0;
    float roll = 0;
    float flare = 0;
    uint32_t rimSeed = 0;
    // The shape (pixels).
    float halfWidth = 0, capHeight = 0, length = 0;
    // In the impression's pixels, set by set_axis: the tip, the unit vector down
    // the finger and the contact centre.
    cv::Point2f apex;
    cv::Point2f axis{0, 1};
    cv::Point2f centre;

    // The tip's place in the master's pixels, given the master's printed area.
    cv::Point2f apex_in_master(cv::Rect printed) const;
    // Places the shape: the tip and the downward axis in the impression's pixels.
    void set_axis(cv::Point2f tip, cv::Point2f down);
    // The signed distance (pixels, positive inside) of impression point p to the
    // outline before its rim patterns, and how far it lies inside the bottom end.
    float signed_distance(cv::Point2f p) const;
    float bottom_depth(cv::Point2f p) const;
};

ContactParameters draw_contact(const SensorSettings& settings, uint32_t& state);

// The contact strength (0..1: 0 no contact, 1 full), the local pressure (0..1)
// and the distance outside the outline (pixels, 0 inside, up to 64) of every pixel
// of a frame of frameSize whose pixel (x, y) lies at impression position (x, y) +
// origin; each CV_32F of the frame's size.
void contact_fields(const ContactParameters& c, cv::Size frameSize, cv::Point origin, cv::Mat& strength,
                    cv::Mat& pressure, cv::Mat& outside);

// The frame's origin (impression position of its pixel (0, 0)): with placement P
// (0..100) and the two draws u, v of the placement stream, the contact centre lies
// (2 u - 1) 0.35 P / 100 of the frame's width right of its middle, and the tip at
// (0.1 + (2 v - 1) 0.25 P / 100) of the frame's height from its top (above the top
// when negative); rounded to whole pixels.
cv::Point place_contact_in_frame(const ContactParameters& c, cv::Size frameSize, int placement, uint32_t& state);

} // namespace noise
