/*
 * Turns an encoded picture into an 8-bit gray impression source, or into a reason text when it
 * cannot. decode_input_image reads only the header first and refuses any declared size other than
 * the impression grid before decode_gray runs. It then checks the decoded result again: damage,
 * emptiness, then size. read_input_image opens the file, checks it is a regular file within
 * maxInputImageBytes, reads every byte and hands them to decode_input_image. In each result,
 * either problem is set and image is empty, or image is set and problem is empty.
 */
#include "input_image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "image_format.h"
#include "noise.h"

namespace {

const char* const unreadable = "not an image that can be read";

// Builds the size-refusal text from the size found and noise::impressionCols by
// noise::impressionRows, as in "300 x 400 pixels, impressions need ..." followed by the required
// size.
std::string size_problem(long long width, long long height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, impressions need " +
        std::to_string(noise::impressionCols) + " x " + std::to_string(noise::impressionRows);
}

} // namespace

std::optional<DeclaredSize> declared_image_size(const unsigned char* data, size_t size)
{
    const image_format::HeaderResult found = image_format::read_header(data, size);
    if (!found.header)
        return std::nullopt;
    return DeclaredSize{found.header->width, found.header->height};
}

InputImage decode_input_image(const unsigned char* data, size_t size)
{
    InputImage result;
    const std::optional<DeclaredSize> declared = declared_image_size(data, size);
    if (!declared) {
        result.problem = unreadable;
        return result;
    }
    // Refused on the header's word alone, so a small file declaring a huge picture never reaches
    // decode_gray.
    if (declared->width != noise::impressionCols || declared->height != noise::impressionRows) {
        result.problem = size_problem(declared->width, declared->height);
        return result;
    }
    const image_format::DecodedImage decoded = image_format::decode_gray(data, size);
    // Damage is checked first, so a partly decoded picture is refused even when its pixels are
    // present.
    if (decoded.damaged) {
        result.problem = "the image data is damaged or cut short";
    } else if (decoded.image.empty()) {
        result.problem = unreadable;
    } else if (decoded.image.cols != noise::impressionCols || decoded.image.rows != noise::impressionRows) {
        // A picture turned by its own orientation tag, for one.
        result.problem = size_problem(decoded.image.cols, decoded.image.rows);
    } else {
        result.image = decoded.image;
    }
    return result;
}

InputImage read_input_image(const std::string& path)
{
    InputImage result;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before fstat rejects it, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.problem = std::strerror(errno);
        return result;
    }
    struct stat info = {};
    std::vector<unsigned char> bytes;
    // fstat on the open descriptor checks the very file that is then read, not whatever the path
    // names later.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.problem = "not a regular file";
    } else if (size_t(info.st_size) > maxInputImageBytes) {
        result.problem = "larger than " + std::to_string(maxInputImageBytes) + " bytes";
    } else {
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        // read may return fewer bytes than asked, so it loops; EINTR retries, and end of file (0)
        // or an error stops the loop.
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
    // Checked only after close, so the descriptor is closed on every path.
    if (!result.problem.empty())
        return result;
    return decode_input_image(bytes.data(), bytes.size());
}
