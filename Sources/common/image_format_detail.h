#pragma once
// Helpers the format sources share (not for use outside them): reading numbers of
// either byte order, the gray value of a colour pixel, and the EXIF orientation.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "image_format.h"

namespace image_format::detail {

inline uint32_t big16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t big32(const unsigned char* p) { return big16(p) << 16 | big16(p + 2); }
inline uint32_t little16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
inline uint32_t little32(const unsigned char* p) { return little16(p + 2) << 16 | little16(p); }

inline void put_big32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void put_little16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void put_little32(unsigned char* p, uint32_t v)
{
    put_little16(p, v);
    put_little16(p + 2, v >> 16);
}

// The gray value of a colour pixel: 0.299 R + 0.587 G + 0.114 B in 14-bit fixed
// point, rounded half up (the weights sum to 16384, so a gray pixel keeps its value).
// This is the conversion of the earlier image library, so colour BMP and TIFF
// inputs decode to the same gray pixels as before.
inline uint8_t gray_of(int r, int g, int b)
{
    constexpr int red = 4899, green = 9617, blue = 16384 - red - green;
    return uint8_t((b * blue + g * green + r * red + (1 << 13)) >> 14);
}

// True when a decoder may allocate a picture of that size: at most 2^15 pixels
// each way and 2^26 (67 million) in all, checked before anything is allocated. A
// fingerprint picture is far smaller (a 1000 ppi ten-print card of 8 x 8 inches
// fits); the largest picture then takes 64 MB as gray and 256 MB on the TIFF
// decoder's colour path, so a small file that declares a huge picture cannot
// exhaust the memory.
constexpr uint64_t maxDecodedSide = uint64_t(1) << 15;
constexpr uint64_t maxDecodedPixels = uint64_t(1) << 26;
inline bool decodable_size(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= maxDecodedSide && height <= maxDecodedSide &&
           width * height <= maxDecodedPixels;
}

// The orientation (1..8, 1 when there is none) in EXIF data: the bytes after the
// "Exif\0\0" of a JPEG APP1 segment, a TIFF header with its first directory.
int exif_orientation(const unsigned char* data, size_t size);

// Turns a decoded picture upright by its EXIF orientation (2..8; 1 leaves it).
void apply_orientation(cv::Mat& image, int orientation);

// The compression of a PNG file. With deflateLevel 0, libpng's own zlib stream:
// level (0..9), strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...) and the row
// filters libpng may choose from (PNG_FILTER_NONE, PNG_FILTER_SUB, ..., or several
// or'ed together). With deflateLevel 1..12, unfiltered rows compressed whole by
// libdeflate at that level into one IDAT chunk (level, strategy and filters unused).
struct PngCompression {
    int level;
    int strategy;
    int filters;
    int deflateLevel = 0;
};

// The settings of every PNG Velkor writes (png_format.cpp says why).
PngCompression png_compression();

// PNG encoding with the given settings; the format's own encoder is this with
// png_compression(). The benchmark compares settings with it.
bool encode_png(const cv::Mat& gray, Resolution resolution, PngCompression compression,
                std::vector<unsigned char>& out);

} // namespace image_format::detail
