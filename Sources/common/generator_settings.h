#pragma once
// What a generator is given by its owner: the geometry of its grids, the class
// choice, the impressions and their settings, which labels to find, and the job's
// seed. A plain value; the program and the library fill it from a job's settings
// (synthesis_options, the formats' generator_settings), a test or a tool
// directly. Several generators with different settings may live in one process.

#include <cstdint>
#include <string>

#include "impression_settings.h"
#include "run_settings.h"
#include "settings_validation.h"

namespace velkor {

// The working grids: the fingerprint area (width x height) and a margin around it;
// a point at area column x, row y lies in grid cell (row y + offset, column
// x + offset).
struct MasterGeometry {
    int width = 245;
    int height = 370;
    int margin = 30;
    int offset = 15;

    int rows() const { return height + margin; }
    int cols() const { return width + margin; }
};

// How a master's ridges are made: the classic growth (seeds grown by six
// filtering passes) or the natural one (natural_ridges.h, natural_flow.h).
enum class RidgeSynthesis { Classic, Natural };

struct GeneratorSettings {
    MasterGeometry geometry;
    RidgeSynthesis ridges = RidgeSynthesis::Classic;
    // 0: the natural distribution of the classes; 1..6: that class only (arch,
    // tented arch, right loop, left loop, double loop, whorl).
    int classDistribution = 0;
    int impressionsPerFinger = 0;
    noise::ImpressionSettings impressions;
    // Find the master's ground-truth minutiae and carry them into its impressions
    // (the impressions then carry their fingertip regions too).
    bool minutiae = false;
    // Hand over the orientation field and ridge-period map of the master and, carried
    // through their geometry, of its impressions.
    bool fields = false;
    // Hand over each impression's clean target: the master carried through exactly
    // its distortion and fingertip region, without its degradation.
    bool clean = false;
    // The job's seed: every fingerprint's impression stream (and, with index seeds,
    // its class and master streams) is derived from it.
    uint32_t seed = 0;

    // Empty when the options can be used; otherwise the first problem in the
    // command line's words (or the settings file's): the class distribution and
    // the impression count within their rows' ranges, and the impressions'.
    std::string check(SettingNames names = SettingNames::Options) const;
};

// The synthesis settings of a job's run settings with its seed: the geometry, and
// each setting in the stage option its row of the settings table fills.
GeneratorSettings synthesis_options(const RunSettingsBlock& settings, uint32_t seed);

} // namespace velkor
