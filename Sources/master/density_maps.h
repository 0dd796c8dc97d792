#pragma once
// Density maps: the ridge density field of a fingerprint, averaged from two or
// three stored maps, and the synthesis of the stored maps themselves.

#include <string>

#include "grid.h"
#include "singular_point.h"
#include "velkor_noise.h"

namespace velkor {

class DensityMaps : public Noise {
public:
    DensityMaps();

    // Fills densityMap for the current fingerprint. Takes its draws in every case;
    // false (densityMap unmade) if a drawn map could not be read or differs in size
    // from the first one.
    bool load_density_map();
    // Makes map number fpNumber and writes it into densityMapDir.
    void make_density_map();

    FloatGrid densityMap;
    SingularPoint loops[2];
    SingularPoint deltas[2];
    int fpNumber = 0;
    int dirNumber = 0;
};

// Checks the whole installed set once before a fingerprint job: densityMapCount
// maps present, readable and of one size. On failure names the first bad file.
bool check_density_map_set(std::string* firstBad);

} // namespace velkor
