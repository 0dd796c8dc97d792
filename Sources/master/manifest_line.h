#pragma once
// One line of a job's manifest: a JSON object on one line describing one image
// (a master or an impression), with the same keys in the same order on every line
// and null where a value does not apply, so that the whole file loads as one
// table (JSON Lines).
//
// Keys: path (the image, relative to the tree's root), kind ("master" or
// "impression"), fingerprint (its number; in an impressions-only job the input
// file's place in the job, from 1), impression (k; 0 for a master), class (the
// pattern class's name), source (an impression's master, or the input file it was
// made from), loops and deltas ([[x, y], ...] in the image's own pixel
// coordinates, x the column and y the row from the top), minutiae_file,
// minutiae_record, minutiae_count, mask_file, in a job that writes them
// orientation_file and period_file, then clean_file, the impression's parameters
// (rotation_deg, translation_x, translation_y, noise_level [low, high] the job's
// interval, noise_blobs the blob count drawn from it, scratches, the outline's
// outline_left, outline_right, outline_top, outline_bottom, outline_centre_x,
// outline_upper_centre_y, outline_lower_centre_y, and rotation_fraction, the draw
// that gave the rotation), in a job that captures its impressions with a sensor or
// cuts them to a frame the sensor's keys (sensor, the sensor's name; frame [width,
// height]; frame_origin [x, y], where the frame's top-left pixel lies in the
// impression before the cut, negative where the frame is larger; and what the
// sensor drew: pressure, pressure_tilt, tilt_angle_deg, moisture, moisture_spread,
// sensor_background, sensor_ridge, sensor_shading, shading_angle_deg, sensor_blur,
// sensor_noise, sensor_line_noise, pattern_seed, noise_seed; null without a
// sensor), seed (the job's seed) and seed_mode.
//
// Numbers are written with a fixed number of decimals at most (trailing zeros
// left out), so equal labels give equal bytes.

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "noise.h"
#include "skin_capture.h"

namespace labels {

struct ManifestEntry {
    std::string path;
    bool impression = false;
    int64_t fingerprint = 0;
    int impressionNumber = 0;
    int fpClass = 0; // 1..6; 0 when not known
    std::string source;
    // Loops and deltas; not known in an impressions-only job.
    bool singularPointsKnown = false;
    std::vector<cv::Point2d> loops;
    std::vector<cv::Point2d> deltas;
    // Label files relative to the root (empty: not written); count -1: not counted.
    std::string minutiaeFile;
    std::string minutiaeRecord;
    int minutiaeCount = -1;
    std::string maskFile;
    // Dense labels, in a job that writes them (the keys are left out otherwise, so
    // a job's lines keep one set of keys): the orientation field and period map,
    // and an impression's clean target.
    bool fieldKeys = false;
    bool cleanKeys = false;
    std::string orientationFile;
    std::string periodFile;
    std::string cleanFile;
    // An impression's parameters as drawn.
    bool impressionParametersKnown = false;
    noise::DistortionParameters distortion;
    noise::FingertipOutline outline;
    int noiseLevelLow = 0;
    int noiseLevelHigh = 0;
    int noiseBlobs = 0;
    int scratches = 0;
    // The sensor's keys, in a job that captures its impressions (left out
    // otherwise), and this impression's capture.
    bool sensorKeys = false;
    bool captured = false;
    noise::SensorParameters sensor;
    cv::Size frame;
    cv::Point frameOrigin;
    // The skin's keys, in a job with a sensor (left out otherwise): whether each
    // minutia of the minutiae file shows (minutiae_visible, 1 or 0 in the file's
    // order), the contact (pitch, roll, tip_depth), the skin distortion
    // (distortion, drag_x, drag_y, twist_deg) and the pores' share (pore_share).
    bool skinKeys = false;
    std::vector<bool> minutiaeVisible;
    noise::ContactParameters contact;
    noise::ElasticParameters elastic;
    noise::SkinRenderParameters render;
    uint32_t seed = 0;
    std::string seedMode;
};

// The entry as one JSON line, ended by a newline.
std::string manifest_line(const ManifestEntry& entry);

// A string as a JSON string literal (quotes, backslashes and control characters
// escaped; other bytes as they are).
std::string json_string(const std::string& text);

// value rounded to at most `decimals` decimals, without trailing zeros ("-0" is
// written "0").
std::string json_number(double value, int decimals);

// The pattern class's name as the meta-info file writes it ("Arch" .. "Whorl");
// empty for 0 and unknown codes.
std::string class_name(int fpClass);

} // namespace labels
