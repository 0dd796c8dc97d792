// PNG with libpng.
//
// Encoding: 8-bit gray, no interlace; the chunks are IHDR, pHYs (with 500 ppi),
// the picture data, IEND. The compression is png_compression()'s below: the rows
// unfiltered, compressed whole by libdeflate into one IDAT chunk, which libpng
// writes among its own. The bytes differ from the files of earlier versions, never
// the pixels.
//
// Decoding to gray uses libpng's own transformations: 16-bit samples keep their
// high byte, 1..4-bit gray is widened to 8 bits, a palette is expanded to its
// colours, alpha and transparency are dropped (not composed), colour becomes
// 0.299 R + 0.587 G + 0.114 B by libpng's rgb-to-gray. An eXIf orientation turns
// the picture upright.
#include <csetjmp>
#include <cstring>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include "image_format.h"
#include "image_format_detail.h"

namespace image_format {

namespace {

using namespace detail;

constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// libpng reports through these: an error jumps back to the caller's setjmp, a
// warning is dropped (nothing reaches standard error).
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}


void append_to_vector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

bool starts(const unsigned char* data, size_t size) { return size >= 8 && std::memcmp(data, signature, 8) == 0; }

} // namespace

// The compression of every PNG Velkor writes: unfiltered rows, compressed by
// libdeflate at level 1. The pictures are two-level (masters) or mostly so
// (impressions), long runs of 0 and of 255, and each is compressed as one buffer,
// which libdeflate does faster than zlib's stream and at a better ratio; libpng
// keeps writing the file's other chunks. Measured by bench/bench_image_formats
// against zlib's run-length strategy on unfiltered rows (the settings before it),
// in one run: a master 8 % smaller (11,739 against 12,722 bytes) and 36 % faster
// to encode (282 against 440 us), an impression 12 % smaller (21,207 against
// 23,972 bytes) and 31 % faster (426 against 613 us); zlib's run-length strategy
// itself had been 17-20 % smaller and up to a quarter faster than the Sub filter
// used first. Higher levels of libdeflate shrink the files by another 10-30 % at
// two to five times the time.
PngCompression detail::png_compression() { return {Z_BEST_SPEED, Z_RLE, PNG_FILTER_NONE, 1}; }

namespace {

// The rows, each after its filter byte 0 (none), compressed whole as a zlib
// stream by libdeflate.
bool deflate_rows(const cv::Mat& gray, int level, std::vector<unsigned char>& stream)
{
    const size_t rowBytes = size_t(gray.cols) + 1;
    std::vector<unsigned char> raw(rowBytes * size_t(gray.rows));
    for (int r = 0; r < gray.rows; ++r) {
        unsigned char* row = raw.data() + rowBytes * size_t(r);
        row[0] = 0;
        std::memcpy(row + 1, gray.ptr<uchar>(r), size_t(gray.cols));
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        return false;
    stream.resize(libdeflate_zlib_compress_bound(compressor, raw.size()));
    const size_t size = libdeflate_zlib_compress(compressor, raw.data(), raw.size(), stream.data(), stream.size());
    libdeflate_free_compressor(compressor);
    stream.resize(size);
    return size > 0;
}

} // namespace

bool detail::encode_png(const cv::Mat& gray, Resolution resolution, PngCompression compression,
                        std::vector<unsigned char>& out)
{
    out.clear();
    if (gray.empty() || gray.type() != CV_8UC1)
        return false;
    const bool wholeDeflate = compression.deflateLevel > 0;
    std::vector<unsigned char> stream;
    if (wholeDeflate && !deflate_rows(gray, compression.deflateLevel, stream))
        return false;
    // Nothing with a destructor is made between setjmp and the end of the work.
    std::vector<png_bytep> rows(size_t(gray.rows));
    for (int r = 0; r < gray.rows; ++r)
        rows[size_t(r)] = const_cast<png_bytep>(gray.ptr<uchar>(r));
    out.reserve(size_t(gray.total()) / 4 + 1024);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, append_to_vector, no_flush);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
    png_set_compression_level(png, compression.level);
    png_set_compression_strategy(png, compression.strategy);
    png_set_IHDR(png, info, png_uint_32(gray.cols), png_uint_32(gray.rows), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (resolution == Resolution::Ppi500)
        png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (wholeDeflate) {
        static const png_byte idat[5] = {'I', 'D', 'A', 'T', 0};
        static const png_byte iend[5] = {'I', 'E', 'N', 'D', 0};
        png_write_chunk(png, idat, stream.data(), stream.size());
        png_write_chunk(png, iend, nullptr, 0);
    } else {
        png_write_image(png, rows.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return true;
}

namespace {

bool encode(const cv::Mat& gray, Resolution resolution, std::vector<unsigned char>& out)
{
    return encode_png(gray, resolution, png_compression(), out);
}

HeaderResult header_of(const ByteSource& file)
{
    unsigned char head[33];
    if (!file.at(0, sizeof head, head) || std::memcmp(head, signature, 8) != 0 || big32(head + 8) != 13 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return {std::nullopt, "not a PNG file"};
    ImageHeader header;
    header.width = big32(head + 16);
    header.height = big32(head + 20);
    header.bitDepth = head[24];
    const int colourType = head[25];
    header.channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    header.gray8 = header.bitDepth == 8 && colourType == 0;
    return {header, {}};
}

bool ends_whole(const ByteSource& file, const ImageHeader&)
{
    static const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    unsigned char tail[12];
    return file.size >= 33 + sizeof tail && file.at(file.size - 12, 12, tail) && std::memcmp(tail, end, 12) == 0;
}

struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

void read_from_memory(png_structp png, png_bytep out, size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->at)
        png_error(png, "the data ends early");
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
}

DecodedImage decode(const unsigned char* data, size_t size)
{
    DecodedImage result;
    const std::optional<ImageHeader> header = header_of(memory_source(data, size)).header;
    if (!header || !decodable_size(header->width, header->height))
        return result;
    // The rows are laid out before setjmp, so the jump back skips no destructor.
    cv::Mat image(int(header->height), int(header->width), CV_8UC1);
    std::vector<png_bytep> rows(size_t(image.rows));
    for (int r = 0; r < image.rows; ++r)
        rows[size_t(r)] = image.ptr<uchar>(r);
    MemoryReader reader{data, size, 0};
    volatile int orientation = 1; // set after setjmp

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png)
        return result;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!endInfo || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return result;
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    png_set_strip_alpha(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colourType & PNG_COLOR_MASK_COLOR)
        png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, 0.299, 0.587);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(image.cols))
        png_error(png, "not one byte per pixel");
    png_read_image(png, rows.data());
    png_read_end(png, endInfo);
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) || png_get_eXIf_1(png, endInfo, &exifSize, &exif))
        orientation = exif_orientation(exif, exifSize);
    png_destroy_read_struct(&png, &info, &endInfo);
    apply_orientation(image, orientation);
    result.image = image;
    return result;
}

} // namespace

const Format& png_format()
{
    static const Format format{"PNG",      {"png"},      "not an 8-bit gray PNG", starts, encode, header_of,
                               ends_whole, decode};
    return format;
}

} // namespace image_format
