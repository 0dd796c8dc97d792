/*
 * Turns a job's run settings into a JobLayout once and then derives every path of the output tree
 * from that value alone. Masters, impressions, manifest parts and label files all go through
 * placed(), which picks either numbered fp_d sub-directories (directory_number) or flat names.
 * fingerprint_files, fingerprint_directories and shard_member_name each walk the same set of files
 * (images, then label kinds from k = 0 or 1 up to the impression count, then the manifest part),
 * so a change to one enumeration has to be made in the others. manifest_name chooses between a
 * root-relative name and a shard:member name.
 */
#include "output_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "impression_pipeline.h"
#include "synthesis_settings.h"
#include "sensor_model.h"

JobLayout job_layout(const RunSettingsBlock& s, const std::string& root)
{
    JobLayout layout;
    layout.root = root;
    layout.fingerprintsDir = root + "/Fingerprints";
    layout.metaInfoDir = root + "/Meta Info";
    layout.impressionDirBase = root + "/Impression";
    layout.manifestPartsDir = root + "/Manifest";
    layout.imageType = s.ImageType;
    layout.imageWidth = s.gridCols();
    layout.imageHeight = s.gridRows();
    // As the impression steps choose the frame (Noise::capture_frame).
    layout.captured = s.Sensor != 0 || s.FrameWidth != 0;
    // The frame is computed even when nothing is captured but is then unused: with Sensor 0 and
    // FrameWidth 0 the impressions keep the masters' gridCols x gridRows size.
    const cv::Size frame = s.FrameWidth != 0 ? cv::Size(s.FrameWidth, s.FrameHeight)
                                             : noise::default_sensor_frame(noise::SensorKind(s.Sensor));
    layout.impressionWidth = layout.captured ? frame.width : layout.imageWidth;
    layout.impressionHeight = layout.captured ? frame.height : layout.imageHeight;
    layout.parameterKeys = noise::impression_record_keys(impression_settings(s));
    layout.fingerPerDir = s.FingerPerDir;
    layout.impressions = s.ImprPerFinger;
    layout.manifest = s.SaveManifest;
    // Kinds are kept in the label table's order, which fixes the order of the label files in
    // fingerprint_files and of the directories in fingerprint_directories.
    for (const labels::LabelKind& kind : labels::label_kinds())
        if (labels::wanted(kind, s))
            layout.labels.push_back(&kind);
    layout.pack = s.Pack;
    // A numeric element absent from the settings reads as 0, so a missing Names means numbered
    // directories and a missing Protocol means none.
    const auto number = [&](const char* element) {
        const auto found = s.numbers.find(element);
        return found == s.numbers.end() ? 0 : found->second;
    };
    layout.flat = !s.impressionsOnly && number("Names") == 1;
    layout.protocol = s.impressionsOnly ? 0 : number("Protocol");
    layout.first = s.StartFinger;
    layout.count = s.NumFingerprints;
    layout.slice = s.sliceJob;
    layout.impressionsOnly = s.impressionsOnly;
    return layout;
}

JobLayout job_layout(const RunSettingsBlock& s) { return job_layout(s, s.OutDir); }

// fingerPerDir is a divisor here and must not be 0. For example, with p = 1000, n = 1000 gives 999
// / 1000 + 1 = 1 and n = 1001 gives 2. n = -1500 gives -(1500 / 1000) = -1, which is ceil(-1.5).
// The long long cast keeps -n from overflowing when n is INT_MIN.
int directory_number(int n, int fingerPerDir)
{
    // ceil(n / p): for n > 0 it is (n - 1) / p + 1; for n <= 0 integer division
    // already rounds toward zero, which is up.
    if (n > 0)
        return (n - 1) / fingerPerDir + 1;
    return -((-(long long)n) / fingerPerDir);
}

namespace {

// For example, dir "out/Fingerprints", fingerPerDir 1000, n 1234 and "png" give
// "out/Fingerprints/fp_2/1234.png".
std::string numbered(const std::string& dir, const JobLayout& s, int n, const std::string& extension)
{
    return dir + "/fp_" + std::to_string(directory_number(n, s.fingerPerDir)) + "/" + std::to_string(n) + "." +
           extension;
}

// The file of fingerprint n's master (k = 0) or impression k below a kind's top
// directory `top` (the impressions' without _k): top_k/fp_d/n.<extension>, or with
// flat names top/n.<extension> for the master and top/n_k.<extension> for
// impression k.
std::string placed(const JobLayout& s, const std::string& top, int k, int n, const std::string& extension)
{
    // Flat: top "out/Impression", k 2, n 7 gives "out/Impression/7_2.png". Numbered: the same
    // values give "out/Impression_2/fp_1/7.png".
    if (s.flat) {
        std::string name = top + "/" + std::to_string(n);
        if (k != 0) {
            name += '_';
            name += std::to_string(k);
        }
        name += '.';
        return name + extension;
    }
    return numbered(k == 0 ? top : top + "_" + std::to_string(k), s, n, extension);
}

} // namespace

