/*
 * Writes the files of one generated fingerprint: the master image, its impressions and, as the job
 * layout asks, their label files (minutiae text and ISO record, masks, orientation and period
 * pictures, clean images), a meta info text and a manifest part with one line per image.
 * fingerprint_writer keeps the layout and the seed mode name. write handles a generated
 * fingerprint, and write_input_impressions handles impressions made from an input image. A path
 * that cannot be written is added to the returned failure list and writing goes on. A manifest
 * entry names a label file only after that file was written.
 */
#include "fingerprint_writer.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

#include "file_output.h"
#include "generator.h"
#include "manifest_line.h"
#include "minutiae_files.h"

namespace {

// The path with "." levels and doubled slashes removed, for the manifest (the
// bytes of every name are kept).
std::string clean_path(const std::string& path)
{
    // The path goes through QString and back, so that QDir can clean it. For example,
    // "out/./a//b.png" becomes "out/a/b.png".
    return QFile::encodeName(QDir::cleanPath(QFile::decodeName(path.c_str()))).toStdString();
}

// Where the labels of one impression go; an empty path is not written.
struct ImpressionLabelPaths {
    std::string minutiae;
    std::string record;
    std::string mask;
};

// The label files of one impression and the label fields of its manifest entry:
// the mask (its fingertip region as 0/255 PNG), then, when wanted, the carried
// minutiae (.xyt and the ISO record).
void write_impression_labels(const velkor::ImpressionResult& impression, bool minutiaeWanted,
                             const ImpressionLabelPaths& paths, const JobLayout& layout,
                             labels::ManifestEntry& entry, std::vector<std::string>& failed)
{
    // The draws are copied for every impression. Contact, elastic, render and minutiae visibility
    // below are set only for an impression with skin, and otherwise keep the entry's own values.
    entry.impressionParametersKnown = true;
    entry.distortion = impression.draws.distortion;
    entry.outline = impression.draws.outline;
    entry.noiseLevelLow = impression.draws.noiseLevelLow;
    entry.noiseLevelHigh = impression.draws.noiseLevelHigh;
    entry.noiseBlobs = impression.draws.noiseBlobs;
    entry.scratches = impression.draws.scratches;
    entry.sensorKeys = layout.captured;
    entry.skinKeys = layout.skin;
    entry.captured = impression.captured;
    if (impression.skin) {
        entry.contact = impression.contact;
        entry.elastic = impression.elastic;
        entry.render = impression.render;
        if (minutiaeWanted)
            for (const minutiae::Minutia& m : impression.minutiae)
                entry.minutiaeVisible.push_back(m.visible);
    }
    entry.sensor = impression.sensor;
    entry.frame = impression.frame.frame;
    entry.frameOrigin = impression.frame.origin;

    const cv::Mat& region = impression.fingertipRegion;
    if (!paths.mask.empty()) {
        // A region of 0 and 1 becomes a picture of 0 and 255.
        const cv::Mat mask = region * 255;
        if (write_image_file(paths.mask, mask, nullptr))
            entry.maskFile = relative_to_root(layout, paths.mask);
        else
            failed.push_back(paths.mask);
    }
    if (minutiaeWanted && !paths.minutiae.empty()) {
        // write_minutiae_files reports failure only by appending to failed. A grown list means the
        // .xyt or the record was not written, and then neither file is named in the entry.
        const size_t failedBefore = failed.size();
        write_minutiae_files(impression.minutiae, paths.minutiae, paths.record, region.cols, region.rows, failed);
        if (failed.size() == failedBefore) {
            entry.minutiaeFile = relative_to_root(layout, paths.minutiae);
            if (!paths.record.empty())
                entry.minutiaeRecord = relative_to_root(layout, paths.record);
        }
        // The count is set even when the files failed.
        entry.minutiaeCount = int(impression.minutiae.size());
    }
}

// The fields of a master (k = 0) or impression k, when the job writes them; their
// paths go into the manifest entry.
void write_fields(const cv::Mat& orientation, const cv::Mat& period, int k, int n, const JobLayout& layout,
                  labels::ManifestEntry& entry, std::vector<std::string>& failed)
{
    // The field keys are marked before writing, so the entry carries them even when both pictures
    // fail.
    entry.fieldKeys = true;
    const std::string orientationPath = orientation_path(layout, k, n);
    const std::string periodPath = period_path(layout, k, n);
    if (write_image_file(orientationPath, orientation_picture(orientation), nullptr))
        entry.orientationFile = relative_to_root(layout, orientationPath);
    else
        failed.push_back(orientationPath);
    if (write_image_file(periodPath, period_picture(period), nullptr))
        entry.periodFile = relative_to_root(layout, periodPath);
    else
        failed.push_back(periodPath);
}

} // namespace

