// The stages' options: their checks, in the words of the settings table's rows
// (whose ranges they take), and the synthesis settings of a job's run settings,
// each filled by its row.
#include <cctype>

#include "generator_settings.h"
#include "settings_schema.h"

namespace noise {

namespace {

// The row's range problem when value lies outside it.
std::string outside(const char* element, const char* attribute, long long value, SettingNames names)
{
    // Gives the range problem of the element's attribute row when value lies below its minimum or
    // above its maximum, and an empty string otherwise; for a row of 0 to 100, 120 gives the
    // problem and 100 gives nothing.
    const SettingAttribute& row = *setting_row(element, attribute);
    return value < row.minimum || value > row.maximum ? range_problem(row, names) : std::string();
}

// The problem of an interval: each bound in its row's range, low not above high.
std::string interval_problem(const char* element, IntPair value, SettingNames names)
{
    // The low bound is checked, then the high bound, then their order, and the first problem found
    // stands; with low 5 and high 3, both in range, only the order check speaks.
    std::string problem = outside(element, "low", value.low, names);
    if (problem.empty())
        problem = outside(element, "high", value.high, names);
    if (problem.empty() && value.low > value.high)
        problem = setting_name(*setting_row(element, "low"), SettingNames::Elements) + " must not exceed " +
                  setting_name(*setting_row(element, "high"), SettingNames::Elements);
    return problem;
}

} // namespace

const char* sensor_name(SensorKind kind)
{
    // SensorKind::None and any value outside the three kinds both name "none".
    switch (kind) {
    case SensorKind::Optical:
        return "optical";
    case SensorKind::Capacitive:
        return "capacitive";
    case SensorKind::None:
    default:
        return "none";
    }
}

bool sensor_from_name(const std::string& name, SensorKind& kind)
{
    // Each byte is lowered through unsigned char, which keeps std::tolower defined for bytes above
    // 127, so "Optical" matches optical.
    std::string lower;
    for (char c : name)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    // kind keeps its old value when no name matches.
    for (SensorKind k : {SensorKind::None, SensorKind::Optical, SensorKind::Capacitive})
        if (lower == sensor_name(k)) {
            kind = k;
            return true;
        }
    return false;
}

std::string SensorSettings::check(SettingNames names) const
{
    const SettingAttribute& sensor = *setting_row("Sensor");
    // The kind counts as known when any word of the Sensor row carries its value, so the row's
    // words decide which kinds pass.
    bool known = false;
    for (const SettingWord& word : sensor.words)
        known = known || word.value == int(kind);
    if (!known)
        return word_problem(sensor, names);
    // Pressure is checked before moisture, and each interval must have low not above high.
    std::string problem = interval_problem("Pressure", {pressureLow, pressureHigh}, names);
    if (problem.empty())
        problem = interval_problem("Moisture", {moistureLow, moistureHigh}, names);
    return problem;
}

// The checks run in a fixed order: noise level and scratches, rotation, translation, frame,
// distortion, placement, then the sensor. The first problem is returned.
std::string ImpressionSettings::check(SettingNames names) const
{
    // The bounds of the noise level and the scratch count each within their rows
    // (the command line puts the lower one first; a file's are taken as they stand).
    for (const auto& [element, interval] : {std::pair<const char*, IntPair>{"NoiseLevel", noiseLevel},
                                            std::pair<const char*, IntPair>{"NumScratches", scratches}})
        for (const auto& [attribute, value] : {std::pair<const char*, int>{"low", interval.low},
                                               std::pair<const char*, int>{"high", interval.high}})
            if (std::string problem = outside(element, attribute, value, names); !problem.empty())
                return problem;
    if (std::string problem = outside("Rotation", "value", rotation, names); !problem.empty())
        return problem;
    if (std::string problem = outside("Translation", "value", translation, names); !problem.empty())
        return problem;
    const SettingAttribute& width = *setting_row("Frame", "width");
    // A 0 x 0 frame means no frame and passes. Otherwise both sides must lie from minFrameSide up
    // to the Frame width row's maximum, which bounds the height too, so 0 x 300 fails on its zero
    // width.
    const bool noFrame = frame.width == 0 && frame.height == 0;
    const auto side = [&](int v) { return v >= minFrameSide && v <= width.maximum; };
    if (!noFrame && (!side(frame.width) || !side(frame.height)))
        return frame_problem(names);
    // The distortion bounds are checked only against their rows, not against each other.
    for (const auto& [attribute, value] : {std::pair<const char*, int>{"low", distortionLow},
                                           std::pair<const char*, int>{"high", distortionHigh}})
        if (std::string problem = outside("Distortion", attribute, value, names); !problem.empty())
            return problem;
    if (std::string problem = outside("Placement", "value", placement, names); !problem.empty())
        return problem;
    return sensor.check(names);
}

} // namespace noise

namespace velkor {

std::string GeneratorSettings::check(SettingNames names) const
{
    for (const auto& [element, value] : {std::pair<const char*, long long>{"ClassDistr", classDistribution},
                                         std::pair<const char*, long long>{"ImprPerFinger", impressionsPerFinger}}) {
        const SettingAttribute& row = *setting_row(element);
        if (value < row.minimum || value > row.maximum)
            return range_problem(row, names);
    }
    return impressions.check(names);
}

GeneratorSettings synthesis_options(const RunSettingsBlock& s, uint32_t seed)
{
    GeneratorSettings settings;
    settings.geometry.width = s.fpWidth;
    settings.geometry.height = s.fpHeight;
    settings.geometry.margin = s.fpMargin;
    settings.geometry.offset = s.fpOffset;
    // Each row that has a fill function writes its own part of the settings from the block.
    for (const SettingAttribute& row : settings_schema())
        if (row.fill)
            row.fill(s, settings);
    // The seed is set after the rows fill, so the given seed stands whatever any fill wrote.
    settings.seed = seed;
    return settings;
}

} // namespace velkor
