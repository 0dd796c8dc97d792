/*
 * Builds every path of a job's output tree from RunSettingsBlock. set_output_directories must run
 * first, since the path functions read the top directories it fills, and each file name comes from
 * numbered, which puts fingerprint n under fp_d. fingerprint_files and fingerprint_directories
 * list what a fingerprint and its directories hold for the enabled outputs, and shard_member_name
 * maps one of those paths to a member name in a packed directory's tar file.
 */
#include "output_paths.h"

#include <cctype>
#include <cstdio>

void set_output_directories(RunSettingsBlock& s)
{
    s.outputRoot = s.OutDir;
    s.fingerprintsDir = s.OutDir + "/Fingerprints";
    s.metaInfoDir = s.OutDir + "/Meta Info";
    s.impressionDirBase = s.OutDir + "/Impression";
    s.minutiaeDir = s.OutDir + "/Minutiae";
    s.maskDirBase = s.OutDir + "/Masks";
    s.manifestPartsDir = s.OutDir + "/Manifest";
}

// With fingerPerDir 1000, n = 1234 gives 1233 / 1000 + 1 = 2 and n = 1000 gives 1, so directory d
// holds (d-1)p+1 to dp; fingerPerDir must not be zero.
int directory_number(int n, int fingerPerDir)
{
    // ceil(n / p): for n > 0 it is (n - 1) / p + 1; for n <= 0 integer division
    // already rounds toward zero, which is up.
    if (n > 0)
        return (n - 1) / fingerPerDir + 1;
    // Negating in long long keeps INT_MIN from overflowing: n = -7, p = 3 gives -(7 / 3) = -2,
    // which is ceil(-7 / 3).
    return -((-(long long)n) / fingerPerDir);
}

namespace {

std::string numbered(const std::string& dir, const RunSettingsBlock& s, int n, const std::string& extension)
{
    // With FingerPerDir 1000, n = 1234 and extension png give dir/fp_2/1234.png.
    return dir + "/fp_" + std::to_string(directory_number(n, s.FingerPerDir)) + "/" + std::to_string(n) + "." +
           extension;
}

} // namespace

std::string master_path(const RunSettingsBlock& s, int n) { return numbered(s.fingerprintsDir, s, n, s.ImageType); }

std::string meta_info_path(const RunSettingsBlock& s, int n) { return numbered(s.metaInfoDir, s, n, "txt"); }

std::string impression_path(const RunSettingsBlock& s, int k, int n)
{
    return numbered(s.impressionDirBase + "_" + std::to_string(k), s, n, s.ImageType);
}

std::string minutiae_path(const RunSettingsBlock& s, int n) { return numbered(s.minutiaeDir, s, n, "xyt"); }

std::string minutiae_record_path(const RunSettingsBlock& s, int n) { return numbered(s.minutiaeDir, s, n, "fmr"); }

std::string impression_minutiae_path(const RunSettingsBlock& s, int k, int n)
{
    return numbered(s.impressionDirBase + "_" + std::to_string(k), s, n, "xyt");
}

std::string impression_record_path(const RunSettingsBlock& s, int k, int n)
{
    return numbered(s.impressionDirBase + "_" + std::to_string(k), s, n, "fmr");
}

std::string mask_path(const RunSettingsBlock& s, int k, int n)
{
    return numbered(s.maskDirBase + "_" + std::to_string(k), s, n, "png");
}

std::string manifest_part_path(const RunSettingsBlock& s, int n) { return numbered(s.manifestPartsDir, s, n, "jsonl"); }

std::string manifest_path(const RunSettingsBlock& s)
{
    // A whole job, and an impressions-only run even when sliced, writes the single manifest.jsonl.
    if (!s.sliceJob || s.impressionsOnly)
        return s.outputRoot + "/manifest.jsonl";
    // long long keeps the sum from overflowing int; StartFinger 1001 with 500 fingerprints names
    // manifest-1001-1500.jsonl.
    const long long last = (long long)s.StartFinger + s.NumFingerprints - 1;
    return s.outputRoot + "/manifest-" + std::to_string(s.StartFinger) + "-" + std::to_string(last) + ".jsonl";
}

std::string with_extension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash, so "out.d/file" gives "out.d/file.xyt" instead of
    // cutting at the directory's dot.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

