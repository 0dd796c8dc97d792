#pragma once
// The data of the build directory, where the checking tools run: the filter bank,
// density maps and noise blobs the build made there.

#include <cstdio>
#include <memory>

#include "synthesis_resources.h"

inline velkor::ResourceLocation build_directory_data()
{
    velkor::ResourceLocation location;
    location.filterBankDir = "./Filterbank";
    location.densityMapDir = "./Densitymaps";
    location.noiseBlobDir = "noise_blob";
    return location;
}

// The build directory's resources for masters and impressions; null (with a line
// on standard output) when they cannot be loaded.
inline std::shared_ptr<const velkor::SynthesisResources> load_build_directory_data()
{
    const velkor::LoadedResources loaded =
        velkor::load_synthesis_resources(build_directory_data(), velkor::ResourceUse::Fingerprints);
    if (!loaded.resources)
        std::printf("cannot load the resources: %s\n", loaded.status.detail.c_str());
    return loaded.resources;
}
