// 500 ppi in encoded PNG, JPEG, BMP and TIFF buffers (see the header). Each format
// is read only as far as its resolution field needs: the PNG chunk list up to the
// first IDAT, the JPEG segments up to the first SOS, the BMP headers, the first
// TIFF directory.
#include "image_resolution.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

namespace image_resolution {

namespace {

std::string lower_case(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

uint32_t read_big32(const uchar* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void write_big32(std::vector<uchar>& out, uint32_t v)
{
    out.push_back(uchar(v >> 24));
    out.push_back(uchar(v >> 16));
    out.push_back(uchar(v >> 8));
    out.push_back(uchar(v));
}

// ---------------------------------------------------------------- PNG

// The CRC-32 of PNG chunks (polynomial 0xEDB88320, reflected, inverted).
uint32_t png_crc(const uchar* data, size_t length)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Rebuilds the chunk list with one pHYs chunk (metre unit) right before the first
// IDAT; any pHYs already there is left out.
bool set_png(std::vector<uchar>& png)
{
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0)
        return false;
    std::vector<uchar> out(png.begin(), png.begin() + 8);
    out.reserve(png.size() + 21);
    bool inserted = false;
    size_t pos = 8;
    while (pos < png.size()) {
        if (png.size() - pos < 12)
            return false;
        const uint32_t length = read_big32(&png[pos]);
        if (length > png.size() - pos - 12)
            return false;
        const uchar* type = &png[pos + 4];
        const size_t chunkSize = 12 + size_t(length);
        if (!inserted && std::memcmp(type, "IDAT", 4) == 0) {
            std::vector<uchar> phys = {'p', 'H', 'Y', 's'};
            write_big32(phys, pixelsPerMetre);
            write_big32(phys, pixelsPerMetre);
            phys.push_back(1); // unit: the metre
            write_big32(out, 9);
            out.insert(out.end(), phys.begin(), phys.end());
            write_big32(out, png_crc(phys.data(), phys.size()));
            inserted = true;
        }
        if (std::memcmp(type, "pHYs", 4) != 0)
            out.insert(out.end(), png.begin() + pos, png.begin() + pos + chunkSize);
        pos += chunkSize;
    }
    if (!inserted)
        return false;
    png.swap(out);
    return true;
}

// ---------------------------------------------------------------- JPEG

// Patches the JFIF APP0 segment that follows SOI, or inserts one (version 1.01, no
// thumbnail) when the first segment is something else.
bool set_jpeg(std::vector<uchar>& jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF)
        return false;
    const bool jfifFirst = jpeg.size() >= 20 && jpeg[3] == 0xE0 && ((jpeg[4] << 8) | jpeg[5]) >= 16 &&
                           std::memcmp(&jpeg[6], "JFIF\0", 5) == 0;
    if (jfifFirst) {
        uchar* app0 = &jpeg[2];
        app0[11] = 1; // dots per inch
        app0[12] = uchar(dotsPerInch >> 8);
        app0[13] = uchar(dotsPerInch & 0xFF);
        app0[14] = uchar(dotsPerInch >> 8);
        app0[15] = uchar(dotsPerInch & 0xFF);
        return true;
    }
    const uchar app0[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x01,
                            uchar(dotsPerInch >> 8), uchar(dotsPerInch & 0xFF),
                            uchar(dotsPerInch >> 8), uchar(dotsPerInch & 0xFF), 0x00, 0x00};
    jpeg.insert(jpeg.begin() + 2, app0, app0 + 18);
    return true;
}

// ---------------------------------------------------------------- BMP

void write_little32(uchar* p, uint32_t v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

uint32_t read_little32(const uchar* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The info header (40 bytes or longer) holds the horizontal and vertical pixels per
// metre at file offsets 38 and 42; the old 12-byte core header has no such field.
bool set_bmp(std::vector<uchar>& bmp)
{
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || read_little32(&bmp[14]) < 40)
        return false;
    write_little32(&bmp[38], pixelsPerMetre);
    write_little32(&bmp[42], pixelsPerMetre);
    return true;
}

// ---------------------------------------------------------------- TIFF

// True if the first directory holds XResolution and YResolution 500 and
// ResolutionUnit 2 (inch).
bool tiff_has_500ppi(const std::vector<uchar>& tiff)
{
    if (tiff.size() < 8)
        return false;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return false;
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](size_t at) { return little ? read_little32(&tiff[at]) : read_big32(&tiff[at]); };
    if (u16(2) != 42)
        return false;
    const size_t ifd = u32(4);
    if (ifd > tiff.size() - 2)
        return false;
    const size_t entries = u16(ifd);
    if (entries * 12 > tiff.size() - ifd - 2)
        return false;
    bool xOk = false, yOk = false, unitOk = false;
    for (size_t e = 0; e < entries; ++e) {
        const size_t at = ifd + 2 + 12 * e;
        const uint32_t tag = u16(at), type = u16(at + 2), count = u32(at + 4);
        if ((tag == 282 || tag == 283) && type == 5 && count == 1) {
            const size_t value = u32(at + 8);
            if (value > tiff.size() - 8)
                return false;
            const uint32_t numerator = u32(value), denominator = u32(value + 4);
            const bool is500 = denominator != 0 && numerator == uint64_t(dotsPerInch) * denominator;
            (tag == 282 ? xOk : yOk) = is500;
        } else if (tag == 296 && type == 3 && count == 1) {
            unitOk = u16(at + 8) == 2;
        }
    }
    return xOk && yOk && unitOk;
}

} // namespace

bool has_resolution_field(const std::string& extension)
{
    const std::string ext = lower_case(extension);
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "bmp" || ext == "tif" || ext == "tiff";
}

std::vector<int> resolution_encode_params(const std::string& extension)
{
    const std::string ext = lower_case(extension);
    if (ext == "tif" || ext == "tiff")
        return {cv::IMWRITE_TIFF_RESUNIT, 2, cv::IMWRITE_TIFF_XDPI, dotsPerInch, cv::IMWRITE_TIFF_YDPI, dotsPerInch};
    return {};
}

bool set_resolution_500ppi(std::vector<uchar>& encoded, const std::string& extension)
{
    const std::string ext = lower_case(extension);
    if (ext == "png")
        return set_png(encoded);
    if (ext == "jpg" || ext == "jpeg")
        return set_jpeg(encoded);
    if (ext == "bmp")
        return set_bmp(encoded);
    if (ext == "tif" || ext == "tiff")
        return tiff_has_500ppi(encoded);
    return false;
}

bool encode_500ppi(const cv::Mat& image, const std::string& extension, std::vector<uchar>& encoded)
{
    try {
        if (!cv::imencode("." + extension, image, encoded, resolution_encode_params(extension)))
            return false;
    } catch (const cv::Exception&) {
        return false;
    }
    return set_resolution_500ppi(encoded, extension);
}

} // namespace image_resolution
