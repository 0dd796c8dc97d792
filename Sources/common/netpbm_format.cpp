// Binary netpbm gray maps (P5), written and read by hand: a text header ("P5",
// width, height, the largest value, separated by white space; comments from '#' to
// the line end) and, after one white-space byte, the rows of bytes.
//
// Encoding: "P5\n<width> <height>\n255\n" and the rows. The format has no
// resolution field.
//
// Decoding to gray: largest values up to 255 (one byte per sample), scaled to 255.
#include <cctype>
#include <cstring>

#include "image_format.h"
#include "image_format_detail.h"

namespace image_format {

namespace {

using namespace detail;

bool starts(const unsigned char* data, size_t size) { return size >= 3 && data[0] == 'P' && data[1] == '5' &&
                                                              std::isspace(data[2]); }

bool encode(const cv::Mat& gray, Resolution, std::vector<unsigned char>& out)
{
    out.clear();
    if (gray.empty() || gray.type() != CV_8UC1)
        return false;
    const std::string head = "P5\n" + std::to_string(gray.cols) + " " + std::to_string(gray.rows) + "\n255\n";
    out.resize(head.size() + gray.total());
    std::memcpy(out.data(), head.data(), head.size());
    for (int r = 0; r < gray.rows; ++r)
        std::memcpy(out.data() + head.size() + size_t(r) * size_t(gray.cols), gray.ptr<uchar>(r), size_t(gray.cols));
    return true;
}

// The header's three numbers and where the rows start.
struct Layout {
    uint32_t width = 0, height = 0, largest = 0;
    uint64_t dataOffset = 0;
};

// A netpbm header is short: 512 bytes hold any sensible one.
std::optional<Layout> read_layout(const ByteSource& file, std::string* problem)
{
    unsigned char head[512];
    const size_t n = size_t(std::min<uint64_t>(file.size, sizeof head));
    if (!file.at(0, n, head) || !starts(head, n)) {
        *problem = "not a PGM file";
        return std::nullopt;
    }
    size_t at = 2;
    uint64_t numbers[3] = {};
    for (uint64_t& number : numbers) {
        for (;;) { // white space and comments
            if (at < n && std::isspace(head[at]))
                ++at;
            else if (at < n && head[at] == '#')
                while (at < n && head[at] != '\n')
                    ++at;
            else
                break;
        }
        if (at >= n || !std::isdigit(head[at])) {
            *problem = at >= n ? truncated : "not a PGM file";
            return std::nullopt;
        }
        while (at < n && std::isdigit(head[at]) && number <= 0xffffffffu)
            number = number * 10 + uint64_t(head[at++] - '0');
    }
    if (at >= n || !std::isspace(head[at]) || numbers[0] > 0xffffffffu || numbers[1] > 0xffffffffu ||
        numbers[2] == 0 || numbers[2] > 65535) {
        *problem = at >= n ? truncated : "not a PGM file";
        return std::nullopt;
    }
    return Layout{uint32_t(numbers[0]), uint32_t(numbers[1]), uint32_t(numbers[2]), at + 1};
}

HeaderResult header_of(const ByteSource& file)
{
    std::string problem;
    const std::optional<Layout> layout = read_layout(file, &problem);
    if (!layout)
        return {std::nullopt, problem};
    ImageHeader header;
    header.width = layout->width;
    header.height = layout->height;
    header.channels = 1;
    header.bitDepth = layout->largest > 255 ? 16 : 8;
    header.gray8 = layout->largest == 255;
    return {header, {}};
}

uint64_t data_size(const Layout& layout)
{
    return uint64_t(layout.width) * layout.height * (layout.largest > 255 ? 2 : 1);
}

bool ends_whole(const ByteSource& file, const ImageHeader&)
{
    std::string problem;
    const std::optional<Layout> layout = read_layout(file, &problem);
    return layout && layout->dataOffset + data_size(*layout) == file.size;
}

DecodedImage decode(const unsigned char* data, size_t size)
{
    DecodedImage result;
    std::string problem;
    const std::optional<Layout> layout = read_layout(memory_source(data, size), &problem);
    if (!layout || layout->largest > 255 || !decodable_size(layout->width, layout->height) ||
        layout->dataOffset + data_size(*layout) > size)
        return result;
    cv::Mat image(int(layout->height), int(layout->width), CV_8UC1);
    const unsigned char* in = data + layout->dataOffset;
    for (int r = 0; r < image.rows; ++r) {
        uchar* row = image.ptr<uchar>(r);
        for (int c = 0; c < image.cols; ++c, ++in) {
            const uint32_t v = std::min<uint32_t>(*in, layout->largest);
            row[c] = uchar((v * 255 + layout->largest / 2) / layout->largest);
        }
    }
    result.image = image;
    return result;
}

} // namespace

const Format& netpbm_format()
{
    static const Format format{"PGM",      {"pgm", "pnm"}, "not an 8-bit gray PGM", starts, encode, header_of,
                               ends_whole, decode};
    return format;
}

} // namespace image_format
