/*
 * Keeps one process-wide pointer to the loaded resources behind a mutex. A load replaces it only
 * on success, and readers get their own shared_ptr. A later reload or release therefore does not
 * free data a running generator still holds.
 */
#include "program_resources.h"

#include <mutex>

namespace {

std::mutex resourcesLock;
std::shared_ptr<const velkor::SynthesisResources> loaded;

} // namespace

velkor::ResourceLocation resource_location(const RunSettingsBlock& s)
{
    velkor::ResourceLocation location;
    location.filterBankDir = s.filterBankDir;
    location.densityMapDir = s.densityMapDir;
    location.noiseBlobDir = s.noiseBlobDir;
    location.bankFrequencies = s.bankFrequencyCount;
    location.bankOrientations = s.bankOrientationCount;
    return location;
}

ResourceLoadStatus load_program_resources(BankSource source)
{
    // The use comes from the global RunSettings, not from a parameter: impressions-only runs skip
    // the filter bank.
    const velkor::ResourceUse use =
        RunSettings.impressionsOnly ? velkor::ResourceUse::ImpressionsOnly : velkor::ResourceUse::Fingerprints;
    velkor::LoadedResources result = velkor::load_synthesis_resources(resource_location(RunSettings), use, source);
    // A failed load leaves the resources of an earlier load in place.
    if (result.resources) {
        const std::lock_guard<std::mutex> lock(resourcesLock);
        loaded = std::move(result.resources);
    }
    return result.status;
}

std::shared_ptr<const velkor::SynthesisResources> program_resources()
{
    const std::lock_guard<std::mutex> lock(resourcesLock);
    return loaded;
}

void release_program_resources()
{
    const std::lock_guard<std::mutex> lock(resourcesLock);
    loaded.reset();
}
