// The capture presets (see capture_presets.h). Calibrated with tools/realism_report
// on 100 fingers x 8 impressions (bozorth3, FVC protocol) against the EER bands of
// real sets: easy 0.5-1.5 %, typical 3-6 %, hard 7-12 %.
#include "capture_presets.h"

namespace {

const CapturePreset presets[] = {
    // name       sensor pressure   moisture   distortion rotation translation placement
    {"easy",      1,     {30, 90},  {30, 70},  {15, 45},  10,      5,          40},
    {"typical",   1,     {10, 95},  {15, 85},  {30, 70},  20,      10,         65},
    {"hard",      1,     {5, 100},  {10, 90},  {40, 90},  25,      15,         75},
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
    if (s.Preset < 1 || s.Preset > count)
        return;
    const CapturePreset& p = table[s.Preset - 1];
    s.Sensor = p.sensor;
    s.Pressure = p.pressure;
    s.Moisture = p.moisture;
    s.Distortion = p.distortion;
    s.Rotation = p.rotation;
    s.Translation = p.translation;
    s.Placement = p.placement;
}
