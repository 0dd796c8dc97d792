#pragma once
// One complete master fingerprint per call: class, singular points, orientation,
// density, ridge growth, the master image, its impressions and their labels,
// returned as a value (fingerprint_result.h). The generator writes no file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter_image.h"
#include "fingerprint_result.h"
#include "minutiae.h"

namespace noise {
class Noise;
}

namespace velkor {

struct NaturalMaster;

class Generator : public Filter_Image {
public:
    // The settings are copied; the resources are shared and only read. Without
    // resources the stages that need no data still run (orientation, draws).
    explicit Generator(const GeneratorSettings& settings = {},
                       std::shared_ptr<const SynthesisResources> resources = nullptr);
    ~Generator();

    // Makes fingerprint fpNumber from the current random states into `fingerprint`.
    void generate_fingerprint();
    // Sets fpNumber to n, makes it and hands it over.
    FingerprintResult make_fingerprint(int64_t n);

    void choose_class();
    void place_singular_points();
    void draw_correction_tables();
    void plant_seeds();

    // Steps 1 to 7: the master of the current fingerprint in masterImage. False if
    // a density map could not be read (the master is then unmade).
    bool make_master();
    // Step 5: the filter indices, four mask dilations and the six filtering passes.
    void grow_ridges();
    // Steps 1 to 5 of the natural synthesis (natural_master.cpp): the class, the
    // drawn layout, the turned orientation field, the period field and the grown
    // ridges in ridgeImage.
    void make_natural_ridges();

    FloatGrid masterGray;
    uint32_t classRandomState = 0;
    std::unique_ptr<noise::Noise> impressionNoise;
    // The natural synthesis's fields and growth (made at its first use).
    std::unique_ptr<NaturalMaster> natural;

    // The last fingerprint made by generate_fingerprint.
    FingerprintResult fingerprint;

    // Loops and deltas of the current fingerprint in the master image's pixel
    // coordinates (the fingerprint area lies geometry().offset pixels in from the
    // corner).
    void singular_points_in_image(std::vector<cv::Point2d>& loopPoints, std::vector<cv::Point2d>& deltaPoints) const;

private:
    // Impression steps of generate_fingerprint.
    void set_impression_parameters();   // before the master is taken
    void make_impressions();            // after the master is taken

    // Label steps (generator_labels.cpp): the master's class, points and (when
    // asked for) minutiae and fields.
    void take_master_labels();
    void take_master_fields();
};

} // namespace velkor
