/*
 * Writes job files through a temporary file named for its writer, renamed into place only after
 * every write and the close succeeded, and clears temporary files whose writers can no longer need
 * them. write_file_atomically either appends to the thread's capture vector or drives an
 * atomic_file_writer through expect_bytes, append and commit; write_text_file and write_image_file
 * go through it. partial_file_path builds the ".<name>.<host>-<pid>.part" names that
 * parse_partial_name reads back for remove_partial_files. Failures are kept per thread in a
 * bounded deque that take_write_failures drains and failure_line searches.
 */
#include "file_output.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "number_text.h"
#include "per_thread.h"

namespace {

// Consulted by each writer's constructor; true there sets ENOSPC, so the appends write nothing and
// commit fails.
std::function<bool(const std::string&)> failureHook;

constexpr const char* partSuffix = ".part";

// Tests of interrupted jobs set VELKOR_TEST_KILL_AT_FILE=k: the process kills
// itself (SIGKILL) while the k-th file it writes is half written.
long kill_at_file()
{
    // Read once per process; unset or non-numeric text gives 0, which turns the kill off.
    static const long k = [] {
        const char* text = std::getenv("VELKOR_TEST_KILL_AT_FILE");
        return text ? std::atol(text) : 0L;
    }();
    return k;
}
// Raised only while the kill switch is set, so it counts the temporary files opened and the k-th
// one is the one killed.
std::atomic<long> filesStarted{0};

// Owned by the caller; while set, write_file_atomically stores files here instead of touching the
// disk.
thread_local std::vector<CapturedFile>* capturedFiles = nullptr;

// The failures noted on this thread, at most maxNotedFailures of them (per_thread:
// noting a failure while memory runs out must not end the process).
constexpr size_t maxNotedFailures = 1000;
struct NotedFailures {
    std::deque<WriteFailure> list;
};

void note_failure(const std::string& path, const std::string& reason)
{
    // A bad_alloc from creating the thread's list or growing it is caught, so the failure goes
    // unnoted instead of throwing out of a writer.
    try {
        std::deque<WriteFailure>& noted = per_thread<NotedFailures>().list;
        // Dropping the oldest first keeps the list at 1000 entries.
        if (noted.size() >= maxNotedFailures)
            noted.pop_front();
        noted.push_back({path, reason});
    } catch (const std::bad_alloc&) {
        // The reason is left out of the line; the failure itself is still reported.
    }
}

// The host's short name, with every byte that is no letter, digit, '_' or '-'
// replaced by '_' (the name becomes part of file names).
const std::string& host_tag()
{
    static const std::string host = [] {
        char name[256] = {};
        // Only size - 1 bytes are offered, so the zeroed last byte keeps a truncated name
        // terminated.
        if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
            std::strcpy(name, "host");
        std::string text(name);
        // Cuts at the first dot ("node3.cluster" gives "node3"); with no dot, npos keeps the whole
        // name.
        text = text.substr(0, text.find('.'));
        for (char& c : text)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
                c = '_';
        // Empty when the host name began with a dot.
        return text.empty() ? std::string("host") : text;
    }();
    return host;
}

// The writer tag of this process: "<host>-<pid>".
std::string writer_tag() { return host_tag() + "-" + std::to_string(::getpid()); }

// A temporary file's writer, read from its name: the older form has none.
struct PartialName {
    std::string finalName;
    bool tagged = false;
    std::string host;
    long long pid = 0;
};

std::optional<PartialName> parse_partial_name(const std::string& name, const char* suffix)
{
    const size_t suffixLength = std::strlen(suffix);
    // Needs a leading dot, the suffix and at least one byte between: ".a.part" gives the inner
    // name "a".
    if (name.size() <= suffixLength + 1 || name[0] != '.' ||
        name.compare(name.size() - suffixLength, suffixLength, suffix) != 0)
        return std::nullopt;
    const std::string inner = name.substr(1, name.size() - suffixLength - 1);
    PartialName parsed;
    parsed.finalName = inner;
    // Only ".part" files had the older form without a writer.
    const bool untaggedForm = std::strcmp(suffix, partSuffix) == 0;
    // Example: ".12.png.node3-417.part" has inner "12.png.node3-417"; the tag after the last dot
    // splits at its last dash into host "node3" and pid 417, leaving final name "12.png".
    const size_t dot = inner.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string tag = inner.substr(dot + 1);
        const size_t dash = tag.rfind('-');
        // tag.size() - dash <= 11 limits the pid to at most 10 digits.
        bool digits = dash != std::string::npos && dash + 1 < tag.size() && tag.size() - dash <= 11;
        for (size_t i = dash + 1; digits && i < tag.size(); ++i)
            digits = std::isdigit(static_cast<unsigned char>(tag[i]));
        // The host part must be non-empty and made only of the bytes host_tag keeps.
        bool hostChars = digits && dash > 0;
        for (size_t i = 0; hostChars && i < dash; ++i)
            hostChars = std::isalnum(static_cast<unsigned char>(tag[i])) || tag[i] == '_' || tag[i] == '-';
        if (hostChars) {
            parsed.finalName = inner.substr(0, dot);
            parsed.tagged = true;
            parsed.host = tag.substr(0, dash);
            parsed.pid = std::atoll(tag.c_str() + dash + 1);
        }
    }
    // An untagged name stands only for ".part" (".12.png.part" gives "12.png"); with another
    // suffix it is not a temporary name.
    if (!parsed.tagged && !untaggedForm)
        return std::nullopt;
    return parsed;
}

