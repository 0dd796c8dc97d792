// The ridge darkness of one impression: how much ridge skin presses on each pixel.
//
// The binary ridges (with whatever grey the smoothing left) are smoothed with a
// Gaussian of sigma ridgeSmoothing (7 x 7, the border replicated), which turns each ridge into a hill of smoothed
// ridge fraction b and closes the small holes the noise blobs punched into it. The
// impressions' ridges hold those holes (after the default blobs about a fifth of the
// print is ridge), so the levels are taken relative to the mean fraction f of the
// contact region: the darkness is a linear ramp of b around the edge level t = f L,
// (b - t) / (ridgeRamp f) + 0.5 clamped to 0..1, so every ridge gets a grey flank of
// about two pixels. At an ordinary press with normal skin L = 1 leaves a little less
// than half of the print ridge, as in a real one; L falls with pressure and
// moisture (ridge_edge_level), and the ridge grows wider or thinner by the same
// amount all along it: a hard press flattens the ridges against the sensor, dry skin
// touches only with their crests.
//
// Dry skin (local moisture below 0.45) touches in fragments: a pattern of blobs
// about 4 px across (fragmentCell) keeps a ridge pixel only where it stands above a
// level that rises with the dryness, and what is kept is lighter by up to 45 %.
// Wet skin (local moisture above 0.55) fills the valleys with water, which shows as
// ridge: the darkness rises towards 1 by a fill that grows with the wetness, in
// blots about 8 px across (blotCell), so neighbouring ridges merge there first.
// Finally the darkness is multiplied by the contact strength.
#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "sensor_model.h"

namespace noise {

namespace {
constexpr double ridgeSmoothing = 1.4;
constexpr float ridgeRamp = 0.6f;
constexpr int fragmentCell = 3;
constexpr int blotCell = 24;
constexpr float dryFrom = 0.45f; // moisture below which the skin is dry
constexpr float wetFrom = 0.55f; // moisture above which it is wet
constexpr float dryLightening = 0.45f;
} // namespace

float ridge_edge_level(float pressure, float moisture)
{
    return std::clamp(1.0f - 1.0f * (pressure - 0.5f) - 1.2f * (moisture - 0.5f), 0.3f, 2.2f);
}

namespace {

// One row of the darkness; Dry and Wet say whether the print has dry or wet pixels
// at all (their patterns are made only then).
template <bool Dry, bool Wet>
void darkness_row(int n, const float* b, const float* q, const float* m, const float* s, const float* f, const float* w,
                  float meanFraction, float* d)
{
    const float rampScale = 1.0f / (ridgeRamp * meanFraction);
    for (int c = 0; c < n; ++c) {
        const float level = std::min(2.2f, std::max(0.3f, 1.0f - (q[c] - 0.5f) - 1.2f * (m[c] - 0.5f)));
        float v = std::min(1.0f, std::max(0.0f, (b[c] - meanFraction * level) * rampScale + 0.5f));
        if constexpr (Dry) {
            const float dry = std::max(0.0f, (dryFrom - m[c]) * (1.0f / dryFrom));
            const float keep = std::min(1.0f, std::max(0.0f, (f[c] - (1.6f * dry - 1.2f)) * 4.0f));
            v *= keep * (1.0f - dryLightening * dry);
        }
        if constexpr (Wet) {
            const float wet = std::max(0.0f, (m[c] - wetFrom) * (1.0f / (1.0f - wetFrom)));
            const float fill = std::min(1.0f, std::max(0.0f, 1.4f * wet - 0.4f + 0.5f * w[c])) * 0.9f;
            v += (1.0f - v) * fill;
        }
        d[c] = v * s[c];
    }
}

} // namespace

void ridge_darkness(const cv::Mat& impression, const cv::Mat& pressure, const cv::Mat& moisture,
                    const cv::Mat& contact, uint32_t patternSeed, cv::Mat& darkness)
{
    const cv::Size size = impression.size();
    thread_local cv::Mat fraction, fragmentStorage, blotStorage;
    cv::Mat fragments, blots;
    impression.convertTo(fraction, CV_32F, -1.0 / 255.0, 1.0); // ridge 1, valley 0
    cv::GaussianBlur(fraction, fraction, cv::Size(7, 7), ridgeSmoothing, ridgeSmoothing, cv::BORDER_REPLICATE);

    // The mean smoothed fraction where there is contact, and whether any of it is
    // dry or wet.
    thread_local cv::Mat touching;
    cv::compare(contact, 0, touching, cv::CMP_GT);
    const int count = cv::countNonZero(touching);
    const float meanFraction = std::max(0.02f, count ? float(cv::mean(fraction, touching)[0]) : 0.0f);
    double lowest = 1, highest = 0;
    if (count)
        cv::minMaxLoc(moisture, &lowest, &highest, nullptr, nullptr, touching);
    const bool anyDry = lowest < dryFrom, anyWet = highest > wetFrom;
    if (anyDry)
        fragments = smooth_pattern(size, fragmentCell, patternSeed ^ 0xA511E9B3u, fragmentStorage, cv::INTER_LINEAR);
    if (anyWet)
        blots = smooth_pattern(size, blotCell, patternSeed ^ 0x63D83595u, blotStorage);

    darkness.create(size, CV_32F);
    for (int r = 0; r < size.height; ++r) {
        const float* b = fraction.ptr<float>(r);
        const float* q = pressure.ptr<float>(r);
        const float* m = moisture.ptr<float>(r);
        const float* s = contact.ptr<float>(r);
        const float* f = anyDry ? fragments.ptr<float>(r) : nullptr;
        const float* w = anyWet ? blots.ptr<float>(r) : nullptr;
        float* d = darkness.ptr<float>(r);
        if (anyDry && anyWet)
            darkness_row<true, true>(size.width, b, q, m, s, f, w, meanFraction, d);
        else if (anyDry)
            darkness_row<true, false>(size.width, b, q, m, s, f, w, meanFraction, d);
        else if (anyWet)
            darkness_row<false, true>(size.width, b, q, m, s, f, w, meanFraction, d);
        else
            darkness_row<false, false>(size.width, b, q, m, s, f, w, meanFraction, d);
    }
}

} // namespace noise