// Each angle, in radians, becomes whole degrees modulo 180. For example, π/2 gives 90 and π gives
// 180, which is stored as 0. A NaN angle becomes 255, outside the 0 to 179 range of real angles.
cv::Mat orientation_picture(const cv::Mat& orientation)
{
    cv::Mat picture(orientation.size(), CV_8UC1);
    for (int r = 0; r < orientation.rows; ++r) {
        const float* theta = orientation.ptr<float>(r);
        uchar* out = picture.ptr<uchar>(r);
        for (int c = 0; c < orientation.cols; ++c)
            out[c] = std::isnan(theta[c]) ? 255 : uchar(std::lround(theta[c] * (180.0 / M_PI)) % 180);
    }
    return picture;
}

// Each period is stored in tenths, clamped to 1..255, so 8.37 gives 84 and 30 gives 255. A NaN
// period becomes 0, which no real period can take.
cv::Mat period_picture(const cv::Mat& period)
{
    cv::Mat picture(period.size(), CV_8UC1);
    for (int r = 0; r < period.rows; ++r) {
        const float* p = period.ptr<float>(r);
        uchar* out = picture.ptr<uchar>(r);
        for (int c = 0; c < period.cols; ++c)
            out[c] = std::isnan(p[c]) ? 0 : uchar(std::clamp(std::lround(10.0 * p[c]), 1L, 255L));
    }
    return picture;
}

void write_minutiae_files(const std::vector<minutiae::Minutia>& found, const std::string& xytPath,
                          const std::string& recordPath, int width, int height, std::vector<std::string>& failed)
{
    // The .xyt text is given the height, and the ISO record is given both width and height.
    if (!write_text_file(xytPath, minutiae::xyt_text(found, height), nullptr))
        failed.push_back(xytPath);
    // An empty record path means only the .xyt file is wanted.
    if (recordPath.empty())
        return;
    const std::vector<uint8_t> record = minutiae::iso_record(found, width, height);
    if (!write_file_atomically(recordPath, reinterpret_cast<const char*>(record.data()), record.size(), nullptr))
        failed.push_back(recordPath);
}

fingerprint_writer::fingerprint_writer(JobLayout layout, std::string seedModeName)
    : jobLayout(std::move(layout)), seedMode(std::move(seedModeName))
{
}

// Writes the master and its labels first, then each impression with its labels, then the meta info
// and the manifest part, and returns the paths that failed. A fingerprint that was not made writes
// nothing and reports its master path as failed.
std::vector<std::string> fingerprint_writer::write(const velkor::FingerprintResult& f) const
{
    const JobLayout& s = jobLayout;
    const int n = int(f.number);
    const std::string masterPath = master_path(s, n);
    std::vector<std::string> failed;
    if (!f.made)
        return {masterPath};

    // Masks and clean images belong only to impressions, so the master gets an entry only for
    // minutiae, fields or manifest.
    const bool labelled = s.minutiae || s.manifest || s.fields;
    // Fields shared by the master's entry and every impression entry.
    auto entry_of = [&](const std::string& path) {
        labels::ManifestEntry e;
        e.path = relative_to_root(s, path);
        e.fingerprint = f.number;
        e.fpClass = f.fpClass;
        e.singularPointsKnown = true;
        e.seed = f.seed;
        e.seedMode = seedMode;
        e.sensorKeys = s.captured;
        e.skinKeys = s.skin;
        return e;
    };
    std::string manifestLines;

    // The master and its labels.
    if (!write_image_file(masterPath, f.master, nullptr))
        failed.push_back(masterPath);
    if (labelled) {
        labels::ManifestEntry entry = entry_of(masterPath);
        entry.loops = f.loopPoints;
        entry.deltas = f.deltaPoints;
        if (s.minutiae) {
            const std::string xyt = minutiae_path(s, n);
            const std::string record = s.minutiaeIso ? minutiae_record_path(s, n) : std::string();
            const size_t failedBefore = failed.size();
            // The master's minutiae are written at the master image's own size.
            write_minutiae_files(f.minutiae, xyt, record, f.master.cols, f.master.rows, failed);
            if (failed.size() == failedBefore) {
                entry.minutiaeFile = relative_to_root(s, xyt);
                if (!record.empty())
                    entry.minutiaeRecord = relative_to_root(s, record);
            }
            entry.minutiaeCount = int(f.minutiae.size());
        }
        if (s.fields)
            write_fields(f.orientation, f.period, 0, n, s, entry, failed);
        if (s.manifest)
            manifestLines += labels::manifest_line(entry);
    }

    // The impressions and their labels.
    for (size_t i = 0; i < f.impressions.size(); ++i) {
        // Impressions are numbered from 1, because 0 is the master in write_fields.
        const int k = int(i) + 1;
        const velkor::ImpressionResult& impression = f.impressions[i];
        const std::string path = impression_path(s, k, n);
        if (!write_image_file(path, impression.image, nullptr))
            failed.push_back(path);
        // When no label of any kind is wanted, only the image itself is written.
        if (!s.minutiae && !s.masks && !s.manifest && !s.fields && !s.clean)
            continue;
        labels::ManifestEntry entry = entry_of(path);
        entry.impression = true;
        entry.impressionNumber = k;
        // An impression's source is the master, named relative to the root even when the master
        // failed.
        entry.source = relative_to_root(s, masterPath);
        entry.loops = impression.loops;
        entry.deltas = impression.deltas;
        ImpressionLabelPaths paths;
        if (s.minutiae) {
            paths.minutiae = impression_minutiae_path(s, k, n);
            if (s.minutiaeIso)
                paths.record = impression_record_path(s, k, n);
        }
        if (s.masks)
            paths.mask = mask_path(s, k, n);
        // The minutiae paths are set above only when the layout wants minutiae, and
        // write_impression_labels also gets s.minutiae, so the two agree.
        write_impression_labels(impression, s.minutiae, paths, s, entry, failed);
        if (s.fields)
            write_fields(impression.orientation, impression.period, k, n, s, entry, failed);
        if (s.clean) {
            entry.cleanKeys = true;
            const std::string cleanPath = clean_path(s, k, n);
            if (write_image_file(cleanPath, impression.clean, nullptr))
                entry.cleanFile = relative_to_root(s, cleanPath);
            else
                failed.push_back(cleanPath);
        }
        if (s.manifest)
            manifestLines += labels::manifest_line(entry);
    }

    if (s.meta) {
        const std::string metaPath = meta_info_path(s, n);
        if (!write_text_file(metaPath, velkor::meta_info_text(f), nullptr))
            failed.push_back(metaPath);
    }
    if (s.manifest) {
        // The part holds the lines of this fingerprint only, one per entry built above.
        const std::string part = manifest_part_path(s, n);
        if (!write_text_file(part, manifestLines, nullptr))
            failed.push_back(part);
    }
    return failed;
}

