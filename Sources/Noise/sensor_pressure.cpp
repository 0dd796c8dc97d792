// The pressure of one impression over the print and the contact region it leaves.
//
// A finger pressed lightly touches the sensor only with the middle of its pad; the
// harder it is pressed, the further the contact spreads towards the outline. A
// finger that leans presses harder on one side. The pressure field is the drawn
// pressure plus a linear tilt across the fingertip; the contact region is the part
// of the fingertip lying deeper inside the outline than the shrink its local
// pressure gives, with the ridges fading in over contactFade pixels beyond that
// depth.
//
// The fingertip's centre and spread are taken from every fourth row and column of
// its region. The depth inside the outline is the chamfer distance (steps 1 and
// sqrt 2, within 8 % of the Euclidean one) to the nearest outside cell on a grid of
// 4 x 4 pixel cells (a cell is inside when its centre pixel is), interpolated back
// to the pixels: the contact's rim lies within about two pixels of where a
// full-resolution distance would put it, at a small fraction of the cost. The rim
// is a soft line anyway (contactFade), and pixels outside the fingertip region
// never touch. Pixels outside the fingertip region never touch.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "sensor_model.h"

namespace noise {

namespace {
// The spacing (pixels) of the coarse grid the depth is measured on.
constexpr int depthStep = 4;
} // namespace

float contact_shrink(float pressure)
{
    const float lift = 1.0f - std::clamp(pressure, 0.0f, 1.0f);
    return contactShrinkAtZero * lift * lift;
}

void pressure_field(const cv::Mat& fingertipRegion, const SensorParameters& p, cv::Mat& field)
{
    const cv::Size size = fingertipRegion.size();
    const float mean = std::clamp(p.pressure, 0.0f, 1.0f);
    field.create(size, CV_32F);
    field.setTo(mean);
    if (p.tilt <= 0)
        return;
    // The fingertip's centre and its second moments, from every fourth pixel.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (int r = 0; r < size.height; r += 4) {
        const uchar* row = fingertipRegion.ptr<uchar>(r);
        for (int c = 0; c < size.width; c += 4)
            if (row[c]) {
                n += 1;
                sx += c;
                sy += r;
                sxx += double(c) * c;
                sxy += double(c) * r;
                syy += double(r) * r;
            }
    }
    if (n <= 0)
        return;
    const double cx = sx / n, cy = sy / n;
    const double dx = std::cos(p.tiltAngle), dy = std::sin(p.tiltAngle);
    const double variance = (sxx / n - cx * cx) * dx * dx + 2 * (sxy / n - cx * cy) * dx * dy + (syy / n - cy * cy) * dy * dy;
    // Half extent: the deviation along the direction times sqrt(3) (a uniform
    // spread over -h..h has deviation h / sqrt(3)).
    const double half = std::max(1.0, std::sqrt(3.0 * std::max(0.0, variance)));
    const float step = float(p.tilt / half);
    const float stepColumn = float(step * dx);
    for (int r = 0; r < size.height; ++r) {
        float* row = field.ptr<float>(r);
        const float start = mean + float(step * ((0 - cx) * dx + (r - cy) * dy));
        for (int c = 0; c < size.width; ++c)
            row[c] = std::min(1.0f, std::max(0.0f, start + stepColumn * float(c)));
    }
}

void contact_strength(const cv::Mat& fingertipRegion, const cv::Mat& pressure, cv::Mat& strength)
{
    const cv::Size size = fingertipRegion.size();
    constexpr int step = depthStep;
    const cv::Size coarse((size.width + step - 1) / step, (size.height + step - 1) / step);
    // The coarse grid with a border of outside cells (beyond the image counts as
    // outside): 0 outside, a large number inside. A cell is inside when its
    // centre pixel is.
    thread_local cv::Mat distance, depth;
    constexpr float far = 1e6f;
    distance.create(coarse.height + 2, coarse.width + 2, CV_32F);
    distance.setTo(0);
    for (int r = 0; r < coarse.height; ++r) {
        const uchar* centre = fingertipRegion.ptr<uchar>(std::min(step * r + step / 2, size.height - 1));
        float* out = distance.ptr<float>(r + 1) + 1;
        for (int c = 0; c < coarse.width; ++c)
            out[c] = centre[std::min(step * c + step / 2, size.width - 1)] ? far : 0.0f;
    }
    // Chamfer distance to the nearest outside cell, steps 1 and sqrt 2: a pass down
    // and right, then one up and left.
    constexpr float diagonal = 1.41421356f;
    for (int r = 1; r <= coarse.height; ++r) {
        const float* above = distance.ptr<float>(r - 1);
        float* row = distance.ptr<float>(r);
        for (int c = 1; c <= coarse.width; ++c)
            row[c] = std::min({row[c], above[c] + 1.0f, above[c - 1] + diagonal, above[c + 1] + diagonal});
        for (int c = 1; c <= coarse.width; ++c)
            row[c] = std::min(row[c], row[c - 1] + 1.0f);
    }
    for (int r = coarse.height; r >= 1; --r) {
        const float* below = distance.ptr<float>(r + 1);
        float* row = distance.ptr<float>(r);
        for (int c = coarse.width; c >= 1; --c)
            row[c] = std::min({row[c], below[c] + 1.0f, below[c + 1] + diagonal, below[c - 1] + diagonal});
        for (int c = coarse.width; c >= 1; --c)
            row[c] = std::min(row[c], row[c + 1] + 1.0f);
    }
    // Back to full resolution (cell k's centre lands near pixel step k + step / 2).
    cv::resize(distance(cv::Rect(1, 1, coarse.width, coarse.height)), depth,
               cv::Size(step * coarse.width, step * coarse.height), 0, 0, cv::INTER_LINEAR);
    strength.create(size, CV_32F);
    constexpr float fade = 1.0f / contactFade;
    for (int r = 0; r < size.height; ++r) {
        const float* d = depth.ptr<float>(r);
        const float* q = pressure.ptr<float>(r);
        const uchar* inside = fingertipRegion.ptr<uchar>(r);
        float* s = strength.ptr<float>(r);
        for (int c = 0; c < size.width; ++c) {
            const float lift = 1.0f - q[c];
            // A cell next to the outside is one step deep at its centre, half a
            // step from the outline.
            const float value = (step * d[c] - 0.5f * step - contactShrinkAtZero * lift * lift) * fade;
            s[c] = inside[c] ? std::min(1.0f, std::max(0.0f, value)) : 0.0f;
        }
    }
}

} // namespace noise
