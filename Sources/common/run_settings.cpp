#include "run_settings.h"

#include "settings_schema.h"

#include <ctime>

namespace {

RunSettingsBlock first_settings()
{
    RunSettingsBlock s;
    apply_defaults(s, true);
    return s;
}

} // namespace

// Every setting starts at its row's default.
RunSettingsBlock RunSettings = first_settings();

int image_type_index(const std::string& extension)
{
    for (int i = 0; i < 6; ++i)
        if (extension == imageTypeList[i])
            return i;
    return -1;
}

void set_defaults() { set_defaults(RunSettings); }

void set_defaults(RunSettingsBlock& s)
{
    // The fixed geometry and the data's places; every setting's default is its row's.
    s.fpMargin = 30;
    s.fpOffset = 15;
    s.fpWidth = 245;
    s.fpHeight = 370;
    s.bankFrequencyCount = 100;
    s.bankOrientationCount = 180;
    s.densityMapDir = "./Densitymaps";
    s.filterBankDir = "./Filterbank";
    s.noiseBlobDir = "noise_blob";
    apply_defaults(s, false);
}

uint32_t clock_seed() { return uint32_t(std::time(nullptr)) & maxSeed; }
