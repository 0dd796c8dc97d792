// Label files of masters and impressions (see the header).
#include "label_files.h"

#include "file_output.h"
#include "impression_minutiae.h"
#include "minutiae_files.h"
#include "output_paths.h"
#include "point_mapping.h"

namespace labels {

// Both writes are tried even when the first one fails, so one call can append both paths to
// failed. Only the ISO record is given the width.
void write_minutiae_files(const std::vector<minutiae::Minutia>& found, const std::string& xytPath,
                          const std::string& recordPath, int width, int height, std::vector<std::string>& failed)
{
    if (!minutiae::write_xyt(xytPath, found, height))
        failed.push_back(xytPath);
    if (!recordPath.empty() && !minutiae::write_iso_record(recordPath, found, width, height))
        failed.push_back(recordPath);
}

std::vector<cv::Point2d> carry_points(const noise::DistortionParameters& p, const std::vector<cv::Point2d>& points)
{
    std::vector<cv::Point2d> carried;
    for (const cv::Point2d& point : points) {
        const noise::CarriedPoint moved = noise::carry_point(p, point.x, point.y, 0);
        // Points whose carried position falls outside the impression are dropped, so the result
        // can be shorter than points and its indices need not match theirs.
        if (moved.inImage)
            carried.push_back(moved.position);
    }
    return carried;
}

void write_impression_labels(const noise::Noise& n, const std::vector<minutiae::Minutia>* sourceMinutiae,
                             const ImpressionLabelPaths& paths, const RunSettingsBlock& s, ManifestEntry& entry,
                             std::vector<std::string>& failed)
{
    entry.impressionParametersKnown = true;
    entry.distortion = n.distortion;
    entry.outline = n.outline;
    entry.noiseLevelLow = n.noiseLevelLow;
    entry.noiseLevelHigh = n.noiseLevelHigh;
    entry.noiseBlobs = n.levelBlobCount;
    entry.scratches = n.scratchCount;

    // Minutiae are written only when there are both source minutiae and a minutiae path. A record
    // path on its own writes nothing.
    const bool minutiaeWanted = sourceMinutiae && !paths.minutiae.empty();
    // The parameters above are already stored, so the entry gets them even when no label file is
    // wanted. The fingertip region is then never computed.
    if (!minutiaeWanted && paths.mask.empty())
        return;
    // The fingertip region after the distortion, 0/1: carried by distort() itself
    // when the owner asked for it.
    const cv::Mat region = n.carryFingertipRegion && !n.fingertipRegion.empty()
                               ? n.fingertipRegion
                               : noise::distorted_fingertip_mask(n.fingerMask, n.distortion);

    if (!paths.mask.empty()) {
        // The region holds 0/1, so scaling by 255 gives the 0/255 PNG.
        const cv::Mat mask = region * 255;
        if (write_image_file(paths.mask, mask, nullptr))
            entry.maskFile = relative_to_root(s, paths.mask);
        else
            failed.push_back(paths.mask);
    }
    if (minutiaeWanted) {
        const std::vector<minutiae::Minutia> carried = minutiae::carry_minutiae(*sourceMinutiae, n.distortion, region);
        // Comparing the failure count before and after the write shows whether this impression's
        // files failed, whatever failed already held.
        const size_t failedBefore = failed.size();
        write_minutiae_files(carried, paths.minutiae, paths.record, region.cols, region.rows, failed);
        // The file names go into the entry only when every write succeeded. A failed record also
        // leaves minutiae_file null.
        if (failed.size() == failedBefore) {
            entry.minutiaeFile = relative_to_root(s, paths.minutiae);
            if (!paths.record.empty())
                entry.minutiaeRecord = relative_to_root(s, paths.record);
        }
        // The count is set even when writing failed, so minutiae_count can be non-null while
        // minutiae_file is null.
        entry.minutiaeCount = int(carried.size());
    }
}

} // namespace labels
