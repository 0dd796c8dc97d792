// Root of the master synthesis chain: allocates the two ridge grids and the master
// image once per generator; they are reused for every fingerprint.
#include "velkor_noise.h"

#include "run_settings.h"

namespace velkor {

Noise::Noise()
{
    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    masterImage.create(rows, cols, CV_32FC1);
    ridgeImage = alloc_int_grid(rows, cols);
    try {
        filterOutput = alloc_int_grid(rows, cols);
    } catch (...) {
        free_grid(ridgeImage);
        throw;
    }
}

Noise::~Noise()
{
    masterImage.release();
    free_grid(ridgeImage);
    free_grid(filterOutput);
}

} // namespace velkor
