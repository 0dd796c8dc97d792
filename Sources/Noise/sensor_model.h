#pragma once
// The sensor model: an impression as a sensor captures it, in grey levels.
//
// The model starts from the finished impression of the binary steps (dark ridges
// on white after the fingertip outline and the distortion) and its fingertip region
// after the distortion, and renders, in this order, one stage per file:
//   1. the draws (sensor_parameters.cpp): every parameter of the impression from
//      the impression's own stream, in the fixed order of SensorParameters below;
//   2. the pressure (sensor_pressure.cpp): a pressure field varying smoothly over
//      the print, and the contact region it leaves (low pressure lifts the rim of
//      the fingertip off the sensor, most on the side the finger is tilted away);
//   3. the moisture (sensor_moisture.cpp): a moisture field of a few dry and wet
//      patches around the drawn moisture;
//   4. the ridge profile (sensor_ridge_profile.cpp): the ridge darkness, a grey
//      ramp across each ridge whose width follows pressure and moisture, with the
//      ridges broken into fragments where the skin is dry and the valleys filled
//      where it is wet, faded out at the rim of the contact region;
//   5. the sensor's response (sensor_response.cpp): background, ridge level, blur
//      and noise of an optical or a capacitive sensor, on the sensor's frame;
//   6. the frame (sensor_frame.cpp): the part of the impression a sensor of a
//      given size sees, placed by the impression's translation, with the same cut
//      for the region, masks and points.
// render_sensor_impression (sensor_render.cpp) runs stages 1-5 (and 6 for the
// images when a frame is given).
//
// The stages write their results into Mats the caller passes (created or reused,
// in OpenCV's manner), and keep their scratch images per thread: an impression's
// images are large enough that allocating them afresh every time (and the page
// faults that follow) would cost more than the rendering itself.
//
// The settings a job holds are whole numbers (percent), so that they are rows of
// the settings table like every other range:
//   Pressure 'low high', 0..100, default 5 95: 0 a finger that barely touches,
//     50 an ordinary press, 100 a hard press. Low pressure thins the ridges,
//     weakens a capacitive sensor's contrast and shrinks the contact area; high
//     pressure widens the ridges.
//   Moisture 'low high', 0..100, default 15 85: 0 very dry skin, 50 normal, 100
//     very wet. Below 50 the ridges thin, break into fragments and lighten; above
//     50 they widen and the valleys fill until neighbouring ridges merge.
// Every other parameter has a fixed range of its own, listed with SensorParameters.

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sensor_settings.h"

