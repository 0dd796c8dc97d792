#pragma once
// What making one fingerprint returns: everything a job may write of it, as
// values. The synthesis writes no file; a job's writer turns this into its files.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "impression_result.h"
#include "minutiae.h"
#include "singular_point.h"

namespace velkor {

struct FingerprintResult {
    int64_t number = 0;
    // False when a density map could not be read: the master was not made and
    // nothing below holds it.
    bool made = false;
    // The job's seed.
    uint32_t seed = 0;

    // Class 1..6 (arch .. whorl) and its draws: the arch amplitude, the singular
    // points in fingerprint-area coordinates as drawn (the meta-info file writes
    // these) and in the master image's pixel coordinates.
    int fpClass = 0;
    float archAmplitude = 0.0f;
    SingularPoint loops[2];
    SingularPoint deltas[2];
    std::vector<cv::Point2d> loopPoints;
    std::vector<cv::Point2d> deltaPoints;

    // 8-bit gray, 0 (ridge) and 255, rows x columns of the working grid.
    cv::Mat master;
    // Ground-truth minutiae of the master (only when the settings ask for them).
    bool minutiaeFound = false;
    std::vector<minutiae::Minutia> minutiae;
    // With the settings' fields: per pixel of the master, the ridge direction the
    // ridges were grown with (radians in [0, pi), counter-clockwise from the +x axis
    // as seen on screen) and the ridge period (pixels), 32-bit float, NaN outside the
    // printed area (the bounding box of the ridges).
    cv::Mat orientation;
    cv::Mat period;

    std::vector<ImpressionResult> impressions;

    // Singular points of this class: 0 for an arch, 2 for double loops and whorls,
    // else 1.
    int singular_pairs() const { return fpClass < 2 || fpClass > 6 ? 0 : (fpClass >= 5 ? 2 : 1); }
};

} // namespace velkor
