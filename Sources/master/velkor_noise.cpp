// Root of the master synthesis chain: allocates the two ridge grids and the master
// image once per generator; they are reused for every fingerprint.
#include "velkor_noise.h"

namespace velkor {

Noise::Noise(const GeneratorSettings& givenSettings, std::shared_ptr<const SynthesisResources> givenResources)
    : settings(givenSettings), resources(std::move(givenResources)),
      ridgeImage(settings.geometry.rows(), settings.geometry.cols()),
      filterOutput(settings.geometry.rows(), settings.geometry.cols())
{
    masterImage.create(settings.geometry.rows(), settings.geometry.cols(), CV_32FC1);
}

} // namespace velkor
