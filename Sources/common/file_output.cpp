#include "file_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "number_text.h"

namespace {

std::function<bool(const std::string&)> failureHook;

constexpr const char* partSuffix = ".part";

// Tests of interrupted jobs set VELKOR_TEST_KILL_AT_FILE=k: the process kills
// itself (SIGKILL) while the k-th file it writes is half written.
long kill_at_file()
{
    static const long k = [] {
        const char* text = std::getenv("VELKOR_TEST_KILL_AT_FILE");
        return text ? std::atol(text) : 0L;
    }();
    return k;
}
std::atomic<long> filesStarted{0};

thread_local std::vector<CapturedFile>* capturedFiles = nullptr;

bool fail(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

void set_write_failure_hook(std::function<bool(const std::string& path)> hook) { failureHook = std::move(hook); }

std::string partial_file_path(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + partSuffix;
}

void capture_files_on_this_thread(std::vector<CapturedFile>* into) { capturedFiles = into; }

bool write_file_atomically(const std::string& path, const char* data, size_t size, std::string* reason)
{
    if (capturedFiles) {
        capturedFiles->push_back({path, std::string(data, size)});
        return true;
    }
    atomic_file_writer writer(path);
    writer.append(data, size);
    return writer.commit(reason);
}

atomic_file_writer::atomic_file_writer(const std::string& finalPath)
    : path(finalPath), temporary(partial_file_path(finalPath))
{
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return;
    }
    killAtFirstWrite = kill_at_file() > 0 && ++filesStarted == kill_at_file();
    if (failureHook && failureHook(path))
        error = ENOSPC;
}

atomic_file_writer::~atomic_file_writer()
{
    if (committed)
        return;
    if (fd >= 0)
        ::close(fd);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

bool atomic_file_writer::append(const char* data, size_t size)
{
    if (killAtFirstWrite) {
        [[maybe_unused]] const ssize_t half = ::write(fd, data, size / 2);
        ::raise(SIGKILL);
    }
    size_t done = 0;
    while (!error && done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
        } else {
            done += size_t(n);
        }
    }
    return !error;
}

bool atomic_file_writer::commit(std::string* reason)
{
    if (fd >= 0) {
        if (::close(fd) != 0 && !error)
            error = errno;
        fd = -1;
    }
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        committed = true; // nothing left to remove
        return fail(reason, std::strerror(error));
    }
    committed = true;
    return true;
}

bool write_text_file(const std::string& path, const std::string& text, std::string* reason)
{
    return write_file_atomically(path, text.data(), text.size(), reason);
}

bool write_image_file(const std::string& path, const cv::Mat& image, std::string* reason,
                      image_format::Resolution resolution)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return fail(reason, "no image type in the file name");
    std::vector<unsigned char> encoded;
    if (!image_format::encode_image(image, path.substr(dot + 1), resolution, encoded))
        return fail(reason, "the image could not be encoded");
    return write_file_atomically(path, reinterpret_cast<const char*>(encoded.data()), encoded.size(), reason);
}

void remove_partial_files(const std::string& dir, const std::function<bool(const std::string&)>& owned)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    const size_t suffixLength = std::strlen(partSuffix);
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() > suffixLength + 1 && name[0] == '.' &&
            name.compare(name.size() - suffixLength, suffixLength, partSuffix) == 0 &&
            (!owned || owned(name.substr(1, name.size() - suffixLength - 1))))
            ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

void remove_partial_files_of_numbered_directories(const std::string& top, int first, int last,
                                                  const std::function<bool(const std::string&)>& owned)
{
    DIR* d = ::opendir(top.c_str());
    if (!d)
        return;
    std::vector<std::string> numbered;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.rfind("fp_", 0) != 0)
            continue;
        const std::optional<long long> number = whole_number(name.c_str() + 3);
        if (number && *number >= first && *number <= last && name == "fp_" + std::to_string(*number))
            numbered.push_back(top + "/" + name);
    }
    ::closedir(d);
    for (const std::string& dir : numbered)
        remove_partial_files(dir, owned);
}
