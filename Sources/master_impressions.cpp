// Impression steps of the master pipeline: the impression parameters before the
// master is saved, then the degraded master and the impressions after it.
//
// Steps 10 to 13 run for every fingerprint, also without impressions, so the
// scratch count always takes one value of randomState and the masters of a worker
// do not depend on ImprPerFinger. The scratches go into masterImage after it was
// saved (the saved master has none); the next fingerprint overwrites it.
#include "generator.h"
#include "noise.h"
#include "random_source.h"
#include "run_settings.h"

namespace velkor {

void Generator::set_impression_parameters()
{
    noise::Noise& n = *impressionNoise;
    n.rotationMax = noise::Noise::rotation_limit(RunSettings.Rotation);
    n.rotationMin = -n.rotationMax;
    n.translationMax = float(RunSettings.Translation);
    n.translationMin = -n.translationMax;
    n.noiseLevelHigh = RunSettings.NoiseLevel.high;
    n.noiseLevelLow = RunSettings.NoiseLevel.low;
}

void Generator::make_impressions()
{
    noise::Noise& n = *impressionNoise;

    // 10. Scratches on the saved master; the count from the master stream.
    const double u = random_unit(randomState);
    n.add_scratches(masterImage, u);

    // 11. The binarised copy.
    masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);

    // 12, 13. Noise blobs, then the degraded master and its whites.
    n.add_noise_blobs(n.workImage);
    n.workImage.copyTo(n.degradedMaster);
    noise::copy_grid(n.imageGrid, n.whiteGrid);

    // 14. The impressions.
    for (int k = 1; k <= RunSettings.ImprPerFinger; ++k) {
        const std::string path = RunSettings.impressionDirBase + "_" + std::to_string(k) + "/fp_" +
                                 std::to_string(dirNumber) + "/" + std::to_string(fpNumber) + "." +
                                 RunSettings.ImageType;
        n.degradedMaster.copyTo(n.workImage);
        noise::Noise::image_to_grid(n.workImage, n.imageGrid);
        noise::Noise::binarize_grid(n.imageGrid);
        n.shape_fingertip(n.workImage);
        if (!n.distort_and_save(path))
            failedPaths.push_back(path);
    }
}

} // namespace velkor
