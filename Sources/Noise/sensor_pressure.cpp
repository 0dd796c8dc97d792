// The pressure of one impression over the print and the contact region it leaves.
//
// A finger pressed lightly touches the sensor only with the middle of its pad; the
// harder it is pressed, the further the contact spreads towards the outline. A
// finger that leans presses harder on one side. The pressure field is the drawn
// pressure plus a linear tilt across the fingertip; the contact region is the part
// of the fingertip lying deeper inside the outline than the shrink its local
// pressure gives (distance to the outline, Euclidean), with the ridges fading in
// over contactFade pixels beyond that depth.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "sensor_model.h"

namespace noise {

float contact_shrink(float pressure)
{
    const float lift = 1.0f - std::clamp(pressure, 0.0f, 1.0f);
    return contactShrinkAtZero * lift * lift;
}

cv::Mat pressure_field(const cv::Mat& fingertipRegion, const SensorParameters& p)
{
    const cv::Size size = fingertipRegion.size();
    cv::Mat field(size, CV_32F, cv::Scalar(std::clamp(p.pressure, 0.0f, 1.0f)));
    if (p.tilt <= 0)
        return field;
    // The fingertip's centre and its half extent along the lean.
    const cv::Moments m = cv::moments(fingertipRegion != 0, true);
    if (m.m00 <= 0)
        return field;
    const double cx = m.m10 / m.m00, cy = m.m01 / m.m00;
    const double dx = std::cos(p.tiltAngle), dy = std::sin(p.tiltAngle);
    // Half extent: the standard deviation along the direction times sqrt(3) (a
    // uniform spread over -h..h has deviation h / sqrt(3)).
    const double variance = (m.mu20 * dx * dx + 2 * m.mu11 * dx * dy + m.mu02 * dy * dy) / m.m00;
    const double half = std::max(1.0, std::sqrt(3.0 * variance));
    const float step = float(p.tilt / half);
    for (int r = 0; r < size.height; ++r) {
        float* row = field.ptr<float>(r);
        const float along0 = float((0 - cx) * dx + (r - cy) * dy);
        for (int c = 0; c < size.width; ++c)
            row[c] = std::clamp(p.pressure + step * (along0 + float(c * dx)), 0.0f, 1.0f);
    }
    return field;
}

cv::Mat contact_strength(const cv::Mat& fingertipRegion, const cv::Mat& pressure)
{
    // Distance of every inside pixel to the nearest outside one; beyond the image's
    // border counts as outside.
    cv::Mat padded;
    cv::copyMakeBorder(fingertipRegion != 0, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat distance;
    cv::distanceTransform(padded, distance, cv::DIST_L2, cv::DIST_MASK_3);
    distance = distance(cv::Rect(1, 1, fingertipRegion.cols, fingertipRegion.rows));
    cv::Mat strength(fingertipRegion.size(), CV_32F);
    for (int r = 0; r < strength.rows; ++r) {
        const float* d = distance.ptr<float>(r);
        const float* q = pressure.ptr<float>(r);
        float* s = strength.ptr<float>(r);
        for (int c = 0; c < strength.cols; ++c) {
            const float lift = 1.0f - q[c];
            const float depth = d[c] - contactShrinkAtZero * lift * lift;
            s[c] = d[c] > 0 ? std::clamp(depth / contactFade, 0.0f, 1.0f) : 0.0f;
        }
    }
    return strength;
}

} // namespace noise
