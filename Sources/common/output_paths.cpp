#include "output_paths.h"

#include <cctype>
#include <cstdio>

void set_output_directories(RunSettingsBlock& s)
{
    s.fingerprintsDir = s.OutDir + "/Fingerprints";
    s.metaInfoDir = s.OutDir + "/Meta Info";
    s.impressionDirBase = s.OutDir + "/Impression";
}

int directory_number(int n, int fingerPerDir)
{
    // ceil(n / p): for n > 0 it is (n - 1) / p + 1; for n <= 0 integer division
    // already rounds toward zero, which is up.
    if (n > 0)
        return (n - 1) / fingerPerDir + 1;
    return -((-(long long)n) / fingerPerDir);
}

namespace {

std::string numbered(const std::string& dir, const RunSettingsBlock& s, int n, const std::string& extension)
{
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

std::vector<std::string> fingerprint_files(const RunSettingsBlock& s, int n)
{
    std::vector<std::string> files = {master_path(s, n)};
    if (s.SaveMetaInfo)
        files.push_back(meta_info_path(s, n));
    for (int k = 1; k <= s.ImprPerFinger; ++k)
        files.push_back(impression_path(s, k, n));
    return files;
}

std::string shards_dir(const RunSettingsBlock& s) { return s.OutDir + "/Shards"; }

std::string shard_path(const RunSettingsBlock& s, int d) { return shards_dir(s) + "/fp_" + std::to_string(d) + ".tar"; }

std::string shard_member_name(const RunSettingsBlock& s, const std::string& path, int n)
{
    // path is <top>/fp_d/<n><rest>; the top directory gives the tag.
    const size_t nameStart = path.find_last_of('/') + 1;
    const size_t dirStart = path.find_last_of('/', nameStart - 2);
    const std::string top = path.substr(0, dirStart);
    const std::string number = std::to_string(n);
    const std::string rest = path.substr(nameStart + number.size());
    std::string tag;
    if (top == s.fingerprintsDir) {
        tag = "master";
    } else if (top == s.metaInfoDir) {
        tag = "meta";
    } else if (top.compare(0, s.impressionDirBase.size() + 1, s.impressionDirBase + "_") == 0) {
        tag = "impr" + top.substr(s.impressionDirBase.size() + 1);
    } else {
        for (char c : top.substr(top.find_last_of('/') + 1))
            if (c != ' ')
                tag += char(std::tolower(static_cast<unsigned char>(c)));
    }
    char padded[16];
    std::snprintf(padded, sizeof padded, "%09d", n);
    return padded + ("." + tag) + rest;
}
