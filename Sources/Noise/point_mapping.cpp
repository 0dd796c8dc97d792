// Points and the fingertip region carried through the distortion (see the header).
//
// A point at a pixel is carried with the weight distort() takes for that square
// position and the same arithmetic in the same order, so it lands on the pixel the
// image moves it to. A point between pixels takes the weight formula itself (the
// contact ellipse by the nearest position). Directions are turned by the mapping's
// local linear part, measured on the smooth weight (the contact ellipse, where the
// weight is 0 or nearly so, is left out there) by central differences half a pixel
// apart.
#include "point_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace noise {

namespace {

constexpr float pi = 3.1415927f; // the distortion's own constant
constexpr int squareSide = 400;  // the square's fixed bounds and contact ellipse
constexpr double twoPi = 6.283185307179586;

struct Square {
    int N, hN, rowOff, colOff;
    Square(int width, int height)
    {
        N = std::max(width, height);
        hN = N / 2;
        rowOff = int(std::floor(hN - 0.5 * height) + 1);
        colOff = int(std::floor(hN - 0.5 * width) + 1);
    }
};

// The weight's formula without the contact ellipse, at square offsets (x, y) from
// the centre.
double smooth_weight(double x, double y)
{
    const double d = std::sqrt(x * x / 1600.0 + y * y / 1089.0) - 1;
    if (d <= 0)
        return 0;
    if (d <= 2)
        return (1 - std::cos(d * pi * 0.5)) * 0.5;
    return 1;
}

// The weight at 1-based square position (i, j).
double weight_at(double i, double j, const Square& sq)
{
    const bool atPixel = i == std::floor(i) && j == std::floor(j);
    const long ri = std::lround(i), rj = std::lround(j);
    const bool inTable = sq.N == squareSide && ri >= 1 && rj >= 1 && ri <= squareSide && rj <= squareSide;
    if (atPixel && inTable)
        return Noise::distortion_weight_row(int(i))[int(j) - 1];
    if (inTable && Noise::distortion_weight_row(int(ri))[rj - 1] == 0)
        return 0; // the nearest position does not move
    return smooth_weight(j - sq.hN, i - sq.hN);
}

struct Target {
    double R, Q;
};

// The forward mapping at square position (i, j) with weight w, in distort()'s
// order of operations.
Target forward(double i, double j, double w, double C, double S, const DistortionParameters& p, int hN)
{
    const double x = j - hN;
    const double y = i - hN;
    const double R = i + w * ((C * y + S * x + hN + p.rowShift) - i);
    const double Q = j + w * ((C * x - S * y + hN + p.columnShift) - j);
    return {R, Q};
}

} // namespace

CarriedPoint carry_point(const DistortionParameters& p, double x, double y, double direction, int width,
                         int height)
{
    const Square sq(width, height);
    const double C = std::cos(double(p.theta));
    const double S = std::sin(double(p.theta));
    const double i = y + sq.rowOff;
    const double j = x + sq.colOff;

    CarriedPoint out;
    const Target t = forward(i, j, weight_at(i, j, sq), C, S, p, sq.hN);
    out.position = {t.Q - sq.colOff, t.R - sq.rowOff};
    out.pixel = {int(std::floor(out.position.x)), int(std::floor(out.position.y))};
    out.inImage = t.R > 1 && t.Q > 1 && t.R < squareSide && t.Q < squareSide && out.pixel.x >= 0 &&
                  out.pixel.y >= 0 && out.pixel.x < width && out.pixel.y < height;

    // The local linear part of the mapping, on (column, row) vectors.
    const double h = 0.5;
    auto smooth = [&](double ii, double jj) {
        return forward(ii, jj, smooth_weight(jj - sq.hN, ii - sq.hN), C, S, p, sq.hN);
    };
    const Target left = smooth(i, j - h), right = smooth(i, j + h);
    const Target up = smooth(i - h, j), down = smooth(i + h, j);
    const double dQdj = (right.Q - left.Q) / (2 * h), dQdi = (down.Q - up.Q) / (2 * h);
    const double dRdj = (right.R - left.R) / (2 * h), dRdi = (down.R - up.R) / (2 * h);
    const double vx = std::cos(direction), vy = -std::sin(direction); // rows grow downward
    const double tx = dQdj * vx + dQdi * vy, ty = dRdj * vx + dRdi * vy;
    double turned = std::atan2(-ty, tx);
    if (turned < 0)
        turned += twoPi;
    out.direction = turned;
    return out;
}

