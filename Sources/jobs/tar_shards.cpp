#include "tar_shards.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstdint>
#include <memory>

#include "output_layout.h"

namespace {

struct ArchiveWriter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReader {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t append_to_string(archive*, void* target, const void* data, size_t size)
{
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    return la_ssize_t(size);
}

bool fail(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

std::string archive_reason(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? text : "the tar library reported an error";
}

} // namespace

bool encode_tar(const std::vector<TarMember>& members, std::string* tar, std::string* reason)
{
    tar->clear();
    std::unique_ptr<archive, ArchiveWriter> a(archive_write_new());
    if (!a || archive_write_set_format_ustar(a.get()) != ARCHIVE_OK ||
        archive_write_open(a.get(), tar, nullptr, append_to_string, nullptr) != ARCHIVE_OK)
        return fail(reason, a ? archive_reason(a.get()) : "out of memory");
    for (const TarMember& member : members) {
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_size(entry.get(), la_int64_t(member.bytes.size()));
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_mtime(entry.get(), 0, 0);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), member.bytes.data(), member.bytes.size()) != la_ssize_t(member.bytes.size()))
            return fail(reason, archive_reason(a.get()));
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return fail(reason, archive_reason(a.get()));
    return true;
}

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
        member.bytes.resize(size_t(std::max<la_int64_t>(archive_entry_size(entry), 0)));
        size_t done = 0;
        while (done < member.bytes.size()) {
            const la_ssize_t n = archive_read_data(a.get(), member.bytes.data() + done, member.bytes.size() - done);
            if (n < 0)
                return fail(reason, archive_reason(a.get()));
            if (n == 0)
                return fail(reason, "the file ends inside member " + member.name);
            done += size_t(n);
        }
        members->push_back(std::move(member));
    }
}

shard_collector::shard_collector(const JobLayout& layout, int first, int last)
    : layout(layout), first(first), last(last)
{
}

std::vector<std::string> shard_collector::add(int n, std::vector<CapturedFile> files, bool whole)
{
    std::vector<TarMember> members;
    for (CapturedFile& file : files)
        members.push_back({shard_member_name(layout, file.path, n), std::move(file.bytes)});
    std::sort(members.begin(), members.end(),
              [](const TarMember& a, const TarMember& b) { return a.name < b.name; });

    const int d = directory_number(n, layout.fingerPerDir);
    Directory complete;
    {
        std::lock_guard<std::mutex> guard(lock);
        Directory& dir = directories[d];
        if (dir.received == 0) {
            // The job's numbers in directory d: those of (d-1)*p+1 .. d*p within
            // first..last (64-bit, the directory's ends may lie beyond an int).
            const int64_t p = layout.fingerPerDir;
            const int64_t low = std::max<int64_t>(first, (int64_t(d) - 1) * p + 1);
            const int64_t high = std::min<int64_t>(last, int64_t(d) * p);
            dir.expected = int(high - low + 1);
        }
        ++dir.received;
        dir.broken |= !whole;
        dir.fingerprints[n] = std::move(members);
        if (dir.received < dir.expected)
            return {};
        complete = std::move(dir);
        directories.erase(d);
    }

    // The whole directory is in: its tar file, outside the lock.
    const std::string path = shard_path(layout, d);
    if (complete.broken)
        return {path};
    std::vector<TarMember> ordered;
    for (auto& [number, fileMembers] : complete.fingerprints)
        for (TarMember& member : fileMembers)
            ordered.push_back(std::move(member));
    complete.fingerprints.clear();
    std::string tar;
    if (!encode_tar(ordered, &tar, nullptr) || !write_file_atomically(path, tar.data(), tar.size(), nullptr))
        return {path};
    return {};
}

int shard_collector::open_directories() const
{
    std::lock_guard<std::mutex> guard(lock);
    return int(directories.size());
}
