// Root of the master synthesis chain: allocates the two ridge grids and the master
// image once per generator; they are reused for every fingerprint.
#include "velkor_noise.h"

#include "run_settings.h"

namespace velkor {

Noise::Noise()
    : ridgeImage(RunSettings.gridRows(), RunSettings.gridCols()),
      filterOutput(RunSettings.gridRows(), RunSettings.gridCols())
{
    masterImage.create(RunSettings.gridRows(), RunSettings.gridCols(), CV_32FC1);
}

} // namespace velkor
