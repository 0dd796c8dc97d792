#pragma once
// An estimate of the ridge orientation from the picture itself, independent of
// the synthesis: the structure tensor of the image's gradients (3 x 3 Sobel),
// smoothed by a Gaussian of sigma 6 px. The gradient's dominant direction is
// phi = atan2(2 Jxy, Jxx - Jyy) / 2 in image coordinates (rows grow downward);
// ridges run across it, so the ridge direction counter-clockwise on screen from
// the +x axis is -(phi + pi / 2), taken in [0, pi).

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace field_measure {

constexpr double kPi = 3.14159265358979323846;

// The ridge direction of every pixel of an 8-bit picture (32-bit float, radians
// in [0, pi)).
inline cv::Mat structure_tensor_orientation(const cv::Mat& gray8, double sigma = 6.0)
{
    cv::Mat f, gx, gy;
    gray8.convertTo(f, CV_32F);
    cv::Sobel(f, gx, CV_32F, 1, 0, 3);
    cv::Sobel(f, gy, CV_32F, 0, 1, 3);
    cv::Mat jxx = gx.mul(gx), jyy = gy.mul(gy), jxy = gx.mul(gy);
    const cv::Size k(0, 0);
    cv::GaussianBlur(jxx, jxx, k, sigma);
    cv::GaussianBlur(jyy, jyy, k, sigma);
    cv::GaussianBlur(jxy, jxy, k, sigma);
    cv::Mat out(gray8.size(), CV_32F);
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.cols; ++c) {
            const double phi = 0.5 * std::atan2(2.0 * jxy.at<float>(r, c), jxx.at<float>(r, c) - jyy.at<float>(r, c));
            double ridge = std::fmod(-(phi + kPi / 2), kPi);
            if (ridge < 0)
                ridge += kPi;
            out.at<float>(r, c) = float(ridge);
        }
    return out;
}

// The difference of two undirected directions, in [0, pi / 2].
inline double direction_difference(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), kPi);
    return std::min(d, kPi - d);
}

} // namespace field_measure
