/*
 * Turns the run settings into a JobLayout and builds every output path of a job from it. The
 * layout holds the directory bases, the image sizes, which kinds of file are saved and the range
 * of fingerprint numbers. A file of fingerprint n goes in its kind's directory, then in fp_<d>
 * with d = ceil(n / fingerPerDir), then in <n>.<extension>; impression kinds add _k to their base.
 * fingerprint_files and fingerprint_directories list the same kinds that the single path functions
 * build, so a new kind must be added to both lists. Input paths follow the input tree entry by
 * entry, and the shard functions map a loose path to a member of fp_<d>.tar.
 */
#include "output_layout.h"

#include <cctype>
#include <cstdio>

#include "sensor_model.h"

// Copies the settings the path functions need, so later code can work from the layout without
// reading RunSettingsBlock again.
JobLayout job_layout(const RunSettingsBlock& s, const std::string& root)
{
    JobLayout layout;
    layout.root = root;
    layout.fingerprintsDir = root + "/Fingerprints";
    layout.metaInfoDir = root + "/Meta Info";
    layout.impressionDirBase = root + "/Impression";
    layout.minutiaeDir = root + "/Minutiae";
    layout.maskDirBase = root + "/Masks";
    layout.manifestPartsDir = root + "/Manifest";
    layout.orientationDirBase = root + "/Orientation";
    layout.periodDirBase = root + "/Period";
    layout.cleanDirBase = root + "/Clean";
    layout.imageType = s.ImageType;
    layout.imageWidth = s.gridCols();
    layout.imageHeight = s.gridRows();
    // As the impression steps choose the frame (Noise::capture_frame).
    layout.captured = s.Sensor != 0 || s.FrameWidth != 0;
    layout.skin = s.Sensor != 0;
    // A FrameWidth that is set takes priority over the sensor's default frame. With Sensor 0 and
    // FrameWidth 0, captured is false and the frame goes unused, so impressions have the grid's
    // size.
    const cv::Size frame = s.FrameWidth != 0 ? cv::Size(s.FrameWidth, s.FrameHeight)
                                             : noise::default_sensor_frame(noise::SensorKind(s.Sensor));
    layout.impressionWidth = layout.captured ? frame.width : layout.imageWidth;
    layout.impressionHeight = layout.captured ? frame.height : layout.imageHeight;
    layout.fingerPerDir = s.FingerPerDir;
    layout.impressions = s.ImprPerFinger;
    layout.meta = s.SaveMetaInfo;
    layout.minutiae = s.SaveMinutiae;
    // ISO records are written only beside saved minutiae, so SaveMinutiaeIso alone changes
    // nothing.
    layout.minutiaeIso = s.SaveMinutiae && s.SaveMinutiaeIso;
    layout.masks = s.SaveMasks;
    layout.manifest = s.SaveManifest;
    // An impressions-only run never writes field or clean pictures, whatever the settings say.
    layout.fields = s.SaveFields && !s.impressionsOnly;
    layout.clean = s.SaveClean && !s.impressionsOnly;
    layout.pack = s.Pack;
    layout.first = s.StartFinger;
    layout.count = s.NumFingerprints;
    layout.slice = s.sliceJob;
    layout.impressionsOnly = s.impressionsOnly;
    return layout;
}

// The usual root is the output directory from the settings.
JobLayout job_layout(const RunSettingsBlock& s) { return job_layout(s, s.OutDir); }

// Requires fingerPerDir > 0. With p = 1000, numbers 1 to 1000 go to fp_1 and 1001 to fp_2. For n =
// 0 the result is 0, and for n = -5, p = 2 it is -(5 / 2) = -2, which is ceil(-2.5).
int directory_number(int n, int fingerPerDir)
{
    // ceil(n / p): for n > 0 it is (n - 1) / p + 1; for n <= 0 integer division
    // already rounds toward zero, which is up.
    if (n > 0)
        return (n - 1) / fingerPerDir + 1;
    // The negation is done in long long so that n = INT_MIN cannot overflow.
    return -((-(long long)n) / fingerPerDir);
}

namespace {

// For example, dir "/out/Fingerprints", fingerPerDir 1000, n 1234 and extension "png" give
// "/out/Fingerprints/fp_2/1234.png".
std::string numbered(const std::string& dir, const JobLayout& s, int n, const std::string& extension)
{
    return dir + "/fp_" + std::to_string(directory_number(n, s.fingerPerDir)) + "/" + std::to_string(n) + "." +
           extension;
}

} // namespace

std::string master_path(const JobLayout& s, int n) { return numbered(s.fingerprintsDir, s, n, s.imageType); }

