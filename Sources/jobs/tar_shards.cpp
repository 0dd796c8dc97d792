/*
 * Builds a packed job's tar shards, one per directory of fingerprints, with libarchive doing the
 * tar encoding. encode_tar_piece turns one fingerprint's files into tar bytes without the end
 * records, so pieces can be appended one after another to a per-process log; tar_end later pads
 * the log to a whole block. shard_collector keeps one Directory per directory under a mutex: add
 * encodes a piece, parks it, and advance appends pieces in number order. finish renames an
 * in-order log to the tar file, or copies an out-of-order one in index order. On restart, the
 * constructor reuses whole fingerprints found by whole_tar_pieces.
 */
#include "tar_shards.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "number_text.h"
#include "output_layout.h"
#include "verify_tree.h"

namespace {

struct ArchiveWriter {
    // Deleters for unique_ptr, so each libarchive handle is freed on every return path.
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReader {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive's write callback: every output block is appended to the string given as client data,
// and the full size is reported taken, so the tar grows in memory.
la_ssize_t append_to_string(archive*, void* target, const void* data, size_t size)
{
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    return la_ssize_t(size);
}

// Returns false so callers can write "return fail(...)"; the reason is only stored when a target
// is given.
bool fail(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

// archive_error_string may yield null, so a generic text stands in for it.
std::string archive_reason(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? text : "the tar library reported an error";
}

} // namespace

namespace {

// The members through the library; blocked: in blocks of 10240 bytes as a tar file,
// else unblocked (ending in the 1024 bytes of the tar end, nothing after them).
bool encode_members(const std::vector<TarMember>& members, bool blocked, std::string* tar, std::string* reason)
{
    tar->clear();
    std::unique_ptr<archive, ArchiveWriter> a(archive_write_new());
    if (!a || archive_write_set_format_ustar(a.get()) != ARCHIVE_OK ||
        (!blocked && archive_write_set_bytes_per_block(a.get(), 0) != ARCHIVE_OK) ||
        archive_write_open(a.get(), tar, nullptr, append_to_string, nullptr) != ARCHIVE_OK)
        return fail(reason, a ? archive_reason(a.get()) : "out of memory");
    for (const TarMember& member : members) {
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_size(entry.get(), la_int64_t(member.bytes.size()));
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // Time, owner and group are zero and the mode fixed, so the same members always encode to
        // the same bytes.
        archive_entry_set_mtime(entry.get(), 0, 0);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        // A short data write counts as a failure like a header error.
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), member.bytes.data(), member.bytes.size()) != la_ssize_t(member.bytes.size()))
            return fail(reason, archive_reason(a.get()));
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return fail(reason, archive_reason(a.get()));
    return true;
}

constexpr uint64_t tarBlock = 10240;

// The number written in decimal digits alone, as in member and shard names.
std::optional<long long> digits_number(const std::string& text)
{
    // Empty text, more than 10 characters or any non-digit is refused before whole_number sees it.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return whole_number(text.c_str());
}
// Two zero records of 512 bytes close a tar file.
constexpr uint64_t tarEndLength = 1024;

} // namespace

bool encode_tar(const std::vector<TarMember>& members, std::string* tar, std::string* reason)
{
    return encode_members(members, true, tar, reason);
}

bool encode_tar_piece(const std::vector<TarMember>& members, std::string* piece, std::string* reason)
{
    if (!encode_members(members, false, piece, reason))
        return false;
    if (piece->size() < tarEndLength)
        return fail(reason, "the tar library wrote no tar end");
    // Without the end records, pieces concatenate into a valid tar stream; tar_end adds the end
    // once at finish.
    piece->resize(piece->size() - tarEndLength);
    return true;
}

std::string tar_end(uint64_t length)
{
    // Pads to at least 1024 zero bytes and a multiple of 10240. Example: length 3000 gives 7240
    // zeros; 9216 gives 1024; 9300 gives 11180.
    const uint64_t total = (length + tarEndLength + tarBlock - 1) / tarBlock * tarBlock;
    return std::string(size_t(total - length), '\0');
}

// Only regular members are kept, each read wholly into memory; on an error the reason is set and
// the members read so far remain.
bool read_tar(const std::string& path, std::vector<TarMember>* members, std::string* reason)
{
    members->clear();
    std::unique_ptr<archive, ArchiveReader> a(archive_read_new());
    if (!a)
        return fail(reason, "out of memory");
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
        return fail(reason, archive_reason(a.get()));
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        if (status != ARCHIVE_OK)
            return fail(reason, archive_reason(a.get()));
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        TarMember member;
        member.name = archive_entry_pathname(entry);
        // A negative size reads as an empty member.
        member.bytes.resize(size_t(std::max<la_int64_t>(archive_entry_size(entry), 0)));
        size_t done = 0;
        while (done < member.bytes.size()) {
            const la_ssize_t n = archive_read_data(a.get(), member.bytes.data() + done, member.bytes.size() - done);
            if (n < 0)
                return fail(reason, archive_reason(a.get()));
            // Zero bytes before the member's size is reached means the file is cut short.
            if (n == 0)
                return fail(reason, "the file ends inside member " + member.name);
            done += size_t(n);
        }
        members->push_back(std::move(member));
    }
}


