// Dense labels carried through the distortion (see the header). The mapping is the
// one of distort(): the image in the 400 x 400 square (image row r, column c at
// 1-based square position i = r + rowOff, j = c + colOff), the weight w of the
// position from distort()'s table, and R = i + w (C y + S x + hN + tRow - i),
// Q = j + w (C x - S y + hN + tCol - j) with x = j - hN, y = i - hN.
//
// The local linear part of the mapping at (i, j), from the derivatives of that
// formula with the weight's smooth form w = (1 - cos(d pi / 2)) / 2,
// d = sqrt(x^2 / 1600 + y^2 / 1089) - 1 on 0 < d <= 2 (0 inside the contact
// ellipse, 1 beyond the band, where the derivatives of w vanish):
//   dR/di = 1 + w_y (A - i) + w (C - 1)    dR/dj = w_x (A - i) + w S
//   dQ/dj = 1 + w_x (B - j) + w (C - 1)    dQ/di = w_y (B - j) - w S
// with A = C y + S x + hN + tRow and B = C x - S y + hN + tCol. Positions whose
// table weight is 0 (the contact ellipse) do not move: J is the identity there.
#include "carried_fields.h"

#include <cmath>
#include <limits>
#include <vector>

namespace noise {

namespace {

constexpr int squareSide = 400;
constexpr double kPi = 3.14159265358979323846;
constexpr float piF = 3.1415927f; // the distortion's own constant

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

// Where the mapping sends source pixel (r, c): the target pixel, or false when it
// leaves the square's bounds.
struct Mapping {
    Square sq;
    double C, S, rowShift, columnShift;

    Mapping(const DistortionParameters& p, int width, int height)
        : sq(width, height), C(std::cos(double(p.theta))), S(std::sin(double(p.theta))), rowShift(p.rowShift),
          columnShift(p.columnShift)
    {
    }

    // Square position (i, j) to its target pixel of the image; false when it
    // leaves the square's bounds.
    bool target(int i, int j, int& tr, int& tc) const
    {
        const double w = Noise::distortion_weight_row(i)[j - 1];
        const double x = j - sq.hN, y = i - sq.hN;
        const double R = i + w * ((C * y + S * x + sq.hN + rowShift) - i);
        const double Q = j + w * ((C * x - S * y + sq.hN + columnShift) - j);
        if (!(R > 1 && Q > 1 && R < squareSide && Q < squareSide))
            return false;
        tr = int(std::min(R, double(sq.N))) - sq.rowOff;
        tc = int(std::min(Q, double(sq.N))) - sq.colOff;
        return true;
    }

