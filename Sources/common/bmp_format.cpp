// BMP, written and read by hand: a file header, an information header, a palette
// and rows of bytes, each padded to four bytes, the bottom row first.
//
// Encoding: the 40-byte information header, 8 bits per pixel, uncompressed, a gray
// palette of 256 entries (blue, green, red, 0), the image size field 0 (allowed for
// uncompressed files), both pixels-per-metre fields 19685 with 500 ppi (0 without).
//
// Decoding to gray: uncompressed pictures of 1, 4 or 8 bits through their palette,
// and of 24 or 32 bits (blue, green, red[, unused]); a palette entry and a pixel
// become gray as 0.299 R + 0.587 G + 0.114 B. The 12-byte core header and the
// longer information headers are read; a height below zero stores the top row
// first. Compressed pictures (run lengths, bit fields) and 16-bit pixels are not
// read.
#include <cstring>

#include "image_format.h"
#include "image_format_detail.h"

namespace image_format {

namespace {

using namespace detail;

constexpr size_t fileHeaderSize = 14;
constexpr size_t infoHeaderSize = 40;
constexpr size_t paletteSize = 256 * 4;

bool starts(const unsigned char* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

bool encode(const cv::Mat& gray, Resolution resolution, std::vector<unsigned char>& out)
{
    out.clear();
    if (gray.empty() || gray.type() != CV_8UC1)
        return false;
    const size_t rowBytes = (size_t(gray.cols) + 3) & ~size_t(3);
    const size_t dataOffset = fileHeaderSize + infoHeaderSize + paletteSize;
    const size_t fileSize = dataOffset + rowBytes * size_t(gray.rows);
    if (fileSize > 0x7fffffff)
        return false;
    out.assign(fileSize, 0);
    unsigned char* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put_little32(p + 2, uint32_t(fileSize));
    put_little32(p + 10, uint32_t(dataOffset));
    put_little32(p + 14, uint32_t(infoHeaderSize));
    put_little32(p + 18, uint32_t(gray.cols));
    put_little32(p + 22, uint32_t(gray.rows));
    put_little16(p + 26, 1); // planes
    put_little16(p + 28, 8); // bits per pixel; compression, image size stay 0
    if (resolution == Resolution::Ppi500) {
        put_little32(p + 38, pixelsPerMetre);
        put_little32(p + 42, pixelsPerMetre);
    }
    unsigned char* palette = p + fileHeaderSize + infoHeaderSize;
    for (int v = 0; v < 256; ++v)
        std::memset(palette + 4 * v, v, 3);
    for (int r = 0; r < gray.rows; ++r)
        std::memcpy(p + dataOffset + rowBytes * size_t(gray.rows - 1 - r), gray.ptr<uchar>(r), size_t(gray.cols));
    return true;
}

// What the headers say, as far as reading the rows needs it.
struct Layout {
    ImageHeader header;
    bool core = false;      // the 12-byte header: palette entries of 3 bytes
    bool topDown = false;   // a negative height
    uint32_t headerSize = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    uint64_t dataOffset = 0;
    uint64_t rowBytes = 0;
    uint32_t fileSizeField = 0;
};

std::optional<Layout> read_layout(const ByteSource& file, std::string* problem)
{
    unsigned char head[50] = {};
    if (!file.at(0, 26, head) || head[0] != 'B' || head[1] != 'M') {
        *problem = "not a BMP file";
        return std::nullopt;
    }
    Layout layout;
    layout.fileSizeField = little32(head + 2);
    layout.dataOffset = little32(head + 10);
    layout.headerSize = little32(head + 14);
    if (layout.headerSize == 12) {
        layout.core = true;
        layout.header.width = little16(head + 18);
        layout.header.height = little16(head + 20);
        layout.bits = little16(head + 24);
    } else if (layout.headerSize >= 40) {
        if (!file.at(26, 24, head + 26)) {
            *problem = truncated;
            return std::nullopt;
        }
        const int32_t width = int32_t(little32(head + 18));
        const int32_t height = int32_t(little32(head + 22));
        layout.header.width = uint32_t(width < 0 ? -int64_t(width) : width);
        layout.header.height = uint32_t(height < 0 ? -int64_t(height) : height);
        layout.topDown = height < 0;
        layout.bits = little16(head + 28);
        layout.compression = little32(head + 30);
        layout.coloursUsed = little32(head + 46);
    } else {
        *problem = "not a BMP file";
        return std::nullopt;
    }
    layout.header.channels = layout.bits == 24 || layout.bits == 16 ? 3 : layout.bits == 32 ? 4 : 1;
    layout.header.bitDepth = layout.bits <= 8 ? int(layout.bits) : layout.bits == 16 ? 5 : 8;
    layout.header.gray8 = layout.bits == 8 && layout.compression == 0;
    layout.rowBytes = (uint64_t(layout.header.width) * layout.bits + 31) / 32 * 4;
    return layout;
}

HeaderResult header_of(const ByteSource& file)
{
    std::string problem;
    const std::optional<Layout> layout = read_layout(file, &problem);
    if (!layout)
        return {std::nullopt, problem};
    return {layout->header, {}};
}

bool ends_whole(const ByteSource& file, const ImageHeader&)
{
    std::string problem;
    const std::optional<Layout> layout = read_layout(file, &problem);
    if (!layout || layout->fileSizeField != file.size)
        return false;
    if (layout->compression != 0)
        return true; // rows of run lengths: only the size field tells
    return layout->dataOffset + layout->rowBytes * layout->header.height <= file.size;
}

DecodedImage decode(const unsigned char* data, size_t size)
{
    DecodedImage result;
    const ByteSource file = memory_source(data, size);
    std::string problem;
    const std::optional<Layout> found = read_layout(file, &problem);
    if (!found)
        return result;
    const Layout& layout = *found;
    const uint32_t width = layout.header.width, height = layout.header.height;
    const bool palette = layout.bits == 1 || layout.bits == 4 || layout.bits == 8;
    if (layout.compression != 0 || !(palette || layout.bits == 24 || layout.bits == 32) ||
        !decodable_size(width, height) || layout.dataOffset + layout.rowBytes * height > size)
        return result;

    // The palette as gray values; entries the file does not hold stay black.
    uint8_t grayOf[256] = {};
    if (palette) {
        const size_t entrySize = layout.core ? 3 : 4;
        size_t entries = size_t(1) << layout.bits;
        if (!layout.core && layout.coloursUsed != 0 && layout.coloursUsed < entries)
            entries = layout.coloursUsed;
        const size_t paletteAt = fileHeaderSize + layout.headerSize;
        if (paletteAt + entries * entrySize > size)
            return result;
        for (size_t i = 0; i < entries; ++i) {
            const unsigned char* e = data + paletteAt + i * entrySize;
            grayOf[i] = gray_of(e[2], e[1], e[0]);
        }
    }

    cv::Mat image(int(height), int(width), CV_8UC1);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* in = data + layout.dataOffset + layout.rowBytes * y;
        uchar* row = image.ptr<uchar>(int(layout.topDown ? y : height - 1 - y));
        switch (layout.bits) {
        case 1:
            for (uint32_t x = 0; x < width; ++x)
                row[x] = grayOf[(in[x / 8] >> (7 - x % 8)) & 1];
            break;
        case 4:
            for (uint32_t x = 0; x < width; ++x)
                row[x] = grayOf[(in[x / 2] >> (x % 2 ? 0 : 4)) & 15];
            break;
        case 8:
            for (uint32_t x = 0; x < width; ++x)
                row[x] = grayOf[in[x]];
            break;
        default: {
            const size_t step = layout.bits / 8;
            for (uint32_t x = 0; x < width; ++x)
                row[x] = gray_of(in[step * x + 2], in[step * x + 1], in[step * x]);
        }
        }
    }
    result.image = image;
    return result;
}

} // namespace

const Format& bmp_format()
{
    static const Format format{"BMP",      {"bmp", "dib"}, "not an 8-bit uncompressed BMP", starts, encode, header_of,
                               ends_whole, decode};
    return format;
}

} // namespace image_format
