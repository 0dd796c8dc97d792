#include "input_image.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <jpeglib.h>
#include <opencv2/imgcodecs.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "noise.h"

namespace {

const char* const unreadable = "not an image that can be read";

uint32_t big_endian(const unsigned char* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

uint32_t little_endian(const unsigned char* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

bool starts_with(const unsigned char* data, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// PNG: the signature, then the IHDR chunk with width and height.
std::optional<DeclaredSize> png_size(const unsigned char* data, size_t size)
{
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return DeclaredSize{big_endian(data + 16, 4), big_endian(data + 20, 4)};
}

// JPEG: the segments after the start of image, up to the first start of frame
// (SOF0..SOF15 but DHT, JPG and DAC), which holds height and width.
std::optional<DeclaredSize> jpeg_size(const unsigned char* data, size_t size)
{
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        const size_t length = big_endian(data + at + 2, 2);
        if (length < 2)
            return std::nullopt;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > size || length < 7)
                return std::nullopt;
            return DeclaredSize{big_endian(data + at + 7, 2), big_endian(data + at + 5, 2)};
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, or scan data before any frame
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

// BMP: the information header's width and height (a negative height is a
// picture stored top row first).
std::optional<DeclaredSize> bmp_size(const unsigned char* data, size_t size)
{
    if (size < 26)
        return std::nullopt;
    const uint32_t headerSize = little_endian(data + 14, 4);
    if (headerSize == 12)
        return DeclaredSize{little_endian(data + 18, 2), little_endian(data + 20, 2)};
    const int32_t width = int32_t(little_endian(data + 18, 4));
    const int32_t height = int32_t(little_endian(data + 22, 4));
    return DeclaredSize{std::llabs(width), std::llabs(height)};
}

// TIFF: the first directory's ImageWidth (256) and ImageLength (257).
std::optional<DeclaredSize> tiff_size(const unsigned char* data, size_t size)
{
    if (size < 8)
        return std::nullopt;
    const bool little = data[0] == 'I';
    auto read = [&](size_t at, int bytes) -> uint32_t {
        return little ? little_endian(data + at, bytes) : big_endian(data + at, bytes);
    };
    const size_t directory = read(4, 4);
    if (directory + 2 > size || directory < 8)
        return std::nullopt;
    const size_t count = read(directory, 2);
    DeclaredSize declared{-1, -1};
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (entry + 12 > size)
            return std::nullopt;
        const uint32_t tag = read(entry, 2);
        const uint32_t type = read(entry + 2, 2);
        if (tag != 256 && tag != 257)
            continue;
        const long long value = type == 3 ? read(entry + 8, 2) : type == 4 ? read(entry + 8, 4) : -1;
        if (value < 0)
            return std::nullopt;
        (tag == 256 ? declared.width : declared.height) = value;
    }
    if (declared.width < 0 || declared.height < 0)
        return std::nullopt;
    return declared;
}

// libjpeg reports through these: a fatal error jumps back, a warning is counted
// (not printed).
struct QuietJpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void jpeg_error_exit(j_common_ptr info) { std::longjmp(reinterpret_cast<QuietJpegErrors*>(info->err)->back, 1); }
void jpeg_no_output(j_common_ptr) {}

// Decodes the JPEG once, without keeping the pixels, and tells whether the decoder
// had anything to say: data cut short or damaged is reported as a warning only.
bool jpeg_decodes_cleanly(const unsigned char* data, size_t size)
{
    // Only plain C objects live in this frame: the jump back skips no destructor.
    // The row buffer belongs to the decoder's own memory pool.
    jpeg_decompress_struct info;
    QuietJpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_error_exit;
    errors.manager.output_message = jpeg_no_output;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK)
        info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    const bool clean = errors.manager.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return clean;
}

std::string size_problem(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, impressions need " +
        std::to_string(noise::impressionCols) + " x " + std::to_string(noise::impressionRows);
}

} // namespace

std::optional<DeclaredSize> declared_image_size(const unsigned char* data, size_t size)
{
    if (starts_with(data, size, "\x89PNG\r\n\x1a\n", 8))
        return png_size(data, size);
    if (starts_with(data, size, "\xFF\xD8\xFF", 3))
        return jpeg_size(data, size);
    if (starts_with(data, size, "BM", 2))
        return bmp_size(data, size);
    if (starts_with(data, size, "II*\0", 4) || starts_with(data, size, "MM\0*", 4))
        return tiff_size(data, size);
    return std::nullopt;
}

InputImage decode_input_image(const unsigned char* data, size_t size)
{
    InputImage result;
    const std::optional<DeclaredSize> declared = declared_image_size(data, size);
    if (!declared) {
        result.problem = unreadable;
        return result;
    }
    if (declared->width != noise::impressionCols || declared->height != noise::impressionRows) {
        result.problem = size_problem(declared->width, declared->height);
        return result;
    }
    if (starts_with(data, size, "\xFF\xD8\xFF", 3) && !jpeg_decodes_cleanly(data, size)) {
        result.problem = "the image data is damaged or cut short";
        return result;
    }
    try {
        const cv::Mat encoded(1, int(size), CV_8UC1, const_cast<unsigned char*>(data));
        result.image = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        result.image.release();
    }
    if (result.image.empty()) {
        result.problem = unreadable;
    } else if (result.image.cols != noise::impressionCols || result.image.rows != noise::impressionRows) {
        // A picture turned by its own orientation tag, for one.
        result.problem = size_problem(result.image.cols, result.image.rows);
        result.image.release();
    } else if (result.image.type() != CV_8UC1) {
        result.problem = unreadable;
        result.image.release();
    }
    return result;
}

InputImage read_input_image(const std::string& path)
{
    InputImage result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.problem = std::strerror(errno);
        return result;
    }
    struct stat info = {};
    std::vector<unsigned char> bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.problem = "not a regular file";
    } else if (size_t(info.st_size) > maxInputImageBytes) {
        result.problem = "larger than " + std::to_string(maxInputImageBytes) + " bytes";
    } else {
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        bytes.resize(done); // a file that shrank while read is decoded as it was read
    }
    ::close(fd);
    if (!result.problem.empty())
        return result;
    return decode_input_image(bytes.data(), bytes.size());
}
