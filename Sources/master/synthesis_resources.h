#pragma once
// The read-only data the synthesis works with: the filter bank, the noise blobs
// and the density map set. Loaded once, then shared by every generator and
// impression model of the process (const, read without locks).

#include <memory>
#include <string>

#include "density_maps.h"
#include "filter_bank.h"
#include "noise_blobs.h"

namespace velkor {

struct SynthesisResources {
    FilterBank filterBank;
    std::shared_ptr<const noise::NoiseBlobs> noiseBlobs;
    DensityMapSet densityMaps;
};

// Where the data lies and how much of it a job reads.
struct ResourceLocation {
    std::string filterBankDir;
    std::string densityMapDir;
    std::string noiseBlobDir;
    int bankFrequencies = FilterBank::standardFrequencies;
    int bankOrientations = FilterBank::standardOrientations;
    int densityMapCount = DensityMapSet::standardCount;
};

// Which resources a job reads: the filter bank and the density maps only when it
// makes masters.
enum class ResourceUse { Fingerprints, ImpressionsOnly };

struct LoadedResources {
    ResourceLoadStatus status;
    // Null when the load failed.
    std::shared_ptr<const SynthesisResources> resources;
};

// Loads the filter bank (for fingerprint jobs) and the noise blobs, in that order.
// On failure the status names the set and the file that failed. The density maps
// are read per fingerprint; check_density_map_set checks them before a job.
LoadedResources load_synthesis_resources(const ResourceLocation& location, ResourceUse use,
                                         BankSource source = BankSource::PackWhenCurrent);

} // namespace velkor