std::string master_path(const JobLayout& s, int n) { return placed(s, s.fingerprintsDir, 0, n, s.imageType); }

std::string impression_path(const JobLayout& s, int k, int n)
{
    return placed(s, s.impressionDirBase, k, n, s.imageType);
}

std::string manifest_part_path(const JobLayout& s, int n) { return placed(s, s.manifestPartsDir, 0, n, "jsonl"); }

std::string label_directory(const JobLayout& s, const labels::LabelKind& kind, int k)
{
    // With flat names every impression of a kind shares one directory, because the _k suffix then
    // moves into the file name (placed).
    const std::string top = s.root + "/" + (k == 0 ? kind.masterDirectory : kind.impressionDirectory);
    return k == 0 || s.flat ? top : top + "_" + std::to_string(k);
}

std::string label_path(const JobLayout& s, const labels::LabelKind& kind, int k, int n)
{
    return placed(s, s.root + "/" + (k == 0 ? kind.masterDirectory : kind.impressionDirectory), k, n, kind.extension);
}

// Relies on the label table holding a kind named "meta"; its pointer is dereferenced as returned.
std::string meta_info_path(const JobLayout& s, int n) { return label_path(s, *labels::label_kind("meta"), 0, n); }

bool JobLayout::writes(const char* kind) const
{
    for (const labels::LabelKind* written : labels)
        if (std::strcmp(written->name, kind) == 0)
            return true;
    return false;
}

std::string manifest_path(const JobLayout& s)
{
    if (!s.slice || s.impressionsOnly)
        return s.root + "/manifest.jsonl";
    // long long keeps first + count - 1 from overflowing. first 1001 and count 500 give
    // "manifest-1001-1500.jsonl".
    const long long last = (long long)s.first + s.count - 1;
    return s.root + "/manifest-" + std::to_string(s.first) + "-" + std::to_string(last) + ".jsonl";
}

std::string with_extension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // Only a dot after the last slash marks an extension, so "a.b/c" with "xyt" gives "a.b/c.xyt",
    // not "a.xyt".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

