#pragma once
// The image formats Velkor writes and reads, one source each, on the format's own
// library: PNG (libpng), JPEG (libjpeg), TIFF (libtiff), and the two whose files are
// a header and rows of bytes, BMP and netpbm (pgm, pnm, pam). Each format knows four
// things:
//   encode       an 8-bit one-channel picture, with 500 ppi in the format's own
//                resolution field when asked (PNG: a pHYs chunk of 19685 pixels per
//                metre; JPEG: a JFIF density of 500 x 500 dots per inch; BMP: 19685
//                pixels per metre in both header fields; TIFF: XResolution and
//                YResolution 500 with ResolutionUnit inch; netpbm has no such field);
//   read_header  the picture's size, channels and bit depth from the first bytes;
//   ends_whole   whether the file's bytes end where its format says it ends;
//   decode_gray  the pixels as 8-bit gray.
// The encoders make the files the earlier image library made, byte for byte, except
// PNG, whose compression settings were chosen by measurement (png_format.cpp); the
// pixels are the same in every case (the settings are in each source). A format is found by extension (any letter case)
// or by its first bytes.

#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace image_format {

constexpr int dotsPerInch = 500;
constexpr int pixelsPerMetre = 19685; // 500 / 0.0254, rounded

// The image types Velkor offers: the windows list them, the configuration file
// stores an index into this list (0 jpg .. 5 tiff), an impressions-only job reads
// inputs of these types.
inline constexpr const char* listedTypes[6] = {"jpg", "jpeg", "bmp", "png", "tif", "tiff"};

// The problem of a file whose bytes end before its header or its data does.
inline constexpr const char* truncated = "truncated: it ends before its format's end";

enum class Resolution {
    None,   // no resolution field (the filter bank, noise blobs and density maps)
    Ppi500, // every fingerprint picture
};

// Bytes of an encoded file, read where a check needs them: a file on disk is read
// piece by piece, never whole.
struct ByteSource {
    uint64_t size = 0;
    std::function<bool(uint64_t offset, size_t count, unsigned char* out)> read;

    // False when the range lies outside the file or cannot be read.
    bool at(uint64_t offset, size_t count, unsigned char* out) const
    {
        return offset <= size && count <= size - offset && read(offset, count, out);
    }
};

// The bytes of a buffer that outlives the source.
ByteSource memory_source(const unsigned char* data, size_t size);

struct ImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0; // samples per pixel as stored (a palette picture has one)
    int bitDepth = 0; // bits per sample
    // One 8-bit gray channel stored the way Velkor writes it (BMP: uncompressed;
    // TIFF: minimum-is-black; PNG: gray colour type).
    bool gray8 = false;
};

// A header, or what keeps it from being one ("not a PNG file", ...).
struct HeaderResult {
    std::optional<ImageHeader> header;
    std::string problem;
};

// Decoded pixels, CV_8UC1; empty when the file cannot be decoded. damaged: the
// decoder got through, but warned of data cut short or damaged (JPEG); the pixels
// are then left out too.
struct DecodedImage {
    cv::Mat image;
    bool damaged = false;
};

struct Format {
    const char* name;                     // "PNG"
    std::vector<std::string> extensions;  // lower case
    const char* notGray8;                 // the problem of a header that is not gray8
    // True when the bytes start as a file of this format does.
    bool (*starts)(const unsigned char* data, size_t size);
    // Encodes a CV_8UC1 picture; false (out empty) if it cannot.
    bool (*encode)(const cv::Mat& gray, Resolution resolution, std::vector<unsigned char>& out);
    HeaderResult (*read_header)(const ByteSource& file);
    // True when the bytes end where the format says (PNG: the end chunk; JPEG: the
    // end marker; BMP: the size in its header and the rows it needs; TIFF: every
    // strip within the file; netpbm: the rows after the header).
    bool (*ends_whole)(const ByteSource& file, const ImageHeader& header);
    DecodedImage (*decode_gray)(const unsigned char* data, size_t size);
};

const Format& png_format();
const Format& jpeg_format();
const Format& bmp_format();
const Format& tiff_format();
const Format& netpbm_format();

// Every format, in the order above.
const std::vector<const Format*>& formats();

// The format of an extension (without the dot, any letter case), or nullptr.
const Format* format_of_extension(const std::string& extension);

// The format whose first bytes these are, or nullptr.
const Format* format_of_bytes(const unsigned char* data, size_t size);

// True when a format encodes under that extension: jpg, jpeg, jpe, bmp, dib, png,
// tif, tiff, pgm, pnm, pam, any letter case.
bool writable_image_type(const std::string& extension);

// Encodes a CV_8UC1 picture in the format of the extension. False if there is no
// such format or the picture cannot be encoded.
bool encode_image(const cv::Mat& gray, const std::string& extension, Resolution resolution,
                  std::vector<unsigned char>& out);

// The header of bytes of any format, told by their first bytes.
HeaderResult read_header(const unsigned char* data, size_t size);

// Decodes bytes of any format, told by their first bytes, as 8-bit gray.
DecodedImage decode_gray(const unsigned char* data, size_t size);

// Reads the file at path and decodes it as 8-bit gray; empty if it cannot.
cv::Mat read_gray_file(const std::string& path);

// The header of the file at path (only its first bytes are read, as far as the
// format needs them).
HeaderResult read_file_header(const std::string& path);

} // namespace image_format