namespace noise {

// Fixed ranges of the parameters that no setting changes. A draw u in [0, 1]
// gives low + u (high - low).
struct ParameterRange {
    float low;
    float high;
    float at(float u) const { return low + u * (high - low); }
};
// Pressure: how far it changes across the print (the difference between the
// print's centre and its rim on the side the finger leans to, on the 0..1 scale).
constexpr ParameterRange pressureTiltRange{0.0f, 0.5f};
// Moisture: how far the patches depart from the drawn moisture (0..1 scale).
constexpr ParameterRange moistureSpreadRange{0.08f, 0.22f};
// Optical sensor (grey levels): a bright background, dark ridges, an uneven
// illumination, a mild blur (Gaussian sigma in pixels) and pixel noise (sigma).
constexpr ParameterRange opticalBackgroundRange{205.0f, 240.0f};
constexpr ParameterRange opticalRidgeRange{15.0f, 60.0f};
constexpr ParameterRange opticalShadingRange{0.0f, 30.0f}; // brightness step across the frame
constexpr ParameterRange opticalBlurRange{0.4f, 0.7f};
constexpr ParameterRange opticalNoiseRange{2.0f, 6.0f};
// Capacitive sensor: a mid-grey background, ridges darker by a contrast that
// falls with the pressure (the full contrast at pressure 1, 40 % of it at 0),
// noise along whole rows and whole columns besides the pixel noise.
constexpr ParameterRange capacitiveBackgroundRange{130.0f, 175.0f};
constexpr ParameterRange capacitiveContrastRange{90.0f, 130.0f};
constexpr ParameterRange capacitiveShadingRange{0.0f, 12.0f};
constexpr ParameterRange capacitiveBlurRange{0.4f, 0.7f};
constexpr ParameterRange capacitiveNoiseRange{3.0f, 7.0f};
constexpr ParameterRange capacitiveLineNoiseRange{1.0f, 5.0f}; // sigma of the row and column offsets

// What one impression drew, in the order of the draws (sixteen draws of the
// impression stream, whatever the sensor):
//    1 pressure        the mean pressure, within the Pressure setting (0..1 scale)
//    2 tiltAngle       the direction the finger leans to (radians, 0..2 pi)
//    3 tilt            pressureTiltRange
//    4 moisture        the mean moisture, within the Moisture setting (0..1 scale)
//    5 moistureSpread  moistureSpreadRange
//  6-8 patternSeed     the seed of the moisture patches and the dry fragments
//    9 background      the sensor's background range
//   10 ridge           optical: the ridge level; capacitive: the ridge contrast
//   11 shading         the sensor's shading range
//   12 shadingAngle    the direction of the shading (radians, 0..2 pi)
//   13 blur            the sensor's blur range
//   14 noise           the sensor's pixel noise range
//   15 lineNoise       capacitive: capacitiveLineNoiseRange; optical: drawn, unused
//   16 noiseSeed       (one draw, mixed with the pattern seed) the pixel noise
// A seed from draws: the draws' indices k = round(u 999), k1 + 1000 k2 + 10^6 k3,
// mixed by a 32-bit hash; the noise seed mixes its draw into the pattern seed.
struct SensorParameters {
    SensorKind kind = SensorKind::None;
    float pressure = 0.5f;
    float tiltAngle = 0;
    float tilt = 0;
    float moisture = 0.5f;
    float moistureSpread = 0;
    uint32_t patternSeed = 0;
    float background = 0;
    float ridge = 0;
    float shading = 0;
    float shadingAngle = 0;
    float blur = 0;
    float noise = 0;
    float lineNoise = 0;
    uint32_t noiseSeed = 0;
};
constexpr int sensorDrawCount = 16;

// Draws the parameters of one impression from its stream (impression_random_unit
// on state), always sixteen draws.
SensorParameters draw_sensor_parameters(const SensorSettings& settings, uint32_t& state);

// The default frame of a sensor (width x height at 500 ppi). Optical: 275 x 400,
// the impression's own size (no cut). Capacitive: 256 x 364, the frame of the
// solid-state area sensors of the 2000s (13.0 x 18.5 mm), which see the central
// part of the fingertip; none: 275 x 400.
cv::Size default_sensor_frame(SensorKind kind);

// ---- Stage 2: pressure ---------------------------------------------------------

// The pressure at every pixel (CV_32F, 0..1): the drawn pressure, plus the tilt
// times the signed distance from the fingertip's centre along tiltAngle over the
// fingertip's half extent in that direction, clamped to 0..1.
void pressure_field(const cv::Mat& fingertipRegion, const SensorParameters& p, cv::Mat& field);

// How far (pixels) the contact region's rim lies inside the fingertip's outline at
// pressure q: contactShrinkAtZero (1 - q)^2. A light touch (0.2) loses 26 px of
// rim, an ordinary press (0.5) 10 px, a hard one (1) none.
constexpr float contactShrinkAtZero = 60.0f;
// Over how many pixels the ridges fade in at the contact rim.
constexpr float contactFade = 5.0f;
float contact_shrink(float pressure);

// The contact strength (CV_32F, 0..1): 0 outside the fingertip and within
// contact_shrink of its outline, rising to 1 over contactFade pixels. The contact
// region is where it is above 0.
void contact_strength(const cv::Mat& fingertipRegion, const cv::Mat& pressure, cv::Mat& strength);

// ---- Stage 3: moisture ---------------------------------------------------------

// The moisture at every pixel (CV_32F, 0..1): the drawn moisture plus spread
// times a smooth pattern in -1..1 (patches about 60 px across, from patternSeed),
// clamped to 0..1.
void moisture_field(cv::Size size, const SensorParameters& p, cv::Mat& field);

// ---- Stage 4: ridge profile ----------------------------------------------------

// The ridge darkness (CV_32F, 0 valley or background .. 1 full ridge) of an
// impression (8-bit or float, ridges dark) with the pressure, moisture and contact
// fields of the same size. See sensor_ridge_profile.cpp for the profile.
void ridge_darkness(const cv::Mat& impression, const cv::Mat& pressure, const cv::Mat& moisture,
                    const cv::Mat& contact, uint32_t patternSeed, cv::Mat& darkness);

// The level where a ridge's edge lies at pressure q and moisture m, relative to the
// mean smoothed ridge fraction of the print (1 at 0.5 and 0.5): lower levels widen
// the ridges. 1 - (q - 0.5) - 1.2 (m - 0.5), kept within 0.3..2.2.
float ridge_edge_level(float pressure, float moisture);

// ---- Stage 5: the sensor's response ----------------------------------------------

// The grey image (8-bit) of a ridge darkness on the sensor's frame. darkness and
// pressure are of the frame's size (zero darkness outside the print).
void sensor_response(const cv::Mat& darkness, const cv::Mat& pressure, const SensorParameters& p, cv::Mat& image);

// ---- Stage 6: frame -----------------------------------------------------------

// Where a frame of frameSize lies on an image of imageSize: the frame's centre
// is the image's centre moved against the impression's translation (columnShift,
// rowShift in pixels), rounded to whole pixels, so the sensor sees the part of the
// finger the translation brings to it. A frame smaller than the image in one
// direction cuts it there, kept within the image; a larger one holds the whole image
// in that direction, shifted the other way by the translation and kept within the
// frame.
struct FramePlacement {
    cv::Size frame;
    cv::Size image;
    // Frame position = image position - origin (the origin may be negative where
    // the frame is larger than the image).
    cv::Point origin;

