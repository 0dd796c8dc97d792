#pragma once
// One complete master fingerprint per call: class, singular points, orientation,
// density, ridge growth, the master image, its impressions and its meta-info file.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "filter_image.h"
#include "minutiae.h"

namespace noise {
class Noise;
}

namespace velkor {

class Generator : public Filter_Image {
public:
    Generator();
    ~Generator();

    void generate_fingerprint();

    void choose_class();
    void place_singular_points();
    void draw_correction_tables();
    void plant_seeds();

    // Steps 1 to 7: the master of the current fingerprint in masterImage. False if
    // a density map could not be read (the master is then unmade).
    bool make_master();
    // Step 5: the filter indices, four mask dilations and the six filtering passes.
    void grow_ridges();
    // The meta-info lines of the current fingerprint.
    void write_meta_info(std::ostream& out) const;

    FloatGrid masterGray;
    uint32_t classRandomState = 0;
    // The job's seed, from which every fingerprint's impression stream (and, with
    // index seeds, its class and master streams) is derived.
    uint32_t jobSeed = 0;
    std::unique_ptr<noise::Noise> impressionNoise;

    // Files of the last fingerprint that could not be written (master, impressions,
    // meta-info); cleared at the start of every fingerprint. The worker reports them.
    std::vector<std::string> failedPaths;

    // Loops and deltas of the current fingerprint in the master image's pixel
    // coordinates (the fingerprint area lies fpOffset pixels in from the corner).
    void singular_points_in_image(std::vector<cv::Point2d>& loopPoints, std::vector<cv::Point2d>& deltaPoints) const;

private:
    // Impression steps of generate_fingerprint.
    void set_impression_parameters();   // before the master is saved
    void make_impressions();            // after the master is saved

    // Label steps (generator_labels.cpp), each only for the labels the job asks
    // for: the master's minutiae files and manifest line, after the master is
    // saved; the labels of impression k, right after it is made; the fingerprint's
    // manifest lines, last.
    void write_master_labels();
    void write_impression_labels(int k);
    void write_manifest_part();

    std::vector<minutiae::Minutia> masterMinutiae;
    std::string manifestLines;
};

} // namespace velkor
