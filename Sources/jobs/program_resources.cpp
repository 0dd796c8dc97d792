#include "program_resources.h"

#include <mutex>

namespace {

std::mutex resourcesLock;
std::shared_ptr<const velkor::SynthesisResources> loaded;

} // namespace

velkor::ResourceLocation resource_location(const RunSettingsBlock& s)
{
    velkor::ResourceLocation location;
    location.filterBankDir = s.filterBankDir;
    location.densityMapDir = s.densityMapDir;
    location.noiseBlobDir = s.noiseBlobDir;
    location.bankFrequencies = s.bankFrequencyCount;
    location.bankOrientations = s.bankOrientationCount;
    return location;
}

ResourceLoadStatus load_program_resources(BankSource source)
{
    const velkor::ResourceUse use =
        RunSettings.impressionsOnly ? velkor::ResourceUse::ImpressionsOnly : velkor::ResourceUse::Fingerprints;
    velkor::LoadedResources result = velkor::load_synthesis_resources(resource_location(RunSettings), use, source);
    if (result.resources) {
        const std::lock_guard<std::mutex> lock(resourcesLock);
        loaded = std::move(result.resources);
    }
    return result.status;
}

std::shared_ptr<const velkor::SynthesisResources> program_resources()
{
    const std::lock_guard<std::mutex> lock(resourcesLock);
    return loaded;
}

void release_program_resources()
{
    const std::lock_guard<std::mutex> lock(resourcesLock);
    loaded.reset();
}

noise::ImpressionSettings impression_settings(const RunSettingsBlock& s)
{
    noise::ImpressionSettings settings;
    settings.noiseLevel = s.NoiseLevel;
    settings.scratches = s.NumScratches;
    settings.rotation = s.Rotation;
    settings.translation = s.Translation;
    // The impressions' minutiae and masks need the fingertip region after the
    // distortion, which the distortion then carries along with the pixels.
    settings.carryFingertipRegion = s.SaveMinutiae || s.SaveMasks;
    settings.sensor.kind = noise::SensorKind(s.Sensor);
    settings.sensor.pressureLow = s.Pressure.low;
    settings.sensor.pressureHigh = s.Pressure.high;
    settings.sensor.moistureLow = s.Moisture.low;
    settings.sensor.moistureHigh = s.Moisture.high;
    settings.frame = cv::Size(s.FrameWidth, s.FrameHeight);
    settings.distortionLow = s.Distortion.low;
    settings.distortionHigh = s.Distortion.high;
    settings.placement = s.Placement;
    return settings;
}

velkor::GeneratorSettings generator_settings(const RunSettingsBlock& s, uint32_t jobSeed)
{
    velkor::GeneratorSettings settings;
    settings.geometry.width = s.fpWidth;
    settings.geometry.height = s.fpHeight;
    settings.geometry.margin = s.fpMargin;
    settings.geometry.offset = s.fpOffset;
    settings.classDistribution = s.ClassDistr;
    settings.impressionsPerFinger = s.ImprPerFinger;
    settings.impressions = impression_settings(s);
    settings.minutiae = s.SaveMinutiae;
    settings.fields = s.SaveFields;
    settings.clean = s.SaveClean;
    settings.seed = jobSeed;
    return settings;
}