std::string relative_to_root(const RunSettingsBlock& s, const std::string& path)
{
    const std::string prefix = s.outputRoot + "/";
    // Comparing with the slash appended keeps a sibling such as root2/x from matching root; an
    // empty root leaves every path as it is.
    if (!s.outputRoot.empty() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

std::vector<std::string> fingerprint_files(const RunSettingsBlock& s, int n)
{
    // The order is master, meta info, impressions, minutiae (the master's, then each impression's,
    // each .xyt before its .fmr), masks, manifest part; .fmr files come only when SaveMinutiae is
    // also on.
    std::vector<std::string> files = {master_path(s, n)};
    if (s.SaveMetaInfo)
        files.push_back(meta_info_path(s, n));
    for (int k = 1; k <= s.ImprPerFinger; ++k)
        files.push_back(impression_path(s, k, n));
    if (s.SaveMinutiae) {
        files.push_back(minutiae_path(s, n));
        if (s.SaveMinutiaeIso)
            files.push_back(minutiae_record_path(s, n));
        for (int k = 1; k <= s.ImprPerFinger; ++k) {
            files.push_back(impression_minutiae_path(s, k, n));
            if (s.SaveMinutiaeIso)
                files.push_back(impression_record_path(s, k, n));
        }
    }
    if (s.SaveMasks)
        for (int k = 1; k <= s.ImprPerFinger; ++k)
            files.push_back(mask_path(s, k, n));
    if (s.SaveManifest)
        files.push_back(manifest_part_path(s, n));
    return files;
}

std::vector<std::string> fingerprint_directories(const RunSettingsBlock& s, std::optional<int> d)
{
    // Impression minutiae live in the Impression_k directories, so Minutiae is the only directory
    // SaveMinutiae adds.
    const std::string sub = d ? "/fp_" + std::to_string(*d) : std::string();
    std::vector<std::string> dirs = {s.fingerprintsDir + sub};
    if (s.SaveMetaInfo)
        dirs.push_back(s.metaInfoDir + sub);
    for (int k = 1; k <= s.ImprPerFinger; ++k)
        dirs.push_back(s.impressionDirBase + "_" + std::to_string(k) + sub);
    if (s.SaveMinutiae)
        dirs.push_back(s.minutiaeDir + sub);
    if (s.SaveMasks)
        for (int k = 1; k <= s.ImprPerFinger; ++k)
            dirs.push_back(s.maskDirBase + "_" + std::to_string(k) + sub);
    if (s.SaveManifest)
        dirs.push_back(s.manifestPartsDir + sub);
    return dirs;
}

std::string shards_dir(const RunSettingsBlock& s) { return s.OutDir + "/Shards"; }

std::string shard_path(const RunSettingsBlock& s, int d) { return shards_dir(s) + "/fp_" + std::to_string(d) + ".tar"; }

std::string shard_member_name(const RunSettingsBlock& s, const std::string& path, int n)
{
    // path is <top>/fp_d/<n><rest>; the top directory gives the tag.
    const size_t nameStart = path.find_last_of('/') + 1;
    // Searching back from the character before the name's slash finds the slash that ends top,
    // passing over fp_d.
    const size_t dirStart = path.find_last_of('/', nameStart - 2);
    const std::string top = path.substr(0, dirStart);
    const std::string number = std::to_string(n);
    // Skipping the digits of n leaves the rest of the name, ".png" for 1234.png.
    const std::string rest = path.substr(nameStart + number.size());
    std::string tag;
    if (top == s.fingerprintsDir) {
        tag = "master";
    } else if (top == s.metaInfoDir) {
        tag = "meta";
    } else if (top.compare(0, s.impressionDirBase.size() + 1, s.impressionDirBase + "_") == 0) {
        tag = "impr" + top.substr(s.impressionDirBase.size() + 1);
    } else {
        // Other tops such as Minutiae, Masks_2 or Manifest become minutiae, masks_2 and manifest.
        for (char c : top.substr(top.find_last_of('/') + 1))
            if (c != ' ')
                tag += char(std::tolower(static_cast<unsigned char>(c)));
    }
    char padded[16];
    // Nine digits with leading zeros: 1234 gives 000001234, while larger numbers print in full.
    std::snprintf(padded, sizeof padded, "%09d", n);
    return padded + ("." + tag) + rest;
}