SmoothDistortion::SmoothDistortion(const DistortionParameters& p, int width, int height)
    : p(p), C(std::cos(double(p.theta))), S(std::sin(double(p.theta)))
{
    const Square sq(width, height);
    hN = sq.hN;
    rowOff = sq.rowOff;
    colOff = sq.colOff;
}

cv::Point2d SmoothDistortion::forward(cv::Point2d q) const
{
    const double i = q.y + rowOff, j = q.x + colOff;
    const Target t = noise::forward(i, j, smooth_weight(j - hN, i - hN), C, S, p, hN);
    return {t.Q - colOff, t.R - rowOff};
}

cv::Matx22d SmoothDistortion::jacobian(cv::Point2d q) const
{
    constexpr double h = 0.25;
    const cv::Point2d ax = forward(q + cv::Point2d(h, 0)) - forward(q - cv::Point2d(h, 0));
    const cv::Point2d ay = forward(q + cv::Point2d(0, h)) - forward(q - cv::Point2d(0, h));
    return {ax.x / (2 * h), ay.x / (2 * h), ax.y / (2 * h), ay.y / (2 * h)};
}

cv::Point2d SmoothDistortion::backward(cv::Point2d t, cv::Point2d start, const cv::Matx22d& inverse) const
{
    cv::Point2d q = start;
    for (int k = 0; k < backwardSteps; ++k) {
        const cv::Point2d miss = forward(q) - t;
        q -= cv::Point2d(inverse(0, 0) * miss.x + inverse(0, 1) * miss.y, inverse(1, 0) * miss.x + inverse(1, 1) * miss.y);
    }
    return q;
}

cv::Mat distorted_fingertip_mask(const IntGrid& fingerMask, const DistortionParameters& p)
{
    const int width = impressionCols, height = impressionRows;
    const Square sq(width, height);
    const int N = sq.N; // the square of the weight table
    const double C = std::cos(double(p.theta));
    const double S = std::sin(double(p.theta));

    // Scan order and last write win, as for the image; -1 marks a position no
    // pixel reaches.
    // Each row's targets are computed first in a plain loop the compiler can
    // vectorise (the same operations in the same order as forward()), then written.
    std::vector<int8_t> destination(size_t(N) * N, -1);
    std::vector<double> rowTargets(static_cast<size_t>(N)), columnTargets(static_cast<size_t>(N));
    const double hN = sq.hN, rowShift = p.rowShift, columnShift = p.columnShift;
    for (int i = 1; i <= N; ++i) {
        const double* weights = Noise::distortion_weight_row(i);
        const double di = i, y = i - sq.hN;
        for (int j = 1; j <= N; ++j) {
            const double dj = j, x = j - sq.hN, w = weights[j - 1];
            rowTargets[size_t(j - 1)] = di + w * ((C * y + S * x + hN + rowShift) - di);
            columnTargets[size_t(j - 1)] = dj + w * ((C * x - S * y + hN + columnShift) - dj);
        }
        const int r = i - sq.rowOff;
        const int32_t* maskRow = r >= 0 && r < height ? fingerMask[r] : nullptr;
        for (int j = 1; j <= N; ++j) {
            const double R = rowTargets[size_t(j - 1)], Q = columnTargets[size_t(j - 1)];
            if (R > 1 && Q > 1 && R < squareSide && Q < squareSide) {
                const int c = j - sq.colOff;
                const int8_t value = maskRow && c >= 0 && c < width && maskRow[c] == 1 ? 1 : 0;
                destination[size_t(int(R) - 1) * N + (int(Q) - 1)] = value;
            }
        }
    }

    return fingertip_region_from_square(destination, width, height);
}

cv::Mat fingertip_region_from_square(const std::vector<int8_t>& destination, int width, int height)
{
    const Square sq(width, height);
    const int N = sq.N;
    auto reached = [&](int r, int c) {
        if (r < 0 || c < 0 || r >= height || c >= width)
            return -1;
        return int(destination[size_t(sq.rowOff - 1 + r) * N + (sq.colOff - 1 + c)]);
    };
    cv::Mat mask(height, width, CV_8U);
    for (int r = 0; r < height; ++r) {
        uchar* out = mask.ptr<uchar>(r);
        const int8_t* row = destination.data() + size_t(sq.rowOff - 1 + r) * N + (sq.colOff - 1);
        for (int c = 0; c < width; ++c) {
            int value = row[c];
            if (value < 0) {
                int inside = 0, outside = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int v = reached(r + dr, c + dc);
                        inside += v == 1;
                        outside += v == 0;
                    }
                value = inside > 0 && inside >= outside ? 1 : 0;
            }
            out[c] = uchar(value);
        }
    }
    return mask;
}

} // namespace noise