std::string relative_to_root(const JobLayout& s, const std::string& path)
{
    // The prefix carries the slash, so for root "out" a path "out2/x" is not cut. An empty root
    // leaves every path unchanged.
    const std::string prefix = s.root + "/";
    if (!s.root.empty() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

std::vector<std::string> fingerprint_files(const JobLayout& s, int n)
{
    std::vector<std::string> files = {master_path(s, n)};
    for (int k = 1; k <= s.impressions; ++k)
        files.push_back(impression_path(s, k, n));
    for (const labels::LabelKind* kind : s.labels)
        for (int k = kind->masterDirectory ? 0 : 1; k <= (kind->impressionDirectory ? s.impressions : 0); ++k)
            files.push_back(label_path(s, *kind, k, n));
    if (s.manifest)
        files.push_back(manifest_part_path(s, n));
    return files;
}

std::vector<std::string> fingerprint_directories(const JobLayout& s, std::optional<int> d)
{
    // Flat names have no numbered directories: every file lies in its top directory.
    const std::string sub = d && !s.flat ? "/fp_" + std::to_string(*d) : std::string();
    std::vector<std::string> dirs = {s.fingerprintsDir + sub};
    // Flat impressions all lie in the one Impression directory, so at most one entry is added for
    // them, whatever the impression count.
    for (int k = 1; k <= (s.flat ? std::min(s.impressions, 1) : s.impressions); ++k)
        dirs.push_back(s.flat ? s.impressionDirBase : s.impressionDirBase + "_" + std::to_string(k) + sub);
    for (const labels::LabelKind* kind : s.labels)
        for (int k = kind->masterDirectory ? 0 : 1; k <= (kind->impressionDirectory ? s.impressions : 0); ++k) {
            const std::string dir = label_directory(s, *kind, k) + sub;
            // Label kinds written beside the images share the Impression_k directories already
            // listed, so duplicates are skipped.
            if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
                dirs.push_back(dir);
        }
    if (s.manifest)
        dirs.push_back(s.manifestPartsDir + sub);
    return dirs;
}

namespace {

// The entry's directory level below a directory: none for ".".
std::string entry_level(const std::string& entry) { return entry == "." ? std::string() : entry + "/"; }

// The file name without its last extension.
std::string base_name(const std::string& file)
{
    const size_t dot = file.rfind('.');
    // A leading dot is not treated as an extension: ".cfg" stays ".cfg", and "a.b.png" gives
    // "a.b".
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string impression_dir(const JobLayout& s, int k) { return s.impressionDirBase + "_" + std::to_string(k); }

} // namespace

std::string input_impression_path(const JobLayout& s, int k, const std::string& entry, const std::string& file)
{
    // Unlike input_impression_name, entry "." is kept here as a literal path level
    // (Impression_1/./file).
    return impression_dir(s, k) + "/" + entry + "/" + file;
}

std::string input_impression_name(const JobLayout& s, int k, const std::string& entry, const std::string& file)
{
    return impression_dir(s, k) + "/" + entry_level(entry) + file;
}

std::string input_label_path(const JobLayout& s, const labels::LabelKind& kind, int k, const std::string& entry,
                             const std::string& file)
{
    return label_directory(s, kind, k) + "/" + entry_level(entry) + base_name(file) + "." + kind.extension;
}

std::string input_manifest_part_path(const JobLayout& s, const std::string& entry, const std::string& file)
{
    return s.manifestPartsDir + "/" + entry_level(entry) + file + ".jsonl";
}

std::string shards_dir(const JobLayout& s) { return s.root + "/Shards"; }

std::string shard_path(const JobLayout& s, int d)
{
    // Zero-padded to six digits, so a shard list reads as a range (fp_{000001..000100}.tar).
    char number[16];
    // %06d pads to at least six digits; larger numbers print in full, so d = 1234567 gives
    // "fp_1234567.tar".
    std::snprintf(number, sizeof number, "%06d", d);
    return shards_dir(s) + "/fp_" + number + ".tar";
}

std::string shard_member_name(const JobLayout& s, const std::string& path, int n)
{
    // The image (k = 0 the master, else impression k) a file belongs to, and its tag:
    // none for the image itself and the labels lying beside the images (minutiae,
    // records, ids), else the label kind's name (mask, clean, ...) or "manifest".
    int image = -1;
    std::string tag;
    // Only the first matching candidate sets image and tag, so the order of the checks below
    // decides a path that two candidates share.
    const auto is = [&](const std::string& candidate, int k, std::string kindTag) {
        if (image < 0 && candidate == path) {
            image = k;
            tag = std::move(kindTag);
        }
    };
    is(master_path(s, n), 0, "");
    for (int k = 1; k <= s.impressions; ++k)
        is(impression_path(s, k, n), k, "");
    is(manifest_part_path(s, n), 0, "manifest");
    for (const labels::LabelKind* kind : s.labels) {
        // Kinds whose impression directory is "Impression" lie beside the images, so their members
        // carry only the extension (000001234_1.xyt) and no kind name.
        const bool besideImages = kind->impressionDirectory && std::strcmp(kind->impressionDirectory, "Impression") == 0;
        for (int k = kind->masterDirectory ? 0 : 1; k <= (kind->impressionDirectory ? s.impressions : 0); ++k)
            is(label_path(s, *kind, k, n), k, besideImages ? "" : kind->name);
    }
    char key[32];
    // n 1234 and image 1 give "000001234_1". A path that matched nothing keeps image -1 and is
    // filed under _0.
    std::snprintf(key, sizeof key, "%09d_%d", n, std::max(image, 0));
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    return key + (tag.empty() ? std::string() : "." + tag) + extension;
}

std::string manifest_name(const JobLayout& s, const std::string& path, int n)
{
    if (s.pack != PackFormat::Tar)
        return relative_to_root(s, path);
    // Packed: fingerprint 1234 with fingerPerDir 1000 yields
    // "Shards/fp_000002.tar:000001234_0.png" for its master.
    return relative_to_root(s, shard_path(s, directory_number(n, s.fingerPerDir))) + ":" +
           shard_member_name(s, path, n);
}