std::string meta_info_path(const JobLayout& s, int n) { return numbered(s.metaInfoDir, s, n, "txt"); }

std::string impression_path(const JobLayout& s, int k, int n)
{
    // Impressions count from 1, so impression 2 lives under "<root>/Impression_2".
    return numbered(s.impressionDirBase + "_" + std::to_string(k), s, n, s.imageType);
}

std::string minutiae_path(const JobLayout& s, int n) { return numbered(s.minutiaeDir, s, n, "xyt"); }

// The ISO record has the same name as the .xyt file, with a different extension.
std::string minutiae_record_path(const JobLayout& s, int n) { return numbered(s.minutiaeDir, s, n, "fmr"); }

// Impression minutiae share the impression's own directory rather than the Minutiae directory.
std::string impression_minutiae_path(const JobLayout& s, int k, int n)
{
    return numbered(s.impressionDirBase + "_" + std::to_string(k), s, n, "xyt");
}

std::string impression_record_path(const JobLayout& s, int k, int n)
{
    return numbered(s.impressionDirBase + "_" + std::to_string(k), s, n, "fmr");
}

std::string mask_path(const JobLayout& s, int k, int n)
{
    return numbered(s.maskDirBase + "_" + std::to_string(k), s, n, "png");
}

std::string manifest_part_path(const JobLayout& s, int n) { return numbered(s.manifestPartsDir, s, n, "jsonl"); }

namespace {
// The master's directory of a kind (k = 0), or impression k's.
std::string of_impression(const std::string& base, int k) { return k == 0 ? base : base + "_" + std::to_string(k); }
} // namespace

std::string orientation_path(const JobLayout& s, int k, int n)
{
    return numbered(of_impression(s.orientationDirBase, k), s, n, "png");
}

std::string period_path(const JobLayout& s, int k, int n) { return numbered(of_impression(s.periodDirBase, k), s, n, "png"); }

std::string clean_path(const JobLayout& s, int k, int n) { return numbered(of_impression(s.cleanDirBase, k), s, n, "png"); }

// A sliced job puts its range in the name, so slices writing to one root get different files. For
// example, first 1001 and count 500 give "manifest-1001-1500.jsonl". The sum is done in long long
// so it cannot overflow int.
std::string manifest_path(const JobLayout& s)
{
    if (!s.slice || s.impressionsOnly)
        return s.root + "/manifest.jsonl";
    const long long last = (long long)s.first + s.count - 1;
    return s.root + "/manifest-" + std::to_string(s.first) + "-" + std::to_string(last) + ".jsonl";
}

// Only a dot after the last slash counts as an extension. "x/y.png" becomes "x/y.<ext>", while
// "a.b/c" becomes "a.b/c.<ext>".
std::string with_extension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

