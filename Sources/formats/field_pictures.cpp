/*
 * Turns the float orientation and period fields into 8-bit pictures, one pixel at a time, keeping
 * a value apart for NaN.
 */
#include "field_pictures.h"

#include <algorithm>
#include <cmath>

cv::Mat orientation_picture(const cv::Mat& orientation)
{
    cv::Mat picture(orientation.size(), CV_8UC1);
    for (int r = 0; r < orientation.rows; ++r) {
        const float* theta = orientation.ptr<float>(r);
        uchar* out = picture.ptr<uchar>(r);
        for (int c = 0; c < orientation.cols; ++c)
            out[c] = std::isnan(theta[c]) ? 255 : uchar(std::lround(theta[c] * (180.0 / M_PI)) % 180);
    }
    return picture;
}

cv::Mat period_picture(const cv::Mat& period)
{
    cv::Mat picture(period.size(), CV_8UC1);
    for (int r = 0; r < period.rows; ++r) {
        const float* p = period.ptr<float>(r);
        uchar* out = picture.ptr<uchar>(r);
        for (int c = 0; c < period.cols; ++c)
            out[c] = std::isnan(p[c]) ? 0 : uchar(std::clamp(std::lround(10.0 * p[c]), 1L, 255L));
    }
    return picture;
}
