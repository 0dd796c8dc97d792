#pragma once
// Root of the master synthesis chain: the settings and shared resources the
// generator was given, the ridge grids, the master image and the master random
// stream.

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

#include "generator_settings.h"
#include "grid.h"

namespace velkor {

struct SynthesisResources;

class Noise {
public:
    // The settings are copied; the resources are shared and only read (null: none,
    // for the stages that need no data).
    explicit Noise(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources);
    Noise(const Noise&) = delete;
    Noise& operator=(const Noise&) = delete;

    const GeneratorSettings settings;
    const std::shared_ptr<const SynthesisResources> resources;
    // settings.geometry, the size of every grid below.
    const MasterGeometry& geometry() const { return settings.geometry; }

    IntGrid ridgeImage;
    IntGrid filterOutput;
    cv::Mat masterImage;        // C wide, R high, 32-bit float
    uint32_t randomState = 0;
};

} // namespace velkor
