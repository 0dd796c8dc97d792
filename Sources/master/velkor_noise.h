#pragma once
// Root of the master synthesis chain: the ridge grids, the master image and the
// worker's master random stream.

#include <cstdint>
#include <opencv2/core.hpp>

#include "grid.h"

namespace velkor {

class Noise {
public:
    Noise();
    Noise(const Noise&) = delete;
    Noise& operator=(const Noise&) = delete;

    IntGrid ridgeImage;
    IntGrid filterOutput;
    cv::Mat masterImage;        // C wide, R high, 32-bit float
    uint32_t randomState = 0;
};

} // namespace velkor
