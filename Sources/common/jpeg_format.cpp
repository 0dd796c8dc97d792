// JPEG with libjpeg.
//
// Encoding: one gray component, baseline, quality 95, libjpeg's default Huffman
// tables, no restart markers; a JFIF segment that says 500 x 500 dots per inch
// (or, without a resolution, the JFIF default of 1 x 1 with no unit).
//
// Decoding to gray: libjpeg's own conversion (the luminance of a colour picture);
// a picture of four components (CMYK, YCCK) is read as CMYK and each pixel made
// gray from it. A decoder warning (data cut short, damaged entropy data) marks the
// result damaged. An EXIF orientation in the first APP1 segment turns the picture
// upright.
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "image_format.h"
#include "image_format_detail.h"

namespace image_format {

namespace {

using namespace detail;

constexpr int quality = 95;

// libjpeg reports through these: an error jumps back, a warning is counted, and
// nothing is printed.
struct QuietErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void error_exit(j_common_ptr info) { std::longjmp(reinterpret_cast<QuietErrors*>(info->err)->back, 1); }
void no_output(j_common_ptr) {}

jpeg_error_mgr* quiet_errors(QuietErrors& errors)
{
    jpeg_error_mgr* manager = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = error_exit;
    errors.manager.output_message = no_output;
    return manager;
}

// The compressed bytes go straight into the vector, in pieces of 16 KiB.
struct VectorDestination {
    jpeg_destination_mgr manager;
    std::vector<unsigned char>* out;
    size_t used; // bytes of out already written
};

constexpr size_t piece = 16384;

void init_destination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->out->resize(piece);
    dest->used = 0;
    dest->manager.next_output_byte = dest->out->data();
    dest->manager.free_in_buffer = piece;
}

boolean empty_output_buffer(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->used = dest->out->size();
    dest->out->resize(dest->used + piece);
    dest->manager.next_output_byte = dest->out->data() + dest->used;
    dest->manager.free_in_buffer = piece;
    return TRUE;
}

void term_destination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->out->resize(dest->out->size() - dest->manager.free_in_buffer);
}

