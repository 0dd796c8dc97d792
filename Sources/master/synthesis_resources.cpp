/*
 * Builds the shared, read-only resources of a job: the filter bank only for fingerprint jobs, then
 * the noise blobs. The pointer is returned only when every load succeeded.
 */
#include "synthesis_resources.h"

namespace velkor {

LoadedResources load_synthesis_resources(const ResourceLocation& location, ResourceUse use, BankSource source)
{
    auto resources = std::make_shared<SynthesisResources>();
    resources->densityMaps = {location.densityMapDir, location.densityMapCount};
    LoadedResources loaded;
    if (use == ResourceUse::Fingerprints) {
        loaded.status = load_filter_bank(location.filterBankDir, location.bankFrequencies,
                                         location.bankOrientations, source, resources->filterBank);
        // A bank failure returns before the blobs are read, with resources left null.
        if (loaded.status.failure != ResourceFailure::None)
            return loaded;
    }
    std::string blobFailure;
    resources->noiseBlobs = noise::NoiseBlobs::load(location.noiseBlobDir, &blobFailure);
    if (!resources->noiseBlobs) {
        // Keeps the bank's pack flag while the blob failure replaces the status.
        const bool fromPack = loaded.status.bankFromPack;
        loaded.status = {ResourceFailure::NoiseBlobs, blobFailure, fromPack};
        return loaded;
    }
    loaded.resources = std::move(resources);
    return loaded;
}

} // namespace velkor
