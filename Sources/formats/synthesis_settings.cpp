// The synthesis settings of a job, from its run settings (see the header).
#include "synthesis_settings.h"

#include "label_kinds.h"

velkor::GeneratorSettings generator_settings(const RunSettingsBlock& s, uint32_t jobSeed)
{
    velkor::GeneratorSettings settings = velkor::synthesis_options(s, jobSeed);
    labels::add_label_needs(s, settings);
    return settings;
}

noise::ImpressionSettings impression_settings(const RunSettingsBlock& s) { return generator_settings(s, 0).impressions; }