// Impressions of an input image get no fields or clean images. Their seed mode is "index", and
// their fingerprint number is the input's index. Minutiae labels follow minutiaeKnown rather than
// the layout's minutiae flag.
std::vector<std::string> fingerprint_writer::write_input_impressions(
    const std::vector<velkor::ImpressionResult>& impressions, const std::string& entry, const std::string& file,
    const std::string& inputPath, int64_t index, uint32_t seed, bool minutiaeKnown) const
{
    const JobLayout& s = jobLayout;
    const bool labelsWanted = s.minutiae || s.masks || s.manifest;
    std::string manifestLines;
    // The impressions that could not be written are named first, then the labels.
    std::vector<std::string> failed;
    std::vector<std::string> failedLabels;
    for (size_t i = 0; i < impressions.size(); ++i) {
        const int k = int(i) + 1;
        const std::string path = input_impression_path(s, k, entry, file);
        if (!write_image_file(path, impressions[i].image, nullptr))
            failed.push_back(path);
        if (!labelsWanted)
            continue;

        labels::ManifestEntry line;
        // The entry is named through input_impression_name, not the written path.
        line.path = relative_to_root(s, input_impression_name(s, k, entry, file));
        line.impression = true;
        line.fingerprint = index;
        line.impressionNumber = k;
        // The source is the input file's path, cleaned, not a path below the root.
        line.source = clean_path(inputPath);
        line.seed = seed;
        line.seedMode = "index";
        ImpressionLabelPaths paths;
        if (minutiaeKnown) {
            paths.minutiae = input_minutiae_path(s, k, entry, file, "xyt");
            if (s.minutiaeIso)
                paths.record = input_minutiae_path(s, k, entry, file, "fmr");
        }
        if (s.masks)
            paths.mask = input_mask_path(s, k, entry, file);
        write_impression_labels(impressions[i], minutiaeKnown, paths, s, line, failedLabels);
        // Lines are built whenever any label is wanted but are written only when the layout keeps
        // a manifest.
        manifestLines += labels::manifest_line(line);
    }
    if (s.manifest) {
        const std::string part = input_manifest_part_path(s, entry, file);
        if (!write_text_file(part, manifestLines, nullptr))
            failedLabels.push_back(part);
    }
    // Failed impressions come first, then failed labels and the manifest part.
    failed.insert(failed.end(), failedLabels.begin(), failedLabels.end());
    return failed;
}
