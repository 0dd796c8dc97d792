#pragma once
// Loading of the ridge filter bank and the noise blobs into the run settings.
//
// Filter (f, o) is read from filterBankDir/(f+1)/(o+1).bmp as 8-bit gray and turned
// into integer weights: v = p / 255, normalised to 0..1 over the filter, then
// trunc(100 v - 46), so the darkest pixel weighs -46 and the brightest 54.

#include <opencv2/core.hpp>
#include <string>

#include "grid.h"

enum class ResourceFailure { None, FilterBank, NoiseBlobs };

struct ResourceLoadStatus {
    ResourceFailure failure = ResourceFailure::None;
    std::string detail;       // the file that failed and why
    bool bankFromPack = false; // the weights came from the bank's pack (filter_bank_pack.h)
};

// Where the bank's weights come from: the pack while it matches the image files
// (the usual start-up), or always the image files (the pack's maker, tests).
enum class BankSource { PackWhenCurrent, ImageFiles };

// Converts one filter image (8-bit gray, square) into its weights.
void filter_image_to_weights(const cv::Mat& gray, IntGrid& weights);

// Loads the bank (unless impressionsOnly) and the blobs. On failure returns which
// set failed and a line naming the file; the files loaded so far stay loaded.
// The images are read with up to two threads; the result equals a sequential load,
// and the pack gives exactly the weights the images give.
ResourceLoadStatus load_filter_bank_data(BankSource source = BankSource::PackWhenCurrent);

void free_filter_bank();