// Maps each number in low..high whose members in the file are exactly its expected files, in name
// order and passing the file checks, to the byte span they take. Scanning stops at the first
// fault; complete is true only when the end is reached and every number was found.
std::map<int, TarPiece> whole_tar_pieces(const JobLayout& layout, const std::string& path, int low, int high,
                                         bool* complete)
{
    std::map<int, TarPiece> pieces;
    if (complete)
        *complete = false;
    std::unique_ptr<archive, ArchiveReader> a(archive_read_new());
    if (!a)
        return pieces;
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
        return pieces;

    // The members of one fingerprint follow each other; a group is judged when the
    // next fingerprint's first member (or the end) comes.
    struct Group {
        int n = 0;
        uint64_t offset = 0;
        uint64_t end = 0;
        std::vector<TarMember> members;
    } group;
    auto judge = [&]() {
        // The first group of a number wins; a later repeat of it is ignored.
        if (group.members.empty() || group.n < low || group.n > high || pieces.count(group.n))
            return;
        const std::vector<std::string> files = fingerprint_files(layout, group.n);
        if (files.size() != group.members.size())
            return;
        std::vector<std::pair<std::string, const std::string*>> expected;
        for (const std::string& file : files)
            expected.push_back({shard_member_name(layout, file, group.n), &file});
        // Expected names are sorted and compared to the members by position, so the members must
        // lie in name order, as add writes them.
        std::sort(expected.begin(), expected.end());
        for (size_t i = 0; i < expected.size(); ++i)
            if (group.members[i].name != expected[i].first ||
                !fingerprint_file_problem(layout, group.n, *expected[i].second, group.members[i].bytes, false).empty())
                return;
        // The span runs from the first member's header to the padded end of the last member's
        // data.
        pieces[group.n] = {group.offset, group.end - group.offset};
    };

    bool readToEnd = false;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            readToEnd = true;
            break;
        }
        if (status != ARCHIVE_OK)
            break;
        const uint64_t offset = uint64_t(archive_read_header_position(a.get()));
        TarMember member;
        member.name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        const la_int64_t size = archive_entry_size(entry);
        // A non-regular entry, a negative size or one over 4 GiB ends the scan; groups judged
        // earlier stay.
        if (archive_entry_filetype(entry) != AE_IFREG || size < 0 || size > (la_int64_t(1) << 32))
            break;
        member.bytes.resize(size_t(size));
        size_t done = 0;
        while (done < member.bytes.size()) {
            const la_ssize_t got = archive_read_data(a.get(), member.bytes.data() + done, member.bytes.size() - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        if (done < member.bytes.size())
            break;
        // A member name must start with 9 digits and then '_' or '.'; those digits are its
        // fingerprint number, "000000123_..." giving 123.
        const std::optional<long long> n =
            member.name.size() > 9 && (member.name[9] == '_' || member.name[9] == '.')
                ? digits_number(member.name.substr(0, 9))
                : std::nullopt;
        if (!n)
            break;
        // A change of number closes the previous group, which is judged before the new one starts.
        if (group.members.empty() || *n != group.n) {
            judge();
            group = Group{int(*n), offset, 0, {}};
        }
        // Header plus data rounded up to 512: a 700-byte member at offset 0 ends at 1536.
        group.end = offset + 512 + (uint64_t(size) + 511) / 512 * 512;
        group.members.push_back(std::move(member));
    }
    // A group cut off by a fault is not whole: its last member was not read.
    if (readToEnd || !group.members.empty())
        judge();
    if (complete)
        *complete = readToEnd && int64_t(pieces.size()) == int64_t(high) - low + 1;
    return pieces;
}