    // The image's part inside the frame, in image and in frame coordinates.
    cv::Rect image_part() const;
    cv::Rect frame_part() const;
    // A point of the image in frame coordinates; false when it falls outside the
    // image or the frame, or closer than margin to the frame's edge.
    bool place(int& x, int& y, int margin = 0) const;
};
FramePlacement place_frame(cv::Size image, cv::Size frame, float columnShift, float rowShift);

// The image cut to (or placed within) the frame, into `cut` (not the image
// itself); the frame outside the image takes `fill`.
void cut_to_frame(const cv::Mat& image, const FramePlacement& frame, double fill, cv::Mat& cut);

// Points (any type with int members x and y, for example minutiae) moved into the
// frame; those outside it are dropped, and so are those closer than margin to the
// frame's edge. Directions do not change. For minutiae pass minutiae::frameMargin:
// the frame cuts the ridges at its edge, so a fork just inside may lose a branch
// and a ridge ending there is an artefact of the cut.
template <class Point>
std::vector<Point> cut_points_to_frame(const std::vector<Point>& points, const FramePlacement& frame, int margin = 0)
{
    std::vector<Point> kept;
    for (Point p : points)
        if (frame.place(p.x, p.y, margin))
            kept.push_back(p);
    return kept;
}

// Points kept where region (8-bit, nonzero inside) holds them.
template <class Point>
std::vector<Point> keep_points_inside(const std::vector<Point>& points, const cv::Mat& region)
{
    std::vector<Point> kept;
    for (const Point& p : points)
        if (p.x >= 0 && p.y >= 0 && p.x < region.cols && p.y < region.rows && region.at<uchar>(p.y, p.x))
            kept.push_back(p);
    return kept;
}

// ---- All stages -----------------------------------------------------------------

struct SensorImpression {
    cv::Mat image;         // 8-bit grey, the frame's size
    cv::Mat contactRegion; // 8-bit, 1 inside the contact region, 0 outside; the frame's size
    SensorParameters parameters;
    FramePlacement frame;
};

// Renders one impression: impression (275 x 400 or any size, 8-bit or CV_32F, ridges
// 0 and valleys 255), fingertipRegion (8-bit, 1 inside) of the same size, the
// impression's stream (sixteen draws), and the frame (an empty size: the image's
// own) with the impression's translation. The kind must not be None. The images
// are written into out's (reused when they have the size already: a worker that
// keeps one SensorImpression allocates nothing per impression).
void render_sensor_impression(const cv::Mat& impression, const cv::Mat& fingertipRegion,
                              const SensorSettings& settings, uint32_t& state, SensorImpression& out,
                              cv::Size frame = {}, float columnShift = 0, float rowShift = 0);
// The same, returning a new SensorImpression.
SensorImpression render_sensor_impression(const cv::Mat& impression, const cv::Mat& fingertipRegion,
                                          const SensorSettings& settings, uint32_t& state, cv::Size frame = {},
                                          float columnShift = 0, float rowShift = 0);

// ---- The per-pixel noise ------------------------------------------------------

// A counter-based 32-bit hash: value i of the stream of `seed`. Every per-pixel
// random value of the model is one of these, so the pixels need no order.
inline uint32_t pixel_hash(uint32_t seed, uint32_t i)
{
    uint32_t h = seed ^ (i * 0x9E3779B1u);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// A smooth random pattern (CV_32F, -1..1 before smoothing) of `size`: uniform
// values (hashes 0, 1, ... of seed, row by row) on a grid of cells `cell` pixels
// apart, interpolated bicubically (or by the OpenCV interpolation given); cells of
// 8 px and more that are a multiple of 4 are interpolated so to a grid of 4 px
// cells and then linearly to the pixels.
// The result is a view into `storage`, which the caller keeps (and may reuse for
// the next pattern of the same kind).
cv::Mat smooth_pattern(cv::Size size, int cell, uint32_t seed, cv::Mat& storage,
                       int interpolation = 2 /* cv::INTER_CUBIC */);

} // namespace noise
