#include "output_paths.h"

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

std::vector<std::string> fingerprint_directories(const RunSettingsBlock& s, std::optional<int> d)
{
    const std::string sub = d ? "/fp_" + std::to_string(*d) : std::string();
    std::vector<std::string> dirs = {s.fingerprintsDir + sub};
    if (s.SaveMetaInfo)
        dirs.push_back(s.metaInfoDir + sub);
    for (int k = 1; k <= s.ImprPerFinger; ++k)
        dirs.push_back(s.impressionDirBase + "_" + std::to_string(k) + sub);
    return dirs;
}