bool starts(const unsigned char* data, size_t size)
{
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

bool encode(const cv::Mat& gray, Resolution resolution, std::vector<unsigned char>& out)
{
    out.clear();
    if (gray.empty() || gray.type() != CV_8UC1 || gray.cols > 65500 || gray.rows > 65500)
        return false;
    // Only plain C objects are made after setjmp: the jump back skips no destructor.
    jpeg_compress_struct info;
    QuietErrors errors;
    VectorDestination dest{};
    dest.out = &out;
    dest.manager.init_destination = init_destination;
    dest.manager.empty_output_buffer = empty_output_buffer;
    dest.manager.term_destination = term_destination;
    info.err = quiet_errors(errors);
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        out.clear();
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &dest.manager;
    info.image_width = JDIMENSION(gray.cols);
    info.image_height = JDIMENSION(gray.rows);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.restart_interval = 0;
    jpeg_set_quality(&info, quality, TRUE);
    if (resolution == Resolution::Ppi500) {
        info.density_unit = 1; // dots per inch
        info.X_density = dotsPerInch;
        info.Y_density = dotsPerInch;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(gray.ptr<uchar>(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The segments after the start of image, up to the first start of frame (SOF0..
// SOF15 but DHT, JPG and DAC), which holds precision, height, width and the number
// of components.
HeaderResult header_of(const ByteSource& file)
{
    unsigned char b[10];
    if (!file.at(0, 2, b) || b[0] != 0xff || b[1] != 0xd8)
        return {std::nullopt, "not a JPEG file"};
    uint64_t at = 2;
    for (;;) {
        if (!file.at(at, 2, b))
            return {std::nullopt, truncated};
        if (b[0] != 0xff)
            return {std::nullopt, "not a JPEG file"};
        const unsigned marker = b[1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) // end of image, or scan data before any frame
            return {std::nullopt, "no frame header in the JPEG file"};
        if (!file.at(at + 2, 2, b + 2))
            return {std::nullopt, truncated};
        const uint32_t length = big16(b + 2);
        if (length < 2)
            return {std::nullopt, "not a JPEG file"};
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            if (length < 8 || !file.at(at + 4, 6, b + 4))
                return {std::nullopt, truncated};
            ImageHeader header;
            header.bitDepth = b[4];
            header.height = big16(b + 5);
            header.width = big16(b + 7);
            header.channels = b[9];
            header.gray8 = header.bitDepth == 8 && header.channels == 1;
            return {header, {}};
        }
        at += 2 + length;
    }
}

bool ends_whole(const ByteSource& file, const ImageHeader&)
{
    unsigned char tail[2];
    return file.size >= 4 && file.at(file.size - 2, 2, tail) && tail[0] == 0xff && tail[1] == 0xd9;
}

// The gray value of a CMYK pixel as stored by Adobe (inverted), each of C, M, Y
// first darkened by K.
uint8_t gray_of_cmyk(const unsigned char* p)
{
    const int k = p[3];
    const int c = k - ((255 - p[0]) * k >> 8), m = k - ((255 - p[1]) * k >> 8), y = k - ((255 - p[2]) * k >> 8);
    return gray_of(c, m, y);
}

DecodedImage decode(const unsigned char* data, size_t size)
{
    DecodedImage result;
    const std::optional<ImageHeader> header = header_of(memory_source(data, size)).header;
    if (!header || !decodable_size(header->width, header->height))
        return result;
    cv::Mat image(int(header->height), int(header->width), CV_8UC1);
    volatile int orientation = 1; // set after setjmp
    volatile bool clean = false;
    {
        // Only plain C objects are made after setjmp: the jump back skips no
        // destructor. The row buffer belongs to the decoder's own memory pool.
        jpeg_decompress_struct info;
        QuietErrors errors;
        info.err = quiet_errors(errors);
        if (setjmp(errors.back)) {
            jpeg_destroy_decompress(&info);
            return result;
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
        jpeg_read_header(&info, TRUE);
        const bool cmyk = info.num_components == 4;
        info.out_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
            if (marker->marker == JPEG_APP0 + 1) {
                // The TIFF structure follows "Exif\0\0".
                if (marker->data_length > 6)
                    orientation = exif_orientation(marker->data + 6, marker->data_length - 6);
                break;
            }
        jpeg_start_decompress(&info);
        if (info.output_width != JDIMENSION(image.cols) || info.output_height != JDIMENSION(image.rows) ||
            info.output_components != (cmyk ? 4 : 1))
            std::longjmp(errors.back, 1); // a conversion libjpeg did not make
        JSAMPARRAY buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                      info.output_width * JDIMENSION(info.output_components), 1);
        while (info.output_scanline < info.output_height) {
            uchar* row = image.ptr<uchar>(int(info.output_scanline));
            if (cmyk) {
                jpeg_read_scanlines(&info, buffer, 1);
                for (int c = 0; c < image.cols; ++c)
                    row[c] = gray_of_cmyk(buffer[0] + 4 * c);
            } else {
                JSAMPROW into = row;
                jpeg_read_scanlines(&info, &into, 1);
            }
        }
        jpeg_finish_decompress(&info);
        clean = errors.manager.num_warnings == 0;
        jpeg_destroy_decompress(&info);
    }
    if (!clean) {
        result.damaged = true;
        return result;
    }
    apply_orientation(image, orientation);
    result.image = image;
    return result;
}

} // namespace

const Format& jpeg_format()
{
    static const Format format{"JPEG",     {"jpg", "jpeg", "jpe"}, "not an 8-bit gray JPEG", starts, encode, header_of,
                               ends_whole, decode};
    return format;
}

} // namespace image_format
