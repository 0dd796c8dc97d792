/*
 * Writes a job's evaluation lists: genuine pairs (impressions of one fingerprint), impostor pairs
 * (impressions of different fingerprints) and, when minutiae ids are saved, correspondences
 * listing the minutiae that two impressions share. Each list goes through ListFile, which buffers
 * lines and commits the file whole. Entries are named through manifest_name of the impression
 * paths, and a sliced job adds its range to each file name. write_protocol_files returns the paths
 * it could not write or read.
 */
#include "protocol_files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "file_output.h"
#include "tar_shards.h"

namespace {

// For example, first 1 and count 100 give "-1-100". The sum is done in long long so it cannot
// overflow.
std::string slice_suffix(const JobLayout& s)
{
    if (!s.slice)
        return std::string();
    std::string suffix = "-";
    suffix += std::to_string(s.first);
    suffix += '-';
    return suffix + std::to_string((long long)s.first + s.count - 1);
}

// Streams lines into a file that appears whole or not at all.
class ListFile {
public:
    explicit ListFile(const std::string& path) : path(path), out(path) {}
    void line(const std::string& text)
    {
        buffer += text;
        buffer += '\n';
        // The buffer is written in pieces of about 1 MiB, so a large list is never held whole in
        // memory.
        if (buffer.size() > (1 << 20))
            flush();
    }
    // False when the file could not be written.
    bool commit()
    {
        flush();
        return out.commit(nullptr);
    }
    const std::string path;

private:
    void flush()
    {
        out.append(buffer.data(), buffer.size());
        buffer.clear();
    }
    atomic_file_writer out;
    std::string buffer;
};

// The master's numbers of the minutiae of every impression of fingerprint n (from
// its .ids files, loose or in its shard); empty lists for files not found.
class IdSource {
public:
    explicit IdSource(const JobLayout& s) : s(s), kind(labels::label_kind("minutiae_ids")) {}

    // List k - 1 holds impression k's ids, read as whitespace-separated integers until the first
    // one that fails to parse. For a file that cannot be read, the path goes to unreadable and its
    // list stays empty.
    std::vector<std::vector<int>> ids_of(int n, std::vector<std::string>& unreadable)
    {
        std::vector<std::vector<int>> ids(size_t(std::max(0, s.impressions)));
        for (int k = 1; k <= s.impressions; ++k) {
            const std::string path = label_path(s, *kind, k, n);
            std::string text;
            if (!read(path, n, text)) {
                unreadable.push_back(path);
                continue;
            }
            std::istringstream lines(text);
            for (int id; lines >> id;)
                ids[size_t(k - 1)].push_back(id);
        }
        return ids;
    }

private:
    bool read(const std::string& path, int n, std::string& text)
    {
        // For a loose file, a read that stops at end of file succeeds, while a file that fails to
        // open fails.
        if (s.pack != PackFormat::Tar) {
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
            return bool(in) || in.eof();
        }
        // The members of one shard are cached. Consecutive numbers in the same fp_d reuse them,
        // and moving to another d reloads. If read_tar fails, members stays empty and every lookup
        // in that shard misses.
        const int d = directory_number(n, s.fingerPerDir);
        if (d != openShard) {
            members.clear();
            std::vector<TarMember> read;
            std::string reason;
            read_tar(shard_path(s, d), &read, &reason);
            for (TarMember& m : read)
                members[m.name] = std::move(m.bytes);
            openShard = d;
        }
        const auto found = members.find(shard_member_name(s, path, n));
        if (found == members.end())
            return false;
        text = found->second;
        return true;
    }

    const JobLayout& s;
    const labels::LabelKind* kind;
    int openShard = 0;
    std::map<std::string, std::string> members;
};

} // namespace

