#pragma once
// 500 pixels per inch in the files Velkor writes, each format in its own field:
// PNG a pHYs chunk of 19685 pixels per metre, JPEG a JFIF density of 500 x 500
// dots per inch, BMP 19685 pixels per metre in both header fields, TIFF
// XResolution and YResolution 500 with ResolutionUnit inch. The pixel data is
// never touched.
//
// PNG, JPEG and BMP are patched in the buffer the image library encoded; the TIFF
// encoder sets the fields itself from resolution_encode_params(), and
// set_resolution_500ppi() only checks them there.

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace image_resolution {

constexpr int dotsPerInch = 500;
constexpr int pixelsPerMetre = 19685; // 500 / 0.0254, rounded

// True for the formats that have a resolution field (jpg, jpeg, bmp, png, tif,
// tiff, any case).
bool has_resolution_field(const std::string& extension);

// Extra encoder parameters for cv::imencode / cv::imwrite that give 500 ppi where
// the encoder can set it (tif, tiff); empty for the other formats.
std::vector<int> resolution_encode_params(const std::string& extension);

// Sets 500 ppi in an encoded image of the format named by extension (jpg, jpeg,
// bmp, png, tif, tiff, without the dot, any case). False, with the buffer
// unchanged, if the buffer is not a well-formed file of that format, the format
// has no such field, or (TIFF) the encoder did not set the fields.
bool set_resolution_500ppi(std::vector<uchar>& encoded, const std::string& extension);

// Encodes image in the format of extension with 500 ppi. False if the image
// library cannot encode it or the resolution cannot be set.
bool encode_500ppi(const cv::Mat& image, const std::string& extension, std::vector<uchar>& encoded);

} // namespace image_resolution
