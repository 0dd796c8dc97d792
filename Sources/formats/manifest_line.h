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
// orientation_file and period_file, then clean_file, then what the impression
// steps drew under their own keys in the order of the steps (null on a master's
// line; see impression_pipeline.h and each step's file: the specified impression's
// rotation_deg, translation_x, translation_y, noise_level [low, high] the job's
// interval, noise_blobs the blob count drawn from it, scratches, the outline's
// outline_left, outline_right, outline_top, outline_bottom, outline_centre_x,
// outline_upper_centre_y, outline_lower_centre_y, and rotation_fraction, the draw
// that gave the rotation; in a job that captures its impressions with a sensor or
// cuts them to a frame the sensor's keys: sensor, frame [width, height],
// frame_origin [x, y] where the frame's top-left pixel lies in the impression
// before the cut, and what the sensor drew), seed (the job's seed) and seed_mode.
//
// Numbers are written with a fixed number of decimals at most (trailing zeros
// left out), so equal labels give equal bytes.

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "drawn_values.h"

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
    // The label keys (label_kinds.h), each with its place among them and its value
    // as JSON text (a path relative to the root, a count, or null).
    struct Label {
        int order = 0;
        std::string key;
        std::string value;
    };
    std::vector<Label> labels;
    // What the impression's steps drew (a master's line: the same keys, null).
    DrawnValues parameters;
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
