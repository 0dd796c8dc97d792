// The labels of one fingerprint, as the job asks for them: the master's
// ground-truth minutiae (found on its ridge grid), each impression's carried
// minutiae and fingertip region, and the fingerprint's manifest lines (the master
// first, then its impressions in order), written together as the fingerprint's own
// part of the manifest. The job's manifest is put together from these parts when
// the job ends.
#include <cmath>

#include "file_output.h"
#include "generator.h"
#include "label_files.h"
#include "manifest_line.h"
#include "noise.h"
#include "output_paths.h"
#include "run_settings.h"
#include "settings_schema.h"

namespace velkor {

namespace {

labels::ManifestEntry entry_of(const Generator& g, const std::string& path)
{
    const RunSettingsBlock& s = RunSettings;
    labels::ManifestEntry e;
    e.path = relative_to_root(s, path);
    e.fingerprint = g.fpNumber;
    e.fpClass = g.fpClass;
    e.singularPointsKnown = true;
    e.seed = g.jobSeed;
    e.seedMode = seed_mode_name(s.SeedMode);
    return e;
}

} // namespace

void Generator::singular_points_in_image(std::vector<cv::Point2d>& loopPoints,
                                         std::vector<cv::Point2d>& deltaPoints) const
{
    loopPoints.clear();
    deltaPoints.clear();
    if (fpClass < 2 || fpClass > 6)
        return;
    const int pairs = (fpClass == 5 || fpClass == 6) ? 2 : 1;
    const double offset = RunSettings.fpOffset;
    for (int k = 0; k < pairs; ++k) {
        loopPoints.emplace_back(loops[k].x + offset, loops[k].y + offset);
        deltaPoints.emplace_back(deltas[k].x + offset, deltas[k].y + offset);
    }
}

void Generator::write_master_labels()
{
    const RunSettingsBlock& s = RunSettings;
    manifestLines.clear();
    masterMinutiae.clear();
    if (!s.SaveMinutiae && !s.SaveManifest)
        return;

    labels::ManifestEntry entry = entry_of(*this, master_path(s, fpNumber));
    singular_points_in_image(entry.loops, entry.deltas);
    if (s.SaveMinutiae) {
        masterMinutiae = minutiae::master_minutiae(ridgeImage, s.gridRows(), s.gridCols());
        const std::string xyt = minutiae_path(s, fpNumber);
        const std::string record = s.SaveMinutiaeIso ? minutiae_record_path(s, fpNumber) : std::string();
        const size_t failedBefore = failedPaths.size();
        labels::write_minutiae_files(masterMinutiae, xyt, record, s.gridCols(), s.gridRows(), failedPaths);
        if (failedPaths.size() == failedBefore) {
            entry.minutiaeFile = relative_to_root(s, xyt);
            if (!record.empty())
                entry.minutiaeRecord = relative_to_root(s, record);
        }
        entry.minutiaeCount = int(masterMinutiae.size());
    }
    if (s.SaveManifest)
        manifestLines += labels::manifest_line(entry);
}

void Generator::write_impression_labels(int k)
{
    const RunSettingsBlock& s = RunSettings;
    if (!s.SaveMinutiae && !s.SaveMasks && !s.SaveManifest)
        return;
    const noise::Noise& n = *impressionNoise;

    labels::ManifestEntry entry = entry_of(*this, impression_path(s, k, fpNumber));
    entry.impression = true;
    entry.impressionNumber = k;
    entry.source = relative_to_root(s, master_path(s, fpNumber));
    std::vector<cv::Point2d> loopPoints, deltaPoints;
    singular_points_in_image(loopPoints, deltaPoints);
    entry.loops = labels::carry_points(n.distortion, loopPoints);
    entry.deltas = labels::carry_points(n.distortion, deltaPoints);

    labels::ImpressionLabelPaths paths;
    if (s.SaveMinutiae) {
        paths.minutiae = impression_minutiae_path(s, k, fpNumber);
        if (s.SaveMinutiaeIso)
            paths.record = impression_record_path(s, k, fpNumber);
    }
    if (s.SaveMasks)
        paths.mask = mask_path(s, k, fpNumber);
    labels::write_impression_labels(n, s.SaveMinutiae ? &masterMinutiae : nullptr, paths, s, entry, failedPaths);
    if (s.SaveManifest)
        manifestLines += labels::manifest_line(entry);
}

void Generator::write_manifest_part()
{
    if (!RunSettings.SaveManifest)
        return;
    const std::string path = manifest_part_path(RunSettings, fpNumber);
    if (!write_text_file(path, manifestLines, nullptr))
        failedPaths.push_back(path);
}

} // namespace velkor