// The state of one directory the job writes.
struct shard_collector::Directory {
    // The job's numbers in this directory, set by directory().
    int low = 0;
    int high = 0;
    std::string log;       // this process's log of the directory
    int fd = -1;           // open for appending, while the directory is written
    uint64_t length = 0;   // bytes in the log
    std::map<int, TarPiece> index; // the fingerprints in the log
    bool inOrder = true;   // the log holds low .. next - 1 in order
    // The number the in-order log expects next.
    int next = 0;
    std::map<int, std::string> waiting; // pieces ahead of their turn
    bool failed = false;   // a write failed (reported); nothing more is written
    bool reported = false; // a fingerprint of it could not be made (reported)
    // The tar file was written or adopted whole; later pieces for it are ignored.
    bool done = false;
};

namespace {

// A tar file's log: ".fp_d.tar.<host>-<pid>.log".
constexpr const char* logSuffix = ".log";

// Pieces that may wait for their turn in memory, per directory.
constexpr size_t maxWaitingPieces = 64;

// Retries on EINTR; a write of zero bytes is reported as EIO.
bool write_all(int fd, const char* data, size_t size, int* error)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// pread leaves the file offset alone; reaching the end before length bytes fails.
bool read_at(int fd, uint64_t offset, std::string& out, uint64_t length)
{
    out.resize(size_t(length));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

uint64_t file_size(const std::string& path)
{
    struct stat info = {};
    // UINT64_MAX marks a missing or non-regular file, apart from an empty one.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : UINT64_MAX;
}

} // namespace

// kept holds one flag per job number and is empty when last < first; dLast then lies below dFirst,
// so no directory is examined.
shard_collector::shard_collector(const JobLayout& layout, int first, int last, bool keepFinished, int threads)
    : layout(layout), first(first), last(last), kept(size_t(std::max<int64_t>(int64_t(last) - first + 1, 0)), false)
{
    const std::string dir = shards_dir(layout);
    const int dFirst = directory_number(first, layout.fingerPerDir);
    const int dLast = last >= first ? directory_number(last, layout.fingerPerDir) : dFirst - 1;
    const auto owned = [this](const std::string& name) { return owned_shard(name); };
    if (keepFinished && last >= first) {
        // The logs other runs left, by directory.
        std::map<int, std::vector<std::string>> logs;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* entry = ::readdir(d)) {
                // Logs whose final name is a shard of this job are grouped by directory number,
                // the digits between "fp_" and ".tar": "fp_000001.tar" gives 1.
                const std::optional<std::string> finalName = final_name_of_partial(entry->d_name, logSuffix);
                if (finalName && owned(*finalName))
                    logs[int(*digits_number(finalName->substr(3, finalName->size() - 7)))].push_back(
                        dir + "/" + entry->d_name);
            }
            ::closedir(d);
        }
        // Each directory is judged on its own, several at once.
        std::vector<int> numbers;
        for (int d = dFirst; d <= dLast; ++d)
            numbers.push_back(d);
        // Workers take directory indices from a shared counter, so each directory is adopted by
        // one thread.
        std::atomic<size_t> nextDirectory{0};
        auto work = [&]() {
            for (size_t i = nextDirectory++; i < numbers.size(); i = nextDirectory++) {
                const int d = numbers[i];
                std::vector<std::string> sources;
                const std::string tar = shard_path(layout, d);
                // An existing tar file goes first, so adopt can keep it whole.
                if (file_size(tar) != UINT64_MAX)
                    sources.push_back(tar);
                const auto found = logs.find(d);
                if (found != logs.end())
                    sources.insert(sources.end(), found->second.begin(), found->second.end());
                if (sources.empty())
                    continue;
                // The lock guards only the map insertion; the Directory lives in a unique_ptr, so
                // its address stays valid while adopt runs unlocked.
                std::unique_lock<std::mutex> guard(lock);
                Directory& state = directory(d);
                guard.unlock();
                adopt(d, state, sources);
            }
        };
        std::vector<std::thread> pool;
        // The calling thread is one worker, so at most min(threads, directories) - 1 extra threads
        // start.
        for (int t = 1; t < std::min<int>(std::max(threads, 1), int(numbers.size())); ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& thread : pool)
            thread.join();
    }
    // What no live writer needs any more (the logs just read among them).
    clear_leftovers();
}

