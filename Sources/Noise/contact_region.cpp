// The contact region of a fingertip on the plate and the frame's place on it (see
// contact_region.h).
#include "contact_region.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "per_thread.h"
#include "random_source.h"

namespace noise {

namespace {
constexpr float twoPi = 6.28318530718f;
// The distance outside the outline is capped here, so far-away pixels all read 64.
constexpr float outsideLimit = 64.0f;

// The thread's buffers of the contact's fields.
struct ContactBuffers {
    // The thread's buffers are reused by every call on that thread: the two rim patterns' storage,
    // the node grids, and the node grids resized to pixel spacing.
    cv::Mat swing, grain, sideNodes, bottomNodes, side, bottom;
};
} // namespace

// Takes exactly contactDrawCount (10) draws in a fixed order: seven for the shape and three for
// the rim seed. With Pressure 20..80 and a first draw of 0.5, pressure is 0.5.
ContactParameters draw_contact(const SensorSettings& settings, uint32_t& state)
{
    auto draw = [&] { return impression_random_unit(state); };
    ContactParameters c;
    c.pressure = (float(settings.pressureLow) + draw() * float(settings.pressureHigh - settings.pressureLow)) / 100.0f;
    c.tilt = 0.4f * draw();
    c.tiltAngle = twoPi * draw();
    c.pitch = draw();
    c.apexDepth = draw();
    c.roll = 2.0f * draw() - 1.0f;
    c.flare = -0.1f + 0.25f * draw();
    // Each key is 0..999, so k1 + 1000 k2 + 1000000 k3 is distinct for each triple and stays below
    // 2^32.
    const uint32_t k1 = uint32_t(std::lround(draw() * 999.0f)), k2 = uint32_t(std::lround(draw() * 999.0f)),
                   k3 = uint32_t(std::lround(draw() * 999.0f));
    c.rimSeed = pixel_hash(k1 + 1000u * k2 + 1000000u * k3, 0x0B4C5D6Eu);
    // With pressure 0.5 and pitch 0.5: halfWidth 107, capHeight 117.7 and length 230 + 330 * 0.5 *
    // 0.8 = 362.
    c.halfWidth = 88.0f + 38.0f * c.pressure;
    c.capHeight = c.halfWidth * (0.85f + 0.5f * c.pitch);
    c.length = 230.0f + 330.0f * c.pressure * (0.6f + 0.4f * c.pitch);
    return c;
}

cv::Point2f ContactParameters::apex_in_master(cv::Rect printed) const
{
    // Roll -1..1 moves the tip up to 12 px sideways; apexDepth 0..1 places it 0..45 px below the
    // printed top.
    return {float(printed.x) + 0.5f * float(printed.width) + 12.0f * roll, float(printed.y) + 45.0f * apexDepth};
}

void ContactParameters::set_axis(cv::Point2f tip, cv::Point2f down)
{
    const float n = std::hypot(down.x, down.y);
    apex = tip;
    // A zero-length direction falls back to straight down, so the axis stays a unit vector.
    axis = n > 0 ? down * (1.0f / n) : cv::Point2f(0, 1);
    centre = apex + axis * capHeight;
}

float ContactParameters::signed_distance(cv::Point2f p) const
{
    const cv::Point2f d = p - apex;
    const float v = d.x * axis.x + d.y * axis.y;   // along the finger from the tip
    const float u = -d.x * axis.y + d.y * axis.x;  // across it (right of the axis looking down it... on screen)
    // With roll 0.5, the half-width is 0.9 W where u < 0 and 1.1 W on the other side.
    const float side = halfWidth * (u < 0 ? 1.0f - 0.2f * roll : 1.0f + 0.2f * roll);
    // In the cap, e is the ellipse's normalised radius around (0, capHeight), and (1 - e) e /
    // |(gx, gy)| is -f / |grad f|. At the tip e = 1 gives 0; at the centre the gradient vanishes
    // and min(side, capHeight) is returned instead.
    if (v < capHeight) {
        const float a = u / side, b = (v - capHeight) / capHeight;
        const float e = std::sqrt(a * a + b * b);
        if (e < 1e-6f)
            return std::min(side, capHeight);
        const float gx = a / side, gy = b / capHeight; // grad of e times e
        return (1.0f - e) * e / std::max(1e-6f, std::sqrt(gx * gx + gy * gy));
    }
    // Below the cap, the half-width grows by flare per cap height: with flare 0.1, one cap height
    // further down it is 1.1 side.
    const float width = side * (1.0f + flare * (v - capHeight) / capHeight);
    return width - std::fabs(u);
}

float ContactParameters::bottom_depth(cv::Point2f p) const
{
    const cv::Point2f d = p - apex;
    const float u = (-d.x * axis.y + d.y * axis.x) / halfWidth;
    // Positive above the end; at |u| = halfWidth, the end lies contactBottomRounding (60) px
    // nearer the tip than on the axis.
    return length - (d.x * axis.x + d.y * axis.y) - contactBottomRounding * u * u;
}

void contact_fields(const ContactParameters& c, cv::Size frameSize, cv::Point origin, cv::Mat& strength,
                    cv::Mat& pressure, cv::Mat& outside)
{
    ContactBuffers& buffers = per_thread<ContactBuffers>();
    cv::Mat &swingStorage = buffers.swing, &grainStorage = buffers.grain, &sideNodes = buffers.sideNodes,
            &bottomNodes = buffers.bottomNodes;
    const cv::Mat swing = smooth_pattern(frameSize, 32, c.rimSeed, swingStorage);
    // XOR-ing the seed gives the 4 px grain a pattern unrelated to the 32 px swing.
    const cv::Mat grain = smooth_pattern(frameSize, 4, c.rimSeed ^ 0x6A09E667u, grainStorage, cv::INTER_LINEAR);
    // The outline's distances on nodes contactNodeStep pixels apart, linearly
    // between them (cv::resize, which puts node k at pixel step k + (step - 1) / 2,
    // so that is where node k is taken; the border's pixels take the nearest
    // node's): both are smooth, and where the sides' distance has its ridge (on the
    // axis) the contact is full anyway.
    constexpr int step = contactNodeStep;
    // One extra node per side makes the resized grid at least as large as the frame: width 400
    // gives 101 nodes and 404 columns.
    const int nodesX = frameSize.width / step + 1, nodesY = frameSize.height / step + 1;
    sideNodes.create(nodesY, nodesX, CV_32F);
    bottomNodes.create(nodesY, nodesX, CV_32F);
    constexpr float first = 0.5f * (step - 1);
    for (int l = 0; l < nodesY; ++l)
        for (int k = 0; k < nodesX; ++k) {
            const cv::Point2f p(first + float(k * step + origin.x), first + float(l * step + origin.y));
            sideNodes.at<float>(l, k) = c.signed_distance(p);
            bottomNodes.at<float>(l, k) = c.bottom_depth(p);
        }
    cv::resize(sideNodes, buffers.side, cv::Size(nodesX * step, nodesY * step), 0, 0, cv::INTER_LINEAR);
    cv::resize(bottomNodes, buffers.bottom, cv::Size(nodesX * step, nodesY * step), 0, 0, cv::INTER_LINEAR);
    strength.create(frameSize, CV_32F);
    pressure.create(frameSize, CV_32F);
    outside.create(frameSize, CV_32F);
    const cv::Point2f tilt(std::cos(c.tiltAngle), std::sin(c.tiltAngle));
    // Pressure changes by tilt for every halfWidth pixels along the tilt's direction, measured
    // from the contact centre.
    const float tiltPerPixel = c.tilt / c.halfWidth;
    constexpr float inverseFade = 1.0f / contactFadeWidth, inverseBottom = 1.0f / contactBottomFade;
    for (int y = 0; y < frameSize.height; ++y) {
        const float* __restrict side = buffers.side.ptr<float>(y);
        const float* __restrict end = buffers.bottom.ptr<float>(y);
        const float* __restrict sw = swing.ptr<float>(y);
        const float* __restrict gr = grain.ptr<float>(y);
        float* __restrict s = strength.ptr<float>(y);
        float* __restrict q = pressure.ptr<float>(y);
        float* __restrict o = outside.ptr<float>(y);
        // The pressure's value at the row's column 0; it is linear in x, so the rest of the row
        // adds pressureStep per pixel.
        const float pressureStart =
            c.pressure + tiltPerPixel * ((float(origin.x) - c.centre.x) * tilt.x + (float(y + origin.y) - c.centre.y) * tilt.y);
        const float pressureStep = tiltPerPixel * tilt.x;
        for (int x = 0; x < frameSize.width; ++x) {
            const float distance = side[x] + contactRimSwing * sw[x] + contactRimGrain * gr[x];
            const float bottom = end[x] + 4.0f * contactRimSwing * sw[x];
            // Strength is the product of two ramps: 0 at the outline to 1 at 5 px inside (a
            // distance of 2.5 gives 0.5), and 0 to 1 over 40 px inside the bottom end.
            s[x] = std::min(1.0f, std::max(0.0f, distance * inverseFade)) *
                   std::min(1.0f, std::max(0.0f, bottom * inverseBottom));
            // Outside takes whichever boundary the pixel lies further beyond; it is 0 inside both.
            o[x] = std::min(outsideLimit, std::max(0.0f, -std::min(distance, bottom)));
            q[x] = std::min(1.0f, std::max(0.0f, pressureStart + pressureStep * float(x)));
        }
    }
}

cv::Point place_contact_in_frame(const ContactParameters& c, cv::Size frameSize, int placement, uint32_t& state)
{
    // Exactly placementDrawCount (2) draws.
    const float u = impression_random_unit(state), v = impression_random_unit(state);
    const float share = float(std::clamp(placement, 0, 100)) / 100.0f;
    // Placement 0 puts the centre in the middle column and the tip at 10% of the height. With
    // width 400, placement 100 and u = 1, centreX is 340.
    const float centreX = 0.5f * float(frameSize.width) + (2.0f * u - 1.0f) * 0.35f * share * float(frameSize.width);
    const float tipY = (0.1f + (2.0f * v - 1.0f) * 0.25f * share) * float(frameSize.height);
    // The frame's pixel (centreX, tipY) shows the contact centre's column and the
    // tip's row.
    return {int(std::lround(c.centre.x - centreX)), int(std::lround(c.apex.y - tipY))};
}

} // namespace noise