// For example, kind "genuine" gives "<root>/pairs-genuine<suffix>.txt".
std::string protocol_file_path(const JobLayout& s, const std::string& kind)
{
    if (kind == "correspondences")
        return s.root + "/correspondences" + slice_suffix(s) + ".jsonl";
    return s.root + "/pairs-" + kind + slice_suffix(s) + ".txt";
}

std::string pair_name(const JobLayout& s, int k, int n)
{
    return manifest_name(s, impression_path(s, k, n), n);
}

std::vector<std::string> write_protocol_files(const JobLayout& s)
{
    std::vector<std::string> failed;
    // Protocol 0, or a job without impressions, writes no files and reports nothing.
    if (s.protocol == 0 || s.impressions < 1)
        return failed;
    const int first = s.first;
    const int last = int((long long)s.first + s.count - 1);
    const int K = s.impressions;

    ListFile genuine(protocol_file_path(s, "genuine"));
    // Each line is the later impression then the earlier one, giving K(K-1)/2 lines per
    // fingerprint. For K = 3 they are (2,1), (3,1) and (3,2).
    for (int n = first; n <= last; ++n)
        for (int j = 1; j <= K; ++j)
            for (int k = j + 1; k <= K; ++k)
                genuine.line(pair_name(s, k, n) + " " + pair_name(s, j, n));
    if (!genuine.commit())
        failed.push_back(genuine.path);

    ListFile impostor(protocol_file_path(s, "impostor"));
    // Protocol 2 compares all K×K impression pairs of every two fingerprints; otherwise only
    // impression 1 of each. For example, 3 fingerprints give 3 lines, or 12 with protocol 2 and K
    // = 2.
    const int impressionsCompared = s.protocol == 2 ? K : 1;
    for (int n = first; n <= last; ++n)
        for (int m = n + 1; m <= last; ++m)
            for (int j = 1; j <= impressionsCompared; ++j)
                for (int k = 1; k <= impressionsCompared; ++k)
                    impostor.line(pair_name(s, k, m) + " " + pair_name(s, j, n));
    if (!impostor.commit())
        failed.push_back(impostor.path);

    if (!s.writes("minutiae_ids"))
        return failed;
    ListFile correspondences(protocol_file_path(s, "correspondences"));
    IdSource source(s);
    std::vector<std::string> unreadable;
    for (int n = first; n <= last; ++n) {
        const std::vector<std::vector<int>> ids = source.ids_of(n, unreadable);
        for (int j = 1; j <= K; ++j) {
            // This maps a master minutia id to its line in gallery j; emplace keeps the first line
            // when an id repeats.
            std::map<int, int> galleryLine;
            for (size_t i = 0; i < ids[size_t(j - 1)].size(); ++i)
                galleryLine.emplace(ids[size_t(j - 1)][i], int(i));
            for (int k = j + 1; k <= K; ++k) {
                std::vector<std::array<int, 3>> shared;
                const std::vector<int>& probe = ids[size_t(k - 1)];
                for (size_t i = 0; i < probe.size(); ++i)
                    if (const auto g = galleryLine.find(probe[i]); g != galleryLine.end())
                        shared.push_back({int(i), g->second, probe[i]});
                std::sort(shared.begin(), shared.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; });
                std::string line = "{\"probe\": \"" + pair_name(s, k, n) + "\", \"gallery\": \"" + pair_name(s, j, n) +
                                   "\", \"minutiae\": [";
                for (size_t c = 0; c < shared.size(); ++c)
                    line += (c ? ", [" : "[") + std::to_string(shared[c][0]) + ", " + std::to_string(shared[c][1]) +
                            ", " + std::to_string(shared[c][2]) + "]";
                correspondences.line(line + "]}");
            }
        }
    }
    if (!correspondences.commit())
        failed.push_back(correspondences.path);
    // Unreadable id files follow the lists that failed. Their impressions still appear in the
    // correspondences, with empty minutiae lists.
    failed.insert(failed.end(), unreadable.begin(), unreadable.end());
    return failed;
}
