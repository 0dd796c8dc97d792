#pragma once
// The label files of masters and impressions, written as a job makes them: the
// minutiae (.xyt, and the ISO record when the job asks for it), the fingertip
// region of an impression after its distortion (a 0/255 PNG), and the label
// fields of their manifest lines. Both kinds of job use these: the master
// pipeline for its masters and impressions, the impressions-only worker for the
// impressions of its input files.

#include <string>
#include <vector>

#include "manifest_line.h"
#include "minutiae.h"
#include "noise.h"
#include "run_settings.h"

namespace labels {

// Writes minutiae found in an image of width x height pixels to xytPath and, when
// recordPath is not empty, as an ISO record to recordPath; the paths that could not
// be written are appended to failed.
void write_minutiae_files(const std::vector<minutiae::Minutia>& found, const std::string& xytPath,
                          const std::string& recordPath, int width, int height, std::vector<std::string>& failed);

// Points of the undistorted image (the master's pixel grid) carried into the
// impression the distortion p made; points the mapping drops are left out.
std::vector<cv::Point2d> carry_points(const noise::DistortionParameters& p, const std::vector<cv::Point2d>& points);

// Where the labels of one impression go; an empty path is not written.
struct ImpressionLabelPaths {
    std::string minutiae;
    std::string record;
    std::string mask;
};

// The labels of the impression n has just made (its draws and fingertip mask are
// still in n; the region after the distortion too when n.carryFingertipRegion is
// set, which the owner sets when the job writes minutiae or masks). With sourceMinutiae (the minutiae of the image it was made from),
// the carried minutiae go to paths.minutiae and paths.record; the fingertip region
// goes to paths.mask. The entry gets the impression's parameters and its label
// files (relative to the root of s's tree). Paths that could not be written are
// appended to failed.
void write_impression_labels(const noise::Noise& n, const std::vector<minutiae::Minutia>* sourceMinutiae,
                             const ImpressionLabelPaths& paths, const RunSettingsBlock& s, ManifestEntry& entry,
                             std::vector<std::string>& failed);

} // namespace labels
