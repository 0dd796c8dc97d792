#pragma once
// The ridge filter bank: frequencies x orientations square integer filters, the
// side of each and the largest side, loaded once and then only read.
//
// Filter (f, o) is read from <directory>/(f+1)/(o+1).bmp as 8-bit gray and turned
// into integer weights: v = p / 255, normalised to 0..1 over the filter, then
// trunc(100 v - 46), so the darkest pixel weighs -46 and the brightest 54.

#include <atomic>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>

#include "filter_bank_table.h"
#include "grid.h"
#include "packed_filter_bank.h"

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

namespace velkor {

class FilterBank {
public:
    // The bank of the installed data: 100 ridge frequencies by 180 orientations.
    static constexpr int standardFrequencies = 100;
    static constexpr int standardOrientations = 180;
    // The ridge period, in pixels, of frequency row f of the installed bank (its
    // maker, tools/make_bank.cpp, draws row f with that period), and the ridge
    // direction of orientation column o: o degrees, counter-clockwise from the +x
    // axis as seen on screen.
    static double row_period(int f) { return 9.0 - 1.0 * f / 99.0; }
    static double column_direction(int o) { return o * 3.14159265358979323846 / 180.0; }

    FilterBank() = default;
    FilterBank(const FilterBank&) = delete;
    FilterBank& operator=(const FilterBank&) = delete;

    // Empty filters of side 0 for a bank of the given dimensions.
    void reset(int frequencyCount, int orientationCount);
    // maxFilterSize from the sides, after the filters were set.
    void update_largest_side();

    int frequencies() const { return filters.frequencies(); }
    int orientations() const { return filters.orientations(); }
    explicit operator bool() const { return bool(filters); }

    // The form the fast ridge growth reads, packed at its first use (so a job that
    // makes no master does not pay for it; one caller packs, the others wait).
    const PackedFilterBank& packed() const;
    // Packs again: code that changed filters by hand after the first use calls it.
    void repack();

    FilterBankTable filters;   // [frequency row][orientation column] -> square filter
    FilterSizeTable sizes;     // [frequency row][orientation column] -> its side
    int maxFilterSize = 0;

private:
    mutable std::mutex packing;
    mutable std::atomic<bool> packedReady{false};
    mutable PackedFilterBank packedBank;
};

// Loads the bank of frequencies x orientations filters from directory into bank.
// On failure returns the first file that failed (in row order) and why. The images
// are read with up to two threads; the pack gives exactly the weights the images
// give.
ResourceLoadStatus load_filter_bank(const std::string& directory, int frequencies, int orientations,
                                    BankSource source, FilterBank& bank);

} // namespace velkor
