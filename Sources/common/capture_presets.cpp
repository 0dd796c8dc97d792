// The capture presets (see capture_presets.h). Calibrated with tools/realism_report
// on 100 fingers x 8 impressions (bozorth3, FVC protocol) against the EER bands of
// real sets: easy 0.5-1.5 %, typical 3-6 %, hard 7-12 %.
#include "capture_presets.h"

namespace {

const CapturePreset presets[] = {
    // name       sensor pressure   moisture   distortion rotation translation placement
    {"easy",      1,     {25, 90},  {25, 75},  {20, 50},  12,      5,          50},
    {"typical",   1,     {12, 95},  {18, 82},  {25, 65},  18,      10,         60},
    {"hard",      1,     {8, 100},  {12, 88},  {35, 85},  22,      12,         70},
};

} // namespace

const CapturePreset* capture_presets(int& count)
{
    count = int(sizeof(presets) / sizeof(presets[0]));
    return presets;
}

void apply_capture_preset(RunSettingsBlock& s)
{
    int count = 0;
    const CapturePreset* table = capture_presets(count);
    const int preset = s.numbers["Preset"];
    if (preset < 1 || preset > count)
        return;
    const CapturePreset& p = table[preset - 1];
    s.Sensor = p.sensor;
    s.Pressure = p.pressure;
    s.Moisture = p.moisture;
    s.numbers["DistortionLow"] = p.distortion.low;
    s.numbers["DistortionHigh"] = p.distortion.high;
    s.Rotation = p.rotation;
    s.Translation = p.translation;
    s.numbers["Placement"] = p.placement;
}
