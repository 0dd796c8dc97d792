#pragma once
// What making one fingerprint returns: everything a job may write of it, as
// values. The synthesis writes no file; a job's writer turns this into its files.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "minutiae.h"
#include "noise.h"
#include "skin_capture.h"
#include "singular_point.h"

namespace velkor {

struct ImpressionResult {
    // 8-bit gray, 400 rows by 275 columns: the impression's pixels.
    cv::Mat image;
    // The fingertip region after the distortion (8-bit, 1 inside, 0 outside); empty
    // unless the settings carry it (impressions.carryFingertipRegion or minutiae).
    cv::Mat fingertipRegion;
    // What the impression drew (its manifest parameters and the geometry that maps
    // master pixels into it: draws.distortion, see point_mapping.h).
    noise::ImpressionDraws draws;
    // The master's loops and deltas carried into the impression (pixels; points the
    // mapping drops are left out).
    std::vector<cv::Point2d> loops;
    std::vector<cv::Point2d> deltas;
    // The master's minutiae carried into the impression and kept inside its
    // fingertip region (only when the settings ask for minutiae).
    std::vector<minutiae::Minutia> minutiae;
    // With the settings' fields: the master's fields carried through the
    // impression's geometry (32-bit float, NaN outside the fingertip region).
    cv::Mat orientation;
    cv::Mat period;
    // With the settings' clean: the master carried through the impression's
    // distortion and fingertip region (8-bit, 0 ridges, 255 elsewhere).
    cv::Mat clean;
    // With a sensor or a frame (captured): what the sensor drew (kind None without
    // a sensor) and where its frame lies on the impression. The image, the
    // fingertip region (then the region in contact with the sensor), the points,
    // minutiae, fields and clean target above are then all in the frame's pixels.
    bool captured = false;
    noise::SensorParameters sensor;
    noise::FramePlacement frame;
    // With a sensor the impression is captured from the skin (skin): what its
    // stages drew. Its minutiae are then every minutia inside the frame (keeping
    // minutiae::frameMargin from its edge), each flagged visible or not.
    bool skin = false;
    noise::ContactParameters contact;
    noise::ElasticParameters elastic;
    noise::SkinRenderParameters render;
};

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
