#pragma once
// The pictures a window's preview shows for its current settings: the first item
// of the job those settings would run, made exactly as the job's worker makes it
// (the same seeds, settings and steps), so the preview is, pixel for pixel, the
// job's first fingerprint, nothing written.
//
//   fingerprint job: master number StartFinger and its first `shown` impressions,
//     the states a worker-seeded job deals its first worker or the index streams
//     of that number;
//   impressions-only job: the first input image in the job's order (input_listing.h)
//     and its first `shown` impressions, from the impression stream of input 1.
//
// Impression k is the same whatever the number of impressions made after it (each
// impression runs the steps in order on the one stream), so making only the shown
// ones keeps them equal to the job's. Labels are not made.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "run_settings.h"

struct PreviewPictures {
    cv::Mat master;                   // the master, or the input image (8-bit gray)
    std::vector<cv::Mat> impressions; // the first impressions (8-bit gray)
    std::string source;               // "fingerprint 1", the input's path
    std::string problem;              // why there is nothing to show (empty: pictures made)
};

// The preview of a fingerprint job with these settings and this seed (the seed the
// job would take: its custom seed, or any the window picks). Needs the program's
// resources (load_program_resources).
PreviewPictures preview_fingerprint(const RunSettingsBlock& s, uint32_t seed, int shown);

// The preview of an impressions-only job with these settings and seed.
PreviewPictures preview_input_impressions(const RunSettingsBlock& s, uint32_t seed, int shown);
