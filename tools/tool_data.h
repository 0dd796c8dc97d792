#pragma once
// The data the checking tools read: the filter bank, density maps and noise blobs,
// found as the velkor program finds them (VELKOR_DATA, else the working directory
// (the build directory, where the tools are run from), the tool's own directory,
// the installed data share/velkor beside its bin directory, as velkor-sheet is
// installed).

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "data_location.h"
#include "synthesis_resources.h"

// The location of the data found, or nothing found (the message printed).
inline bool find_tool_data(velkor::ResourceLocation& location)
{
    const char* environment = std::getenv("VELKOR_DATA");
    const DataSearch search = search_data(data_places("", environment ? environment : "", executable_directory()));
    if (!search.found) {
        std::printf("%s", data_not_found_text(search).c_str());
        return false;
    }
    const std::string place = search.place.directory;
    const std::string root = place == "." ? std::string() : place + "/";
    location.filterBankDir = place == "." ? "./Filterbank" : root + "Filterbank";
    location.densityMapDir = place == "." ? "./Densitymaps" : root + "Densitymaps";
    location.noiseBlobDir = root + "noise_blob";
    return true;
}

// The resources for masters and impressions; null (with a line on standard
// output) when they cannot be found or loaded.
inline std::shared_ptr<const velkor::SynthesisResources> load_build_directory_data()
{
    velkor::ResourceLocation location;
    if (!find_tool_data(location))
        return nullptr;
    const velkor::LoadedResources loaded = velkor::load_synthesis_resources(location, velkor::ResourceUse::Fingerprints);
    if (!loaded.resources)
        std::printf("cannot load the resources: %s\n", loaded.status.detail.c_str());
    return loaded.resources;
}
