#pragma once
// The impression steps as one ordered list, run by one loop for every owner: the
// master pipeline (the impressions of a new master) and the impressions-only
// worker (the impressions of an input image) alike.
//
// The owner prepares the item once (scratches, noise blobs, the degraded copy: see
// noise.h) and seeds the Impressions stream; make_impressions then makes each
// impression by running the steps of impression_steps() in order. A step is one
// file with its name, the stream it draws from (an id of its own, see
// random_source.h: adding a step never shifts another step's draws), whether the
// settings turn it on, the function that applies it to the impression in hand, and
// the record of what it drew as named values; the manifest, the library and Python
// emit the records as they are, so a new step's draws reach all three.
//
// Adding a step: a file of its own defining an ImpressionStep, one line in the list
// (impression_steps.cpp), its source in this folder's CMakeLists.txt, and a row of
// the settings table for an option users set.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "drawn_values.h"
#include "impression_result.h"
#include "minutia.h"
#include "noise.h"
#include "random_source.h"

namespace noise {

// What the impressions of one item are made from besides the model's degraded
// copy: the item's numbers (for the steps' streams) and the labels of its master
// that the steps carry into each impression. Labels that are not known (an input
// image has no singular points, minutiae only when a file gives them) are null.
struct ImpressionSource {
    uint32_t jobSeed = 0;
    int64_t item = 0;
    // The master, 8-bit, black ridges (0) on white: the source of clean targets.
    const cv::Mat* master = nullptr;
    const std::vector<cv::Point2d>* loops = nullptr;
    const std::vector<cv::Point2d>* deltas = nullptr;
    const std::vector<minutiae::Minutia>* minutiae = nullptr;
    // The master's fields (32-bit float, NaN outside the print) when the job wants
    // them carried; the master's clean target when `clean`.
    const cv::Mat* orientation = nullptr;
    const cv::Mat* period = nullptr;
    bool clean = false;
};

// The impression in hand, as a step sees it.
struct ImpressionWork {
    Noise& model;
    const ImpressionSource& source;
    int impression = 1;   // 1-based
    uint32_t stream = 0;  // the step's own stream, seeded for this impression (not for Impressions)
    velkor::ImpressionResult& result;
};

struct ImpressionStep {
    const char* name;
    Stream stream;
    // Whether a job with these settings runs the step.
    bool (*active)(const ImpressionSettings& settings);
    void (*apply)(ImpressionWork& work);
    // What the step drew, as named values (nullptr: it records nothing). Called
    // with a record made keysOnly for a line without impression draws.
    void (*record)(const velkor::ImpressionResult& result, DrawnValues& out);
};

// The steps, in the order they run.
const std::vector<const ImpressionStep*>& impression_steps();

// Makes `count` impressions of the prepared item, each step's record in the
// impression's `drawn`.
std::vector<velkor::ImpressionResult> make_impressions(Noise& model, const ImpressionSource& source, int count);

// The keys every impression of a job with these settings records, without values.
DrawnValues impression_record_keys(const ImpressionSettings& settings);

} // namespace noise
