#include "run_settings.h"

#include <ctime>

RunSettingsBlock RunSettings;

int image_type_index(const std::string& extension)
{
    for (int i = 0; i < 6; ++i)
        if (extension == imageTypeList[i])
            return i;
    return -1;
}

void set_defaults()
{
    RunSettingsBlock& s = RunSettings;
    s.fpMargin = 30;
    s.fpOffset = 15;
    s.fpWidth = 245;
    s.fpHeight = 370;
    s.bankFrequencyCount = 100;
    s.bankOrientationCount = 180;
    s.NumThreads = 1;
    s.densityMapDir = "./Densitymaps";
    s.OutDir = "./FingerPrints";
    s.filterBankDir = "./Filterbank";
    s.noiseBlobDir = "noise_blob";
    s.ImageType = "jpg";
    s.FingerPerDir = 1000;
    s.StartFinger = 1;
    s.ClassDistr = 0;
    s.ImprPerFinger = 0;
    s.NumFingerprints = 1;
    s.NoiseLevel = {0, 0};
    s.NumScratches = {0, 0};
    s.Rotation = 0;
    s.Translation = 0;
    s.SeedMode = SeedStreams::Worker;
    s.SaveMinutiae = false;
    s.SaveMinutiaeIso = false;
    s.SaveMasks = false;
    s.SaveManifest = false;
    s.SaveFields = false;
    s.SaveClean = false;
    s.Pack = PackFormat::None;
    s.Sensor = 0;
    s.Pressure = {5, 95};
    s.Moisture = {15, 85};
    s.FrameWidth = 0;
    s.FrameHeight = 0;
    s.Distortion = {20, 60};
    s.Placement = 50;
    s.Preset = 0;
}

uint32_t clock_seed() { return uint32_t(std::time(nullptr)) & maxSeed; }
