// The skin's distortion of one impression (see elastic_distortion.h).
#include "elastic_distortion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "point_mapping.h"
#include "per_thread.h"
#include "random_source.h"

namespace noise {

namespace {
constexpr double twoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// The thread's buffers of the backward maps: the nodes and the rows between them.
struct MapBuffers {
    cv::Mat nodeX, nodeY, fineX, fineY;
};
} // namespace

cv::Point2d ElasticParameters::displacement(cv::Point2d q) const
{
    if (identity())
        return {0, 0};
    const double vx = q.x - centre.x, vy = q.y - centre.y;
    const double r2 = (vx * vx + vy * vy) / (double(elasticReach) * elasticReach);
    const double g = r2 / (1.0 + 0.25 * r2);
    // The twist: the offset from the centre turned a quarter, per unit of reach
    // (beyond reach per unit of its own length, so the turn stays g twist).
    const double turn = twist / (double(elasticReach) * std::max(1.0, std::sqrt(r2)));
    double dx = drag.x - turn * vy, dy = drag.y + turn * vx;
    for (const Wave& w : waves) {
        const double s = std::sin(w.k.x * q.x + w.k.y * q.y + w.phase);
        dx += w.amplitude.x * s;
        dy += w.amplitude.y * s;
    }
    return {g * dx, g * dy};
}

cv::Matx22d ElasticParameters::jacobian(cv::Point2d q) const
{
    constexpr double h = 0.125;
    const cv::Point2d ax = forward(q + cv::Point2d(h, 0)) - forward(q - cv::Point2d(h, 0));
    const cv::Point2d ay = forward(q + cv::Point2d(0, h)) - forward(q - cv::Point2d(0, h));
    return {ax.x / (2 * h), ay.x / (2 * h), ax.y / (2 * h), ay.y / (2 * h)};
}

cv::Point2d ElasticParameters::backward(cv::Point2d p, cv::Point2d start, const cv::Matx22d& inverse) const
{
    // Chord iterations: Newton's steps with one derivative throughout.
    cv::Point2d q = start;
    for (int k = 0; k < backwardIterations; ++k) {
        const cv::Point2d miss = forward(q) - p;
        q -= cv::Point2d(inverse(0, 0) * miss.x + inverse(0, 1) * miss.y, inverse(1, 0) * miss.x + inverse(1, 1) * miss.y);
    }
    return q;
}

ElasticParameters draw_elastic(int low, int high, cv::Point2f centre, uint32_t& state)
{
    auto draw = [&] { return impression_random_unit(state); };
    ElasticParameters e;
    e.centre = centre;
    e.strength = (float(low) + draw() * float(high - low)) / 100.0f;
    const float dragAngle = draw() * float(twoPi);
    const float dragShare = 0.4f + 0.6f * draw();
    const float sign = draw() < 0.5f ? -1.0f : 1.0f;
    const float twistShare = draw();
    e.drag = cv::Point2f(std::cos(dragAngle), std::sin(dragAngle)) * (e.strength * dragShare * elasticDragAtFull);
    e.twist = sign * e.strength * twistShare * elasticTwistAtFull;
    for (ElasticParameters::Wave& w : e.waves) {
        const float direction = draw() * float(twoPi);
        const float wavelength = 180.0f + 180.0f * draw();
        const float k = float(twoPi) / wavelength;
        w.k = {k * std::cos(direction), k * std::sin(direction)};
        w.phase = draw() * float(twoPi);
        w.amplitude.x = (2.0f * draw() - 1.0f) * e.strength * elasticWaveAtFull;
        w.amplitude.y = (2.0f * draw() - 1.0f) * e.strength * elasticWaveAtFull;
    }
    return e;
}

void backward_maps(const ElasticParameters& e, cv::Size frameSize, cv::Point origin, cv::Mat& mapX, cv::Mat& mapY,
                   const DistortionParameters* before, cv::Size image)
{
    mapX.create(frameSize, CV_32F);
    mapY.create(frameSize, CV_32F);
    if (e.identity() && !before) {
        for (int y = 0; y < frameSize.height; ++y) {
            float* mx = mapX.ptr<float>(y);
            float* my = mapY.ptr<float>(y);
            for (int x = 0; x < frameSize.width; ++x) {
                mx[x] = float(x + origin.x);
                my[x] = float(y + origin.y);
            }
        }
        return;
    }
    // The nodes: node j stands at frame position first + j mapGrid, from two nodes
    // before the frame's first pixel to two beyond its last; each holds the map's
    // displacement there (small and smooth beside the map itself).
    const int nodesX = frameSize.width / mapGrid + 5, nodesY = frameSize.height / mapGrid + 5;
    MapBuffers& buffers = per_thread<MapBuffers>();
    cv::Mat &nodeX = buffers.nodeX, &nodeY = buffers.nodeY, &fineX = buffers.fineX, &fineY = buffers.fineY;
    nodeX.create(nodesY, nodesX, CV_32F);
    nodeY.create(nodesY, nodesX, CV_32F);
    const double first = -1.5 * mapGrid;
    cv::Matx22d inverse = cv::Matx22d::eye(), imageInverse = cv::Matx22d::eye();
    const SmoothDistortion smooth(before ? *before : DistortionParameters{}, image.width, image.height);
    // Each node starts from its neighbour's answers (the row's first from the one
    // above), so the iterations begin close to their end; the skin distortion's
    // derivative is taken anew at every fourth node, it changes slowly.
    cv::Point2d skinBefore(0, 0), rowSkin(0, 0), imageBefore(0, 0), rowImage(0, 0);
    for (int l = 0; l < nodesY; ++l)
        for (int k = 0; k < nodesX; ++k) {
            const cv::Point2d p(first + k * mapGrid + origin.x, first + l * mapGrid + origin.y);
            const cv::Point2d centre = p + cv::Point2d(0.5, 0.5);
            if (k == 0) {
                skinBefore = rowSkin;
                imageBefore = rowImage;
            }
            cv::Point2d q = centre;
            if (!e.identity()) {
                if (k % 4 == 0)
                    inverse = e.jacobian(centre + skinBefore).inv();
                q = e.backward(centre, centre + skinBefore, inverse);
            }
            skinBefore = q - centre;
            q -= cv::Point2d(0.5, 0.5);
            if (before) {
                if (k % 4 == 0)
                    imageInverse = smooth.jacobian(q + imageBefore).inv();
                const cv::Point2d source = smooth.backward(q, q + imageBefore, imageInverse);
                imageBefore = source - q;
                q = source;
            }
            if (k == 0) {
                rowSkin = skinBefore;
                rowImage = imageBefore;
            }
            nodeX.at<float>(l, k) = float(q.x - p.x);
            nodeY.at<float>(l, k) = float(q.y - p.y);
        }
    // Catmull-Rom between the nodes, first along the rows then down the columns:
    // pixel x lies t = (x - position of node j) / mapGrid past node j, and takes
    // the four nodes j - 1 .. j + 2 with the kernel's weights (it keeps straight
    // ramps straight, which OpenCV's bicubic kernel does not).
    auto weights = [](float t, float w[4]) {
        const float t2 = t * t, t3 = t2 * t;
        w[0] = 0.5f * (-t3 + 2 * t2 - t);
        w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
        w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
        w[3] = 0.5f * (t3 - t2);
    };
    // Frame coordinate x sits at node coordinate (x - first) / mapGrid.
    const auto place = [&](int x, int& j, float w[4]) {
        const double u = (double(x) - first) / mapGrid;
        j = int(std::floor(u));
        weights(float(u - j), w);
    };
    fineX.create(nodesY, frameSize.width, CV_32F);
    fineY.create(nodesY, frameSize.width, CV_32F);
    for (int x = 0; x < frameSize.width; ++x) {
        int j;
        float w[4];
        place(x, j, w);
        for (int l = 0; l < nodesY; ++l) {
            const float* nx = nodeX.ptr<float>(l) + j - 1;
            const float* ny = nodeY.ptr<float>(l) + j - 1;
            fineX.at<float>(l, x) = w[0] * nx[0] + w[1] * nx[1] + w[2] * nx[2] + w[3] * nx[3];
            fineY.at<float>(l, x) = w[0] * ny[0] + w[1] * ny[1] + w[2] * ny[2] + w[3] * ny[3];
        }
    }
    for (int y = 0; y < frameSize.height; ++y) {
        int l;
        float w[4];
        place(y, l, w);
        const float* ax[4] = {fineX.ptr<float>(l - 1), fineX.ptr<float>(l), fineX.ptr<float>(l + 1), fineX.ptr<float>(l + 2)};
        const float* ay[4] = {fineY.ptr<float>(l - 1), fineY.ptr<float>(l), fineY.ptr<float>(l + 1), fineY.ptr<float>(l + 2)};
        float* mx = mapX.ptr<float>(y);
        float* my = mapY.ptr<float>(y);
        for (int x = 0; x < frameSize.width; ++x) {
            mx[x] = float(x + origin.x) + w[0] * ax[0][x] + w[1] * ax[1][x] + w[2] * ax[2][x] + w[3] * ax[3][x];
            my[x] = float(y + origin.y) + w[0] * ay[0][x] + w[1] * ay[1][x] + w[2] * ay[2][x] + w[3] * ay[3][x];
        }
    }
}

ElasticPoint carry_elastic(const ElasticParameters& e, cv::Point origin, cv::Point2d q, double direction)
{
    ElasticPoint out;
    out.position = e.forward(q) - cv::Point2d(origin) + cv::Point2d(0.5, 0.5);
    const cv::Matx22d J = e.jacobian(q);
    const double vx = std::cos(direction), vy = -std::sin(direction); // rows grow downward
    const double tx = J(0, 0) * vx + J(0, 1) * vy, ty = J(1, 0) * vx + J(1, 1) * vy;
    double turned = std::atan2(-ty, tx);
    if (turned < 0)
        turned += twoPi;
    out.direction = turned;
    return out;
}

void warp_fields(const cv::Mat& orientation, const cv::Mat& period, const cv::Mat& mapX, const cv::Mat& mapY,
                 cv::Mat& orientationOut, cv::Mat& periodOut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const cv::Size size = mapX.size();
    orientationOut.create(size, CV_32F);
    periodOut.create(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        const float* mx = mapX.ptr<float>(y);
        const float* my = mapY.ptr<float>(y);
        const float* mxUp = mapX.ptr<float>(std::max(0, y - 1));
        const float* mxDown = mapX.ptr<float>(std::min(size.height - 1, y + 1));
        const float* myUp = mapY.ptr<float>(std::max(0, y - 1));
        const float* myDown = mapY.ptr<float>(std::min(size.height - 1, y + 1));
        const double rowSpan = double(std::min(size.height - 1, y + 1) - std::max(0, y - 1));
        float* o = orientationOut.ptr<float>(y);
        float* q = periodOut.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            o[x] = q[x] = nan;
            const int sc = int(std::lround(mx[x])), sr = int(std::lround(my[x]));
            if (sc < 0 || sr < 0 || sc >= orientation.cols || sr >= orientation.rows)
                continue;
            const float theta = orientation.ptr<float>(sr)[sc], spacing = period.ptr<float>(sr)[sc];
            if (std::isnan(theta) || std::isnan(spacing))
                continue;
            const int left = std::max(0, x - 1), right = std::min(size.width - 1, x + 1);
            const double columnSpan = double(right - left);
            // J_B: the source's change per frame pixel; F's linear part is its inverse.
            const double bxx = (mx[right] - mx[left]) / columnSpan, bxy = (mxDown[x] - mxUp[x]) / rowSpan;
            const double byx = (my[right] - my[left]) / columnSpan, byy = (myDown[x] - myUp[x]) / rowSpan;
            const double det = bxx * byy - bxy * byx;
            const double fxx = byy / det, fxy = -bxy / det, fyx = -byx / det, fyy = bxx / det;
            const double vx = std::cos(double(theta)), vy = -std::sin(double(theta));
            const double tx = fxx * vx + fxy * vy, ty = fyx * vx + fyy * vy;
            double angle = std::fmod(std::atan2(-ty, tx) + 2 * kPi, kPi);
            o[x] = float(angle >= kPi ? 0.0 : angle);
            // The ridge normal n through J_F^-T = J_B^T: the new spacing is p / |J_B^T n|.
            const double nx = -vy, ny = vx;
            const double gx = bxx * nx + byx * ny, gy = bxy * nx + byy * ny;
            q[x] = float(double(spacing) / std::hypot(gx, gy));
        }
    }
}

} // namespace noise
