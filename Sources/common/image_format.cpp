// The list of formats and what is shared by them: lookup by extension or by first
// bytes, and the EXIF orientation that JPEG and PNG files may carry.
#include "image_format.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image_format_detail.h"

namespace image_format {

namespace {

std::string lower_case(std::string text)
{
    // The cast to unsigned char keeps negative char values valid input for tolower.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The whole file at path, or nothing; only a regular file is read.
bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes)
{
    // O_CLOEXEC keeps the descriptor from being inherited by programs the process executes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    // Only a regular file is read; a directory, pipe or device gives false.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        // The buffer is sized from st_size. A read returning 0 or an error ends the loop, and the
        // resize below keeps only the bytes read, while ok stays true.
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A read interrupted by a signal is retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        bytes.resize(done);
    }
    ::close(fd);
    return ok;
}

} // namespace

ByteSource memory_source(const unsigned char* data, size_t size)
{
    // Only the pointer is captured, so the buffer must outlive the source. Ranges are checked by
    // ByteSource::at before read is called, and a zero count skips memcpy.
    return {size, [data](uint64_t offset, size_t count, unsigned char* out) {
                if (count)
                    std::memcpy(out, data + offset, count);
                return true;
            }};
}

const std::vector<const Format*>& formats()
{
    // Built once on first use. The order matters: format_of_bytes returns the first format that
    // accepts the bytes.
    static const std::vector<const Format*> list = {&png_format(), &jpeg_format(), &bmp_format(), &tiff_format(),
                                                    &netpbm_format()};
    return list;
}

const Format* format_of_extension(const std::string& extension)
{
    // Only the query is lowered; stored extensions are already lower case.
    const std::string lower = lower_case(extension);
    for (const Format* format : formats())
        for (const std::string& known : format->extensions)
            if (known == lower)
                return format;
    return nullptr;
}

const Format* format_of_bytes(const unsigned char* data, size_t size)
{
    for (const Format* format : formats())
        if (format->starts(data, size))
            return format;
    return nullptr;
}

bool writable_image_type(const std::string& extension) { return format_of_extension(extension) != nullptr; }

bool encode_image(const cv::Mat& gray, const std::string& extension, Resolution resolution,
                  std::vector<unsigned char>& out)
{
    // out is cleared first, so it is empty whenever false is returned for an unknown extension.
    out.clear();
    const Format* format = format_of_extension(extension);
    return format && format->encode(gray, resolution, out);
}

HeaderResult read_header(const unsigned char* data, size_t size)
{
    const Format* format = format_of_bytes(data, size);
    if (!format)
        return {std::nullopt, "not an image that can be read"};
    return format->read_header(memory_source(data, size));
}

DecodedImage decode_gray(const unsigned char* data, size_t size)
{
    const Format* format = format_of_bytes(data, size);
    // An unrecognised format gives an empty image with damaged false.
    return format ? format->decode_gray(data, size) : DecodedImage{};
}

cv::Mat read_gray_file(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, bytes))
        return {};
    DecodedImage decoded = decode_gray(bytes.data(), bytes.size());
    // Only the image is returned; a damaged decode already carries no pixels.
    return decoded.image;
}

HeaderResult read_file_header(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // strerror is taken at once, while errno still describes the open failure.
    if (fd < 0)
        return {std::nullopt, std::strerror(errno)};
    struct stat info = {};
    HeaderResult result{std::nullopt, "not a regular file"};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        auto read_at = [fd](uint64_t offset, size_t count, unsigned char* out) {
            size_t done = 0;
            while (done < count) {
                // pread reads at an absolute offset without moving the file position. A 0 return
                // (end of file) or an error gives false.
                const ssize_t got = ::pread(fd, out + done, count - done, off_t(offset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                done += size_t(got);
            }
            return true;
        };
        // The headers a format reads lie in the file's first bytes, taken in one
        // read (a header is read in many small pieces); reads beyond go to the file.
        unsigned char head[4096];
        // At most 4096 bytes: a 1000-byte file is read whole, and a larger file gives its first
        // 4096.
        const size_t headSize = size_t(std::min<uint64_t>(uint64_t(info.st_size), sizeof head));
        if (read_at(0, headSize, head)) {
            // The reader captures head by reference, so it is valid only inside this function,
            // while read_header runs. A range lying wholly within head is served from memory; one
            // that crosses its end is read from the file in full.
            const ByteSource file{uint64_t(info.st_size), [&](uint64_t offset, size_t count, unsigned char* out) {
                                      if (offset + count <= headSize) {
                                          std::memcpy(out, head + offset, count);
                                          return true;
                                      }
                                      return read_at(offset, count, out);
                                  }};
            // Format detection sees at most the first 8 bytes.
            const size_t n = std::min<size_t>(headSize, 8);
            const Format* format = format_of_bytes(head, n);
            result = format ? format->read_header(file) : HeaderResult{std::nullopt, "not an image that can be read"};
        } else {
            result = {std::nullopt, "not an image that can be read"};
        }
    }
    ::close(fd);
    return result;
}

namespace detail {

int exif_orientation(const unsigned char* data, size_t size)
{
    // Anything that cannot be parsed yields 1, the orientation that leaves the picture as stored.
    if (size < 8)
        return 1;
    // A TIFF-style header: II for little-endian or MM for big-endian, then 42, then the offset of
    // the first directory.
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M'))
        return 1;
    auto u16 = [&](size_t at) { return little ? little16(data + at) : big16(data + at); };
    auto u32 = [&](size_t at) { return little ? little32(data + at) : big32(data + at); };
    if (u16(2) != 42)
        return 1;
    const size_t directory = u32(4);
    // size is at least 8 here, so size - 2 cannot wrap; this keeps the 2-byte entry count inside
    // the data.
    if (directory > size - 2)
        return 1;
    const size_t entries = u16(directory);
    for (size_t e = 0; e < entries; ++e) {
        // Each directory entry is 12 bytes: tag, type, count, then a 4-byte value field whose
        // first two bytes hold a SHORT value.
        const size_t at = directory + 2 + 12 * e;
        if (at + 12 > size)
            return 1;
        if (u16(at) == 0x0112) { // Orientation, one SHORT
            const uint32_t value = u16(at + 8);
            // Values outside 1..8 are treated as 1.
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

void apply_orientation(cv::Mat& image, int orientation)
{
    // 2..4 mirror the picture; 5..8 swap its rows and columns first.
    if (orientation >= 5 && orientation <= 8)
        cv::transpose(image, image);
    // After the transpose, 6 becomes a clockwise quarter turn and 8 a counter-clockwise one; 5 is
    // the transpose alone. Without it, 2 mirrors, 3 turns by half, and 4 flips vertically; 1 and
    // any other value leave the image unchanged.
    switch (orientation) {
    case 2:
    case 6:
        cv::flip(image, image, 1); // left to right
        break;
    case 3:
    case 7:
        cv::flip(image, image, -1); // both ways
        break;
    case 4:
    case 8:
        cv::flip(image, image, 0); // top to bottom
        break;
    default:
        break;
    }
}

} // namespace detail

} // namespace image_format
