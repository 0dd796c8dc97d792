/*
 * Builds and names the files that cover a whole job, choosing them from the layout's manifest
 * flag, its pack format and its protocol. A loose job's manifest is concatenated here from the
 * per-fingerprint manifest parts. A tar-packed job's files and the protocol's pair lists are left
 * to write_packed_job_files and write_protocol_files. Failures are gathered as paths, with a
 * reason where one is known, rather than thrown, so one missing part does not stop the rest.
 */
#include "whole_job_files.h"

#include <fstream>
#include <iterator>

#include "file_output.h"
#include "protocol_files.h"
#include "shard_index.h"

namespace {

bool packed(const JobLayout& s) { return s.pack == PackFormat::Tar; }

// The loose job's manifest: every fingerprint's part in the order of the numbers.
void write_loose_manifest(const JobLayout& s, std::vector<std::string>& failed)
{
    // The parts are appended in number order and published by one commit at the end. A part that
    // cannot be opened is listed as failed and skipped, so the manifest is still committed without
    // its lines.
    const std::string path = manifest_path(s);
    atomic_file_writer out(path);
    // The bound is computed in 64 bits so that first + count cannot overflow an int; first 1 and
    // count 3 read parts 1, 2 and 3.
    for (int64_t n = s.first; n < int64_t(s.first) + s.count; ++n) {
        std::ifstream part(manifest_part_path(s, int(n)), std::ios::binary);
        if (!part) {
            failed.push_back(manifest_part_path(s, int(n)));
            continue;
        }
        const std::string lines((std::istreambuf_iterator<char>(part)), std::istreambuf_iterator<char>());
        // A failed append stops the loop; whether the manifest is then published is up to commit,
        // whose reason is added when it fails.
        if (!out.append(lines.data(), lines.size()))
            break;
    }
    std::string reason;
    if (!out.commit(&reason))
        failed.push_back(path + ": " + reason);
}

} // namespace

int whole_job_file_count(const JobLayout& s)
{
    // Counts each group once: the loose manifest, the packed files and the protocol's files. A
    // packed job with a protocol counts 2, and a loose job with a manifest and no protocol counts
    // 1.
    return (s.manifest && !packed(s) ? 1 : 0) + (packed(s) ? 1 : 0) + (s.protocol != 0 ? 1 : 0);
}

std::vector<std::string> whole_job_file_paths(const JobLayout& s)
{
    std::vector<std::string> paths;
    // The manifest path is listed whenever a manifest is asked for, packed or not, and a protocol
    // adds three paths: its genuine, impostor and correspondences lists.
    if (s.manifest)
        paths.push_back(manifest_path(s));
    if (packed(s))
        paths.push_back(shard_index_path(s));
    if (s.protocol != 0)
        for (const char* kind : {"genuine", "impostor", "correspondences"})
            paths.push_back(protocol_file_path(s, kind));
    return paths;
}

std::vector<std::string> write_whole_job_files(const JobLayout& s)
{
    std::vector<std::string> failed;
    if (s.manifest && !packed(s))
        write_loose_manifest(s, failed);
    if (packed(s))
        for (const std::string& path : write_packed_job_files(s))
            failed.push_back(path);
    if (s.protocol != 0)
        for (const std::string& path : write_protocol_files(s))
            failed.push_back(path);
    return failed;
}
