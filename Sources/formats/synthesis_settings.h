#pragma once
// The one mapping from a job's run settings (the rows of the settings table) to
// the settings of the synthesis: the program's jobs and the library both make
// their generators and impression models through it, so the same settings give
// the same fingerprints. The label kinds a job writes widen what the synthesis
// hands over (label_kinds.h).

#include <cstdint>

#include "generator_settings.h"
#include "run_settings.h"

velkor::GeneratorSettings generator_settings(const RunSettingsBlock& s, uint32_t jobSeed);
noise::ImpressionSettings impression_settings(const RunSettingsBlock& s);
