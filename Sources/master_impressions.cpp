// Impression steps of the master pipeline: the impression parameters before the
// master is saved, then the degraded master and the impressions after it.
#include "generator.h"
#include "noise.h"
#include "random_source.h"
#include "run_settings.h"

namespace velkor {

void Generator::set_impression_parameters()
{
    noise::Noise& n = *impressionNoise;
    n.rotationMax = float(22.0 * RunSettings.Rotation / 1260.0);
    n.rotationMin = -n.rotationMax;
    n.translationMax = float(RunSettings.Translation);
    n.translationMin = -n.translationMax;
    n.noiseLevelHigh = RunSettings.NoiseLevel.high;
    n.noiseLevelLow = RunSettings.NoiseLevel.low;
}

void Generator::make_impressions()
{
    // The scratch count is drawn for every fingerprint, so the master stream
    // does not depend on the number of impressions.
    const double u = random_unit(randomState);
    (void)u; // the impression steps land with the impression synthesis
}

} // namespace velkor
