// Impression steps of the master pipeline: the impression parameters before the
// master is saved, then the degraded master and the impressions after it.
//
// The degraded master is made for every fingerprint, also without impressions, so
// the scratch count always takes one value of randomState and the masters of a worker
// do not depend on ImprPerFinger. The scratches go into masterImage after it was
// saved (the saved master has none); the next fingerprint overwrites it.
#include "generator.h"
#include "noise.h"
#include "random_source.h"
#include "run_settings.h"

namespace velkor {

void Generator::set_impression_parameters()
{
    impressionNoise->set_ranges_from_settings();
}

void Generator::make_impressions()
{
    noise::Noise& n = *impressionNoise;

    // Scratches on the saved master; the count from the master stream.
    const double u = random_unit(randomState);
    n.add_scratches(masterImage, u);

    // The binarised copy.
    masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);

    n.make_degraded_master();

    // The impressions.
    for (int k = 1; k <= RunSettings.ImprPerFinger; ++k) {
        const std::string path = RunSettings.impressionDirBase + "_" + std::to_string(k) + "/fp_" +
                                 std::to_string(dirNumber) + "/" + std::to_string(fpNumber) + "." +
                                 RunSettings.ImageType;
        if (!n.make_impression(path))
            failedPaths.push_back(path);
    }
}

} // namespace velkor
