#pragma once
// Density maps: the ridge density field of a fingerprint, averaged from two or
// three stored maps, and the synthesis of the stored maps themselves.

#include <string>

#include "grid.h"
#include "singular_point.h"
#include "velkor_noise.h"

#include <opencv2/core.hpp>

namespace velkor {

// The stored density maps: <directory>/1.jpeg .. <count>.jpeg.
struct DensityMapSet {
    static constexpr int standardCount = 2000;

    std::string directory;
    int count = standardCount;

    std::string path(int n) const { return directory + "/" + std::to_string(n) + ".jpeg"; }
};

// Checks the whole set once before a fingerprint job, from the files' headers:
// count maps present, readable as pictures and of one size. On failure names the
// first bad file.
bool check_density_map_set(const DensityMapSet& set, std::string* firstBad);

class DensityMaps : public Noise {
public:
    DensityMaps(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources);

    // Fills densityMap for the current fingerprint from the resources' map set.
    // Takes its draws in every case; false (densityMap unmade) if a drawn map could
    // not be read or differs in size from the first one, which densityMapProblem
    // then names.
    bool load_density_map();
    // Makes stored map number fpNumber: 8-bit gray, to be written as JPEG.
    cv::Mat make_density_map();

    FloatGrid densityMap;
    SingularPoint loops[2];
    SingularPoint deltas[2];
    int fpNumber = 0;
    int dirNumber = 0;
    // Why the last load_density_map() failed ("density map <path> cannot be read").
    std::string densityMapProblem;
};

} // namespace velkor
