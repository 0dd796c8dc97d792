#pragma once
// The capture presets: settings that give impressions of a real database's
// difficulty, each one row of a table (the sensor, pressure, moisture, skin
// distortion, rotation, translation and placement it sets). `-preset NAME` applies
// one where it stands on the command line, so options after it override its values.
// The figures each preset gives (measured by tools/realism_report) are in the
// README.

#include "int_pair.h"
#include "run_settings.h"

struct CapturePreset {
    const char* name; // the -preset word
    int sensor;       // RunSettingsBlock::Sensor
    IntPair pressure;
    IntPair moisture;
    IntPair distortion;
    int rotation;
    int translation;
    int placement;
};

// The presets, indexed by the Preset setting - 1 (easy, typical, hard).
const CapturePreset* capture_presets(int& count);

// Sets the fields of the preset the block's Preset setting names (nothing for 0).
void apply_capture_preset(RunSettingsBlock& s);