bool shard_collector::owned_shard(const std::string& name) const
{
    // Accepts only "fp_<digits>.tar" names whose directory number lies within the job's first and
    // last directory.
    const std::optional<long long> d = name.compare(0, 3, "fp_") == 0 && name.size() > 7 &&
                                               name.compare(name.size() - 4, 4, ".tar") == 0
                                           ? digits_number(name.substr(3, name.size() - 7))
                                           : std::nullopt;
    return d && last >= first && *d >= directory_number(first, layout.fingerPerDir) &&
           *d <= directory_number(last, layout.fingerPerDir);
}

void shard_collector::clear_leftovers() const
{
    const auto owned = [this](const std::string& name) { return owned_shard(name); };
    remove_partial_files(shards_dir(layout), owned);
    remove_partial_files(shards_dir(layout), owned, logSuffix);
}

// Unfinished directories are flushed through close() unless it already ran; descriptors left open
// are then closed.
shard_collector::~shard_collector()
{
    if (!closed)
        close();
    for (auto& [d, dir] : directories)
        if (dir->fd >= 0)
            ::close(dir->fd);
}

shard_collector::Directory& shard_collector::directory(int d)
{
    // Created on first use; the unique_ptr keeps its address stable while the map grows.
    std::unique_ptr<Directory>& slot = directories[d];
    if (!slot) {
        slot = std::make_unique<Directory>();
        // The job's numbers in directory d: those of (d-1)*p+1 .. d*p within
        // first..last (64-bit, the directory's ends may lie beyond an int).
        const int64_t p = layout.fingerPerDir;
        // Example: fingerPerDir 1000, numbers 1500..2200: directory 2 is 1500..2000 and directory
        // 3 is 2001..2200.
        slot->low = int(std::max<int64_t>(first, (int64_t(d) - 1) * p + 1));
        slot->high = int(std::min<int64_t>(last, int64_t(d) * p));
        slot->next = slot->low;
        slot->log = partial_file_path(shard_path(layout, d), logSuffix);
    }
    return *slot;
}

