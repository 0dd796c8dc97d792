// The synthesis settings of a job, from its run settings (see the header).
#include "synthesis_settings.h"

#include "label_kinds.h"

noise::ImpressionSettings impression_settings(const RunSettingsBlock& s)
{
    noise::ImpressionSettings settings;
    settings.noiseLevel = s.NoiseLevel;
    settings.scratches = s.NumScratches;
    settings.rotation = s.Rotation;
    settings.translation = s.Translation;
    settings.sensor.kind = noise::SensorKind(s.Sensor);
    settings.sensor.pressureLow = s.Pressure.low;
    settings.sensor.pressureHigh = s.Pressure.high;
    settings.sensor.moistureLow = s.Moisture.low;
    settings.sensor.moistureHigh = s.Moisture.high;
    settings.frame = cv::Size(s.FrameWidth, s.FrameHeight);
    // What the labels a job writes need of the impressions (the fingertip region
    // carried through the distortion, for masks and minutiae).
    velkor::GeneratorSettings widened;
    labels::add_label_needs(s, widened);
    settings.carryFingertipRegion = widened.impressions.carryFingertipRegion;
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
    settings.ridges = s.Ridges == 1 ? velkor::RidgeSynthesis::Natural : velkor::RidgeSynthesis::Classic;
    settings.impressionsPerFinger = s.ImprPerFinger;
    settings.impressions = impression_settings(s);
    settings.seed = jobSeed;
    labels::add_label_needs(s, settings);
    return settings;
}