bool process_lives(long long pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only tests existence; EPERM means the process exists but belongs to another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool regular_file_at(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool fail(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

void set_write_failure_hook(std::function<bool(const std::string& path)> hook) { failureHook = std::move(hook); }

std::string partial_file_path(const std::string& path, const char* suffix)
{
    // A path without a slash keeps no directory, so "a.png" gives ".a.png.<host>-<pid>.part"
    // beside it in the working directory.
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + "." + writer_tag() + suffix;
}

std::optional<std::string> final_name_of_partial(const std::string& name, const char* suffix)
{
    const std::optional<PartialName> parsed = parse_partial_name(name, suffix);
    if (!parsed)
        return std::nullopt;
    return parsed->finalName;
}

void note_write_failure(const std::string& path, const std::string& reason) { note_failure(path, reason); }

std::vector<WriteFailure> take_write_failures()
{
    // The list is emptied after copying, so each failure is returned once, oldest first.
    std::deque<WriteFailure>& noted = per_thread<NotedFailures>().list;
    std::vector<WriteFailure> failures(noted.begin(), noted.end());
    noted.clear();
    return failures;
}

std::string failure_line(const std::string& path, const std::vector<WriteFailure>& failures)
{
    // Searched newest first so the latest reason for the path wins; entries with an empty reason
    // are passed over.
    for (auto it = failures.rbegin(); it != failures.rend(); ++it)
        if (it->path == path && !it->reason.empty())
            return path + ": " + it->reason;
    return path;
}

void capture_files_on_this_thread(std::vector<CapturedFile>* into) { capturedFiles = into; }

bool write_file_atomically(const std::string& path, const char* data, size_t size, std::string* reason)
{
    // Captured files bypass the failure hook, the kill switch and the disk, and always succeed.
    if (capturedFiles) {
        capturedFiles->push_back({path, std::string(data, size)});
        return true;
    }
    atomic_file_writer writer(path);
    // data outlives the writer here, so commit can compare the final file with it byte by byte.
    writer.expect_bytes(data, size);
    writer.append(data, size);
    return writer.commit(reason);
}

atomic_file_writer::atomic_file_writer(const std::string& finalPath)
    : path(finalPath), temporary(partial_file_path(finalPath))
{
    // On failure errno is kept in error; the appends then write nothing and commit reports it.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return;
    }
    // ++filesStarted is evaluated only when the switch is set.
    killAtFirstWrite = kill_at_file() > 0 && ++filesStarted == kill_at_file();
    if (failureHook && failureHook(path))
        error = ENOSPC;
}

atomic_file_writer::~atomic_file_writer()
{
    // A committed writer has already closed fd and renamed or removed its temporary file.
    if (committed)
        return;
    if (fd >= 0)
        ::close(fd);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

bool atomic_file_writer::append(const char* data, size_t size)
{
    // Writes half of the first piece and kills the process, leaving a half-written temporary file
    // for the tests of interrupted jobs.
    if (killAtFirstWrite) {
        [[maybe_unused]] const ssize_t half = ::write(fd, data, size / 2);
        ::raise(SIGKILL);
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so it loops; EINTR retries, any other error stops
    // this and every later piece.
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
    // Counts only bytes write accepted; final_file_is_ours compares the final file's size with it.
    written += done;
    return !error;
}

bool atomic_file_writer::final_file_is_ours() const
{
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO; fstat then rejects anything
    // not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info = {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) == written;
    // Without expected bytes, or with a count that differs from written, a matching size alone
    // counts as ours.
    if (same && expected.data() && expected.size() == written) {
        std::vector<char> bytes(65536);
        for (size_t done = 0; same && done < expected.size();) {
            const ssize_t n = ::read(fd, bytes.data(), std::min(bytes.size(), expected.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 or an error before all expected bytes were compared ends the loop as not
            // the same.
            same = n > 0 && std::memcmp(bytes.data(), expected.data() + done, size_t(n)) == 0;
            done += n > 0 ? size_t(n) : 0;
        }
    }
    ::close(fd);
    return same;
}

bool atomic_file_writer::commit(std::string* reason)
{
    if (fd >= 0) {
        // A failed close counts as a failed write unless an earlier error is already recorded.
        if (::close(fd) != 0 && !error)
            error = errno;
        fd = -1;
    }
    // rename replaces an existing final file in one step, so a reader sees either the old whole
    // file or the new one.
    if (!error && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        // Another process cleared the temporary file away because it found the
        // final file there: made, when that file is what this writer wrote.
        if (error == ENOENT && final_file_is_ours()) {
            committed = true;
            return true;
        }
    }
    // On failure the temporary file is removed, the failure noted for this thread, and an existing
    // final file is left as it was.
    if (error) {
        ::unlink(temporary.c_str());
        committed = true; // nothing left to remove
        note_failure(path, std::strerror(error));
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
    // The text after the last dot is the image type: "12.png" gives "png".
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) {
        note_failure(path, "no image type in the file name");
        return fail(reason, "no image type in the file name");
    }
    std::vector<unsigned char> encoded;
    // Encoding into memory means only a fully encoded image reaches write_file_atomically.
    if (!image_format::encode_image(image, path.substr(dot + 1), resolution, encoded)) {
        note_failure(path, "the image could not be encoded");
        return fail(reason, "the image could not be encoded");
    }
    return write_file_atomically(path, reinterpret_cast<const char*>(encoded.data()), encoded.size(), reason);
}

void remove_partial_files(const std::string& dir, const std::function<bool(const std::string&)>& owned,
                          const char* suffix)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    // Names are collected first and unlinked after closedir, so the directory is not changed while
    // readdir walks it.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(d)) {
        const std::optional<PartialName> parsed = parse_partial_name(entry->d_name, suffix);
        // Names that do not parse, that give an empty final name, or that `owned` rejects are left
        // alone.
        if (!parsed || parsed->finalName.empty() || (owned && !owned(parsed->finalName)))
            continue;
        // This process's own temporary files are its writers' business.
        if (parsed->tagged && parsed->host == host_tag() && parsed->pid == ::getpid())
            continue;
        // Stale when untagged, when of this host with its process gone, or when the final name is
        // already a regular file; another host's file without its final file stays.
        const bool leftOver = !parsed->tagged || (parsed->host == host_tag() && !process_lives(parsed->pid)) ||
                              regular_file_at(dir + "/" + parsed->finalName);
        if (leftOver)
            stale.push_back(dir + "/" + entry->d_name);
    }
    ::closedir(d);
    for (const std::string& path : stale)
        ::unlink(path.c_str());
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
        // Only "fp_" followed by the exact decimal form of a number in range counts: "fp_007"
        // fails the round trip because to_string gives "7".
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
