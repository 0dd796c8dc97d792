#pragma once
// The dense labels as 8-bit pictures: the orientation in whole degrees 0..179 (255
// outside the print), the period as round(10 x pixels) clamped to 1..255 (0 outside
// the print), from the 32-bit float fields the synthesis hands over (NaN outside).

#include <opencv2/core.hpp>

cv::Mat orientation_picture(const cv::Mat& orientation);
cv::Mat period_picture(const cv::Mat& period);