    // The local linear part at square position (i, j): dQ/dj, dQ/di, dR/dj, dR/di.
    void jacobian(int i, int j, double& Qj, double& Qi, double& Rj, double& Ri) const
    {
        if (Noise::distortion_weight_row(i)[j - 1] == 0) {
            Qj = Ri = 1;
            Qi = Rj = 0;
            return;
        }
        const double x = j - sq.hN, y = i - sq.hN;
        const double s = std::sqrt(x * x / 1600.0 + y * y / 1089.0);
        const double d = s - 1;
        double w = 1, wx = 0, wy = 0;
        if (d <= 0) {
            w = 0;
        } else if (d <= 2) {
            w = (1 - std::cos(d * piF * 0.5)) * 0.5;
            const double dw = 0.25 * piF * std::sin(d * piF * 0.5); // dw/dd
            wx = dw * (x / 1600.0) / s;
            wy = dw * (y / 1089.0) / s;
        }
        const double A = C * y + S * x + sq.hN + rowShift;
        const double B = C * x - S * y + sq.hN + columnShift;
        Ri = 1 + wy * (A - i) + w * (C - 1);
        Rj = wx * (A - i) + w * S;
        Qj = 1 + wx * (B - j) + w * (C - 1);
        Qi = wy * (B - j) - w * S;
    }
};

} // namespace

// Every position of the square in scan order, as distort() visits them: the image
// pixel there (r, c), or none (-1) for the square's parts beside the image.
template <typename Visit>
void for_each_position(const Mapping& m, int rows, int cols, Visit visit)
{
    for (int i = 1; i <= m.sq.N; ++i)
        for (int j = 1; j <= m.sq.N; ++j) {
            const int r = i - m.sq.rowOff, c = j - m.sq.colOff;
            const bool inImage = r >= 0 && c >= 0 && r < rows && c < cols;
            visit(i, j, inImage ? r : -1, inImage ? c : -1);
        }
}

cv::Mat carry_image(const cv::Mat& image, const DistortionParameters& p, uchar empty)
{
    const Mapping m(p, image.cols, image.rows);
    cv::Mat out(image.rows, image.cols, CV_8UC1, cv::Scalar(empty));
    // The square's parts beside the image are white, as distort() has them.
    for_each_position(m, image.rows, image.cols, [&](int i, int j, int r, int c) {
        int tr, tc;
        if (m.target(i, j, tr, tc) && tr >= 0 && tc >= 0 && tr < out.rows && tc < out.cols)
            out.ptr<uchar>(tr)[tc] = r >= 0 ? image.ptr<uchar>(r)[c] : uchar(255);
    });
    return out;
}

void carry_fields(const cv::Mat& orientation, const cv::Mat& period, const DistortionParameters& p,
                  const cv::Mat& region, cv::Mat& orientationOut, cv::Mat& periodOut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int rows = orientation.rows, cols = orientation.cols;
    const Mapping m(p, cols, rows);
    cv::Mat turned(rows, cols, CV_32F, cv::Scalar(nan)), stretched(rows, cols, CV_32F, cv::Scalar(nan));
    std::vector<uint8_t> reached(size_t(rows) * cols, 0);
    for_each_position(m, rows, cols, [&](int i, int j, int r, int c) {
        int tr, tc;
        if (!m.target(i, j, tr, tc) || tr < 0 || tc < 0 || tr >= rows || tc >= cols)
            return;
        reached[size_t(tr) * cols + tc] = 1;
        const float theta = r >= 0 ? orientation.ptr<float>(r)[c] : nan;
        const float spacing = r >= 0 ? period.ptr<float>(r)[c] : nan;
        if (std::isnan(theta) || std::isnan(spacing)) {
            turned.ptr<float>(tr)[tc] = nan;
            stretched.ptr<float>(tr)[tc] = nan;
            return;
        }
        {
            double Qj, Qi, Rj, Ri;
            m.jacobian(i, j, Qj, Qi, Rj, Ri);
            // The ridge direction as a (column, row) vector (rows grow downward).
            const double vx = std::cos(double(theta)), vy = -std::sin(double(theta));
            const double tx = Qj * vx + Qi * vy, ty = Rj * vx + Ri * vy;
            double angle = std::atan2(-ty, tx);
            angle = std::fmod(angle + 2 * kPi, kPi);
            // The normal n = (-vy, vx) through J^-T: for J = [[Qj, Qi], [Rj, Ri]],
            // J^-T = [[Ri, -Rj], [-Qi, Qj]] / det.
            const double det = Qj * Ri - Qi * Rj;
            const double nx = -vy, ny = vx;
            const double gx = (Ri * nx - Rj * ny) / det, gy = (-Qi * nx + Qj * ny) / det;
            turned.ptr<float>(tr)[tc] = float(angle >= kPi ? 0.0 : angle);
            stretched.ptr<float>(tr)[tc] = float(double(spacing) / std::hypot(gx, gy));
        }
    });
    orientationOut.create(rows, cols, CV_32F);
    periodOut.create(rows, cols, CV_32F);
    for (int r = 0; r < rows; ++r) {
        const uchar* inside = region.ptr<uchar>(r);
        float* o = orientationOut.ptr<float>(r);
        float* q = periodOut.ptr<float>(r);
        for (int c = 0; c < cols; ++c) {
            o[c] = q[c] = nan;
            if (!inside[c])
                continue;
            // A position no pixel reached takes the first reached neighbour's values.
            int sr = r, sc = c;
            for (int k = 0; k < 9 && !reached[size_t(sr) * cols + sc]; ++k) {
                const int nr = r + k / 3 - 1, nc = c + k % 3 - 1;
                if (nr >= 0 && nc >= 0 && nr < rows && nc < cols) {
                    sr = nr;
                    sc = nc;
                }
            }
            if (!reached[size_t(sr) * cols + sc])
                continue;
            o[c] = turned.ptr<float>(sr)[sc];
            q[c] = stretched.ptr<float>(sr)[sc];
        }
    }
}

} // namespace noise