// Takes the whole fingerprints of the sources (the directory's tar file first, then
// the logs) into this process's log, in number order; a whole tar file is kept as
// it is.
void shard_collector::adopt(int d, Directory& dir, const std::vector<std::string>& sources)
{
    // emplace keeps the first source of each number, so the tar file wins over logs and earlier
    // logs over later ones.
    std::map<int, std::pair<size_t, TarPiece>> found;
    for (size_t i = 0; i < sources.size(); ++i) {
        bool complete = false;
        const std::map<int, TarPiece> pieces = whole_tar_pieces(layout, sources[i], dir.low, dir.high, &complete);
        // Only the tar file itself, read to its end with every number, is kept as it is; a
        // complete log is still copied into this process's log.
        if (i == 0 && complete && sources[0] == shard_path(layout, d)) {
            dir.done = true;
            for (int n = dir.low; n <= dir.high; ++n)
                kept[size_t(n - first)] = true;
            return;
        }
        for (const auto& [n, piece] : pieces)
            found.emplace(n, std::make_pair(i, piece));
    }
    std::vector<int> fds(sources.size(), -1);
    std::string bytes;
    // Numbers are appended in ascending order, so if they start at low with no gap the log stays
    // in order and can later become the tar file by rename.
    for (const auto& [n, where] : found) {
        int& fd = fds[where.first];
        if (fd < 0)
            fd = ::open(sources[where.first].c_str(), O_RDONLY | O_CLOEXEC);
        // A piece that cannot be read is skipped; its number stays unkept, so the job makes it
        // again.
        if (fd < 0 || !read_at(fd, where.second.offset, bytes, where.second.length))
            continue;
        // An append failure marks the directory failed, so no further piece is tried.
        if (!append_piece(d, dir, n, bytes))
            break;
        kept[size_t(n - first)] = true;
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    // A log between runs is closed; it is opened again when the job reaches it.
    if (dir.fd >= 0) {
        ::close(dir.fd);
        dir.fd = -1;
    }
}

bool shard_collector::finished(int n) const
{
    // Numbers outside the job are never finished.
    return n >= first && n <= last && kept[size_t(n - first)];
}

bool shard_collector::append_piece(int d, Directory& dir, int n, const std::string& piece)
{
    if (dir.failed)
        return false;
    int error = 0;
    if (dir.fd < 0) {
        // The log is created on first append and opened for appending, so every piece lands at its
        // end.
        dir.fd = ::open(dir.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (dir.fd < 0)
            error = errno;
    }
    if (!error && !write_all(dir.fd, piece.data(), piece.size(), &error)) {
        // What was appended before stays usable; the piece cut short is not.
    }
    if (error) {
        dir.failed = true;
        note_write_failure(shard_path(layout, d), std::strerror(error));
        return false;
    }
    // Offset and length in the log let finish copy the pieces back in number order.
    dir.index[n] = {dir.length, piece.size()};
    dir.length += piece.size();
    // One piece out of turn turns inOrder off for good. Example: low 1001, appending 1001 then
    // 1003 makes it false.
    if (dir.inOrder && n == dir.next)
        ++dir.next;
    else
        dir.inOrder = false;
    return true;
}

std::vector<std::string> shard_collector::advance(int d, Directory& dir, bool flushAll)
{
    const std::string path = shard_path(layout, d);
    // Waiting pieces are appended while each is exactly the next number.
    while (dir.inOrder && !dir.failed) {
        const auto next = dir.waiting.find(dir.next);
        if (next == dir.waiting.end())
            break;
        const bool appended = append_piece(d, dir, next->first, next->second);
        dir.waiting.erase(next);
        if (!appended)
            return {path};
    }
    // Flushing everything waiting, on close, when order is already lost, or past 64 waiting
    // pieces, appends out of turn and so turns inOrder off; finish then copies instead of
    // renaming.
    if (!dir.inOrder || flushAll || dir.waiting.size() > maxWaitingPieces) {
        for (auto& [n, piece] : dir.waiting)
            if (!append_piece(d, dir, n, piece)) {
                dir.waiting.clear();
                return {path};
            }
        dir.waiting.clear();
    }
    // The directory finishes once every number in low..high has a piece in the log.
    if (!dir.failed && int64_t(dir.index.size()) == int64_t(dir.high) - dir.low + 1)
        return finish(d, dir);
    return {};
}

std::vector<std::string> shard_collector::finish(int d, Directory& dir)
{
    const std::string path = shard_path(layout, d);
    // Set first, so even a failed finish takes no more pieces for this directory.
    dir.done = true;
    const std::string end = tar_end(dir.length);
    int error = 0;
    if (dir.inOrder) {
        // The log is the tar file but for its end.
        if (dir.fd < 0 && (dir.fd = ::open(dir.log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) < 0)
            error = errno;
        if (!error)
            write_all(dir.fd, end.data(), end.size(), &error);
        if (dir.fd >= 0 && ::close(dir.fd) != 0 && !error)
            error = errno;
        dir.fd = -1;
        // The rename puts the padded log in place of the tar file in one step.
        if (!error && std::rename(dir.log.c_str(), path.c_str()) != 0) {
            error = errno;
            // Another writer cleared the log away, having found the tar file whole.
            if (error == ENOENT && file_size(path) == dir.length + end.size())
                error = 0;
        }
        if (error) {
            ::unlink(dir.log.c_str());
            note_write_failure(path, std::strerror(error));
            return {path};
        }
    } else {
        // Pieces out of turn: the tar file is copied from the log in order.
        if (dir.fd >= 0)
            ::close(dir.fd);
        // The log is reread piece by piece in number order into an atomic writer for the tar file.
        dir.fd = ::open(dir.log.c_str(), O_RDONLY | O_CLOEXEC);
        atomic_file_writer out(path);
        std::string bytes;
        bool read = dir.fd >= 0;
        for (auto it = dir.index.begin(); read && it != dir.index.end(); ++it)
            read = read_at(dir.fd, it->second.offset, bytes, it->second.length) && out.append(bytes.data(), bytes.size());
        if (dir.fd >= 0)
            ::close(dir.fd);
        dir.fd = -1;
        out.append(end.data(), end.size());
        std::string reason;
        // When reading back fails, nothing is committed and the log stays.
        if (!read) {
            note_write_failure(path, "its log " + dir.log + " cannot be read back");
            return {path};
        }
        if (!out.commit(&reason))
            return {path};
        ::unlink(dir.log.c_str());
    }
    // Only shards finished without failure are counted.
    ++shardsWritten;
    dir.index.clear();
    return {};
}

std::vector<std::string> shard_collector::add(int n, std::vector<CapturedFile> files, bool whole)
{
    // Encoding happens before the lock is taken, so threads build pieces in parallel; only
    // queueing and appending are serialised.
    std::vector<TarMember> members;
    for (CapturedFile& file : files)
        members.push_back({shard_member_name(layout, file.path, n), std::move(file.bytes)});
    // Members are sorted by name, the order whole_tar_pieces expects when it reuses them.
    std::sort(members.begin(), members.end(),
              [](const TarMember& a, const TarMember& b) { return a.name < b.name; });
    const int d = directory_number(n, layout.fingerPerDir);
    const std::string path = shard_path(layout, d);
    std::string piece, reason;
    // Either the caller marked the fingerprint not whole or encoding failed; either way the
    // directory cannot be completed in this job.
    if (whole && !encode_tar_piece(members, &piece, &reason)) {
        whole = false;
        note_write_failure(path, reason);
    }
    members.clear();

    std::lock_guard<std::mutex> guard(lock);
    Directory& dir = directory(d);
    // Done or failed directories and numbers already in the log are ignored with an empty result.
    if (dir.done || dir.failed || dir.index.count(n))
        return {};
    if (!whole) {
        // The directory cannot be whole in this job; what it has stays in its log.
        if (dir.reported)
            return {};
        dir.reported = true;
        // An encoding failure was already noted with its reason, so only the caller's not-whole
        // case is noted here.
        if (reason.empty())
            note_write_failure(path, "fingerprint " + std::to_string(n) + " of it could not be made");
        return {path};
    }
    // The piece waits here; advance appends it at once if it is the next number.
    dir.waiting.emplace(n, std::move(piece));
    return advance(d, dir, false);
}

std::vector<std::string> shard_collector::close()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> failed;
    for (auto& [d, dir] : directories) {
        if (!dir->done)
            for (const std::string& path : advance(d, *dir, true))
                failed.push_back(path);
        if (dir->fd >= 0) {
            ::close(dir->fd);
            dir->fd = -1;
        }
    }
    closed = true;
    // What writers elsewhere left of tar files this job has since written.
    clear_leftovers();
    return failed;
}

// Counts the directories neither finished nor adopted whole.
int shard_collector::open_directories() const
{
    std::lock_guard<std::mutex> guard(lock);
    int open = 0;
    for (const auto& [d, dir] : directories)
        open += !dir->done;
    return open;
}

int shard_collector::written_shards() const
{
    std::lock_guard<std::mutex> guard(lock);
    return shardsWritten;
}