// When the root is empty, the path is returned unchanged, so an empty root cannot strip the
// leading "/" of an absolute path. Paths outside the root are also returned as given.
std::string relative_to_root(const JobLayout& s, const std::string& path)
{
    const std::string prefix = s.root + "/";
    if (!s.root.empty() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

// The master comes first, followed by the other kinds in a fixed order. Impression loops add
// nothing when impressions <= 0. The fields include k = 0, the master's own orientation and
// period. ISO records are added only inside the minutiae branch.
std::vector<std::string> fingerprint_files(const JobLayout& s, int n)
{
    std::vector<std::string> files = {master_path(s, n)};
    if (s.meta)
        files.push_back(meta_info_path(s, n));
    for (int k = 1; k <= s.impressions; ++k)
        files.push_back(impression_path(s, k, n));
    if (s.minutiae) {
        files.push_back(minutiae_path(s, n));
        if (s.minutiaeIso)
            files.push_back(minutiae_record_path(s, n));
        for (int k = 1; k <= s.impressions; ++k) {
            files.push_back(impression_minutiae_path(s, k, n));
            if (s.minutiaeIso)
                files.push_back(impression_record_path(s, k, n));
        }
    }
    if (s.masks)
        for (int k = 1; k <= s.impressions; ++k)
            files.push_back(mask_path(s, k, n));
    if (s.fields)
        for (int k = 0; k <= s.impressions; ++k) {
            files.push_back(orientation_path(s, k, n));
            files.push_back(period_path(s, k, n));
        }
    if (s.clean)
        for (int k = 1; k <= s.impressions; ++k)
            files.push_back(clean_path(s, k, n));
    if (s.manifest)
        files.push_back(manifest_part_path(s, n));
    return files;
}

// With no d, the result is the kind roots; with d, it is their fp_d subdirectories. Impression
// minutiae need no directory of their own because they lie in the Impression_k directories. The
// order here differs from fingerprint_files: the manifest parts come before the fields.
std::vector<std::string> fingerprint_directories(const JobLayout& s, std::optional<int> d)
{
    const std::string sub = d ? "/fp_" + std::to_string(*d) : std::string();
    std::vector<std::string> dirs = {s.fingerprintsDir + sub};
    if (s.meta)
        dirs.push_back(s.metaInfoDir + sub);
    for (int k = 1; k <= s.impressions; ++k)
        dirs.push_back(s.impressionDirBase + "_" + std::to_string(k) + sub);
    if (s.minutiae)
        dirs.push_back(s.minutiaeDir + sub);
    if (s.masks)
        for (int k = 1; k <= s.impressions; ++k)
            dirs.push_back(s.maskDirBase + "_" + std::to_string(k) + sub);
    if (s.manifest)
        dirs.push_back(s.manifestPartsDir + sub);
    if (s.fields)
        for (int k = 0; k <= s.impressions; ++k) {
            dirs.push_back(of_impression(s.orientationDirBase, k) + sub);
            dirs.push_back(of_impression(s.periodDirBase, k) + sub);
        }
    if (s.clean)
        for (int k = 1; k <= s.impressions; ++k)
            dirs.push_back(of_impression(s.cleanDirBase, k) + sub);
    return dirs;
}

namespace {

// The entry's directory level below a directory: none for ".".
std::string entry_level(const std::string& entry) { return entry == "." ? std::string() : entry + "/"; }

// The file name without its last extension.
std::string base_name(const std::string& file)
{
    // A name whose only dot is at position 0, such as ".x", is kept whole.
    const size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string impression_dir(const JobLayout& s, int k) { return s.impressionDirBase + "_" + std::to_string(k); }

} // namespace

std::string input_impression_path(const JobLayout& s, int k, const std::string& entry, const std::string& file)
{
    // Unlike input_impression_name, this keeps an entry of "." as a "/./" level, which names the
    // same directory.
    return impression_dir(s, k) + "/" + entry + "/" + file;
}

std::string input_impression_name(const JobLayout& s, int k, const std::string& entry, const std::string& file)
{
    return impression_dir(s, k) + "/" + entry_level(entry) + file;
}

std::string input_mask_path(const JobLayout& s, int k, const std::string& entry, const std::string& file)
{
    // The mask always takes the .png extension. For example, entry "." and file "a.tif" give
    // "Masks_k/a.png".
    return s.maskDirBase + "_" + std::to_string(k) + "/" + entry_level(entry) + base_name(file) + ".png";
}

std::string input_minutiae_path(const JobLayout& s, int k, const std::string& entry, const std::string& file,
                                const char* extension)
{
    return impression_dir(s, k) + "/" + entry_level(entry) + base_name(file) + "." + extension;
}

std::string input_manifest_part_path(const JobLayout& s, const std::string& entry, const std::string& file)
{
    // The whole file name is kept, extension included, so "a.tif" gives "a.tif.jsonl".
    return s.manifestPartsDir + "/" + entry_level(entry) + file + ".jsonl";
}

std::string shards_dir(const JobLayout& s) { return s.root + "/Shards"; }

// Directory fp_d of every kind is packed into one archive, fp_d.tar.
std::string shard_path(const JobLayout& s, int d) { return shards_dir(s) + "/fp_" + std::to_string(d) + ".tar"; }

// This relies on the file name starting with the decimal digits of n, because rest skips
// number.size() characters. For example, "/out/Impression_2/fp_1/17.png" with n 17 gives top
// "/out/Impression_2", rest ".png" and tag "impr2", so the member is "000000017.impr2.png".
std::string shard_member_name(const JobLayout& s, const std::string& path, int n)
{
    // path is <top>/fp_d/<n><rest>; the top directory gives the tag.
    const size_t nameStart = path.find_last_of('/') + 1;
    // The search starts at nameStart - 2, before the slash that ends fp_d, so it finds the slash
    // that starts fp_d.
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
        // Other kinds are tagged with their last directory name, lower-cased and without spaces.
        // For example, "Meta Info" would give "metainfo" and "Orientation_1" gives
        // "orientation_1".
        for (char c : top.substr(top.find_last_of('/') + 1))
            if (c != ' ')
                tag += char(std::tolower(static_cast<unsigned char>(c)));
    }
    char padded[16];
    // n is padded to nine digits; wider numbers are not cut, and 16 bytes hold any int.
    std::snprintf(padded, sizeof padded, "%09d", n);
    return padded + ("." + tag) + rest;
}
