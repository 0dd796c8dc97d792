/*
 * Writes the files beside a tar-packed job's shards: an index listing each shard of the job's
 * number range with its sample count, and, when manifests are saved, one manifest joined from the
 * shards' own manifest members. shard_index_path names the index for a whole job or a slice.
 * write_packed_job_files derives the shard range from the first and last numbers, builds the index
 * JSON as text, then reads each shard back with read_tar. Failures do not stop the run; their
 * paths are collected and returned.
 */
#include "shard_index.h"

#include <algorithm>

#include "file_output.h"
#include "tar_shards.h"

std::string shard_index_path(const JobLayout& s)
{
    if (!s.slice)
        return shards_dir(s) + "/shardindex.json";
    // The last number is summed in 64 bits; first 1001 with count 500 gives
    // shardindex-1001-1500.json.
    return shards_dir(s) + "/shardindex-" + std::to_string(s.first) + "-" +
           std::to_string((long long)s.first + s.count - 1) + ".json";
}

std::vector<std::string> write_packed_job_files(const JobLayout& s)
{
    std::vector<std::string> failed;
    if (s.pack != PackFormat::Tar || s.count < 1)
        return failed;
    const int first = s.first;
    const int last = int((long long)s.first + s.count - 1);
    const int firstShard = directory_number(first, s.fingerPerDir);
    const int lastShard = directory_number(last, s.fingerPerDir);

    // Samples of a shard: the job's fingerprints in its directory, a picture each.
    std::string index = "{\"__kind__\": \"wids-shard-index-v1\", \"wids_version\": 1, \"shardlist\": [";
    for (int d = firstShard; d <= lastShard; ++d) {
        // A shard's fingerprints are its directory's span clipped to the job. Example:
        // fingerPerDir 1000, numbers 1500..2200, impressions 2: shard 2 holds 1500..2000, 501 × 3
        // = 1503 samples.
        const long long low = std::max<long long>(first, (long long)(d - 1) * s.fingerPerDir + 1);
        const long long high = std::min<long long>(last, (long long)d * s.fingerPerDir);
        // A negative impression count is taken as none, so each fingerprint still counts its
        // master.
        const long long samples = (high - low + 1) * (1 + std::max(0, s.impressions));
        // Strips the shards directory and its slash, so the url is relative to the index file.
        const std::string url = shard_path(s, d).substr(shards_dir(s).size() + 1);
        index += std::string(d == firstShard ? "" : ", ") + "{\"url\": \"" + url + "\", \"nsamples\": " +
                 std::to_string(samples) + "}";
    }
    index += "]}\n";
    if (!write_text_file(shard_index_path(s), index, nullptr))
        failed.push_back(shard_index_path(s));

    if (!s.manifest)
        return failed;
    atomic_file_writer manifest(manifest_path(s));
    const std::string suffix = ".manifest.jsonl";
    for (int d = firstShard; d <= lastShard; ++d) {
        std::vector<TarMember> members;
        std::string reason;
        // An unreadable shard is reported and skipped; the manifest is still committed from the
        // others.
        if (!read_tar(shard_path(s, d), &members, &reason)) {
            failed.push_back(shard_path(s, d));
            continue;
        }
        // Only members whose name is longer than the suffix and ends in it are copied, in shard
        // and member order.
        for (const TarMember& m : members)
            if (m.name.size() > suffix.size() && m.name.compare(m.name.size() - suffix.size(), suffix.size(), suffix) == 0)
                manifest.append(m.bytes.data(), m.bytes.size());
    }
    if (!manifest.commit(nullptr))
        failed.push_back(manifest_path(s));
    return failed;
}
