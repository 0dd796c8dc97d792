// Degradation of a master before its impressions: white straight scratches, then
// 5000 small white blobs that knock out ridge pixels, then the white of the
// binarised master (imageGrid) restored.
//
// Scratch count: trunc(u * (high - low) + low) with the NumScratches bounds taken
// as single-precision numbers; u may be exactly 1, so high itself occurs, rarely.
// Each scratch draws five values: x1, y1, x2, y2 in the central 80 % of the image
// (w/10 + u * 8w/10, h/10 + u * 8h/10, integer divisions), thickness trunc(u*6 + 1),
// and is drawn as a 4-connected line of value 255.
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "noise.h"
#include "noise_fast.h"
#include "random_source.h"

namespace noise {

int Noise::scratch_count(double u, int low, int high)
{
    const float lowF = float(low);
    const float highF = float(high);
    return int(u * (highF - lowF) + lowF);
}

int Noise::scratch_count(float u, int low, int high)
{
    const float lowF = float(low);
    const float highF = float(high);
    return int(u * (highF - lowF) + lowF);
}

void Noise::draw_scratches(cv::Mat& image, int n)
{
    const int w = image.cols;
    const int h = image.rows;
    const int w10 = w / 10;
    const int w8 = (8 * w) / 10;
    const int h10 = h / 10;
    const int h8 = (8 * h) / 10;
    scratchCount = n;
    for (int s = 0; s < n; ++s) {
        const float u1 = draw_unit();
        const int x1 = int(u1 * w8 + w10);
        const float u2 = draw_unit();
        const int y1 = int(u2 * h8 + h10);
        const float u3 = draw_unit();
        const int x2 = int(u3 * w8 + w10);
        const float u4 = draw_unit();
        const int y2 = int(u4 * h8 + h10);
        const float u5 = draw_unit();
        const int thickness = int(u5 * 6 + 1);
        cv::line(image, cv::Point(x1, y1), cv::Point(x2, y2), cv::Scalar(255, 255, 255, 0),
                 thickness, cv::LINE_4, 0);
    }
}

void Noise::add_scratches(cv::Mat& image, double u)
{
    draw_scratches(image, scratch_count(u, settings.scratches.low, settings.scratches.high));
}

void Noise::add_scratches(cv::Mat& image, float u)
{
    draw_scratches(image, scratch_count(u, settings.scratches.low, settings.scratches.high));
}

void Noise::add_noise_blobs(cv::Mat& image)
{
    for (int round = 0; round < 5000; ++round) {
        const float u1 = draw_unit();
        const int x = int(std::floor(u1 * impressionWidth));
        const float u2 = draw_unit();
        const int y = int(std::floor(u2 * impressionHeight));
        const float u3 = draw_unit();
        const int e = int(u3 * 100);
        const int index = 1 + e % 2;
        stamp_blob(impressionOffset + x, impressionOffset + y, index, image);
    }
    // Restore the white of the binarised master.
    whiten_where(image, WhiteWhere::GridNotZero, imageGrid);
}

} // namespace noise
