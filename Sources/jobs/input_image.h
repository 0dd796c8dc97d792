#pragma once
// The reader of an impressions-only job's input images. It decodes only what it
// can use: the file's header is read first, and a picture of any size other than
// 275 x 400 (the impression grids) is refused before a byte of it is decoded, so a
// small file that declares a huge picture costs nothing. A JPEG file whose decoder
// warns (data cut short or damaged) is refused too, rather than made into an
// impression of a half-grey picture.
//
// Formats are told by their first bytes, whatever the file's name (PNG, JPEG, BMP,
// TIFF; see image_format.h). The pixels come from the format's decoder as 8-bit
// gray.

#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

// Input files larger than this are refused unread (a 275 x 400 picture needs far
// less in any of the four formats).
constexpr size_t maxInputImageBytes = 64u << 20;

// The picture size a header declares.
struct DeclaredSize {
    long long width = 0;
    long long height = 0;
};

// The size the header of an encoded picture declares, or nullopt when the bytes
// are of no known format or the header is cut short.
std::optional<DeclaredSize> declared_image_size(const unsigned char* data, size_t size);

// A decoded input, or why there is none ("not an image that can be read", "30000
// x 30000 pixels, impressions need 275 x 400", ...).
struct InputImage {
    cv::Mat image; // CV_8UC1, 400 rows by 275 columns
    std::string problem;
};

InputImage decode_input_image(const unsigned char* data, size_t size);

// Reads the file at path (byte-exact) and decodes it. Only a regular file is read.
InputImage read_input_image(const std::string& path);
