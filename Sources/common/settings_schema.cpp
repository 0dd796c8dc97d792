#include "settings_schema.h"

#include "capture_presets.h"

#include <climits>
#include <cstring>

#include "number_text.h"
#include "settings_validation.h"

namespace {

using S = RunSettingsBlock;

// One row per attribute. The two texts are what a reader takes when the element
// has no such attribute, in "FingerprintGen" and in "ImpressionGen" (nullptr: not
// part of that section).
//
// The ranges: counts from 0 (an empty job, masters without impressions); at least
// one fingerprint per directory and one thread, and at most maxThreads (every
// worker holds its own grids); the seed's 31 bits (maxSeed); the noise level and
// the scratches over the windows' range and a little more for scratches (the
// usage text's noise levels 0 to 8 lie inside); a rotation up to half a turn and a
// translation up to the picture's height (more moves nothing new into view). The
// fingerprint numbers may be negative, but the last one must be an int, which the
// validation checks across NumFingerprints and StartFinger.
std::vector<SettingAttribute> make_schema()
{
    using K = SettingKind;
    using O = OptionValue;
    return {
        {.element = "NumFingerprints", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = 0, .maximum = INT_MAX, .option = "-num",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.NumFingerprints; }},
        {.element = "ImprPerFinger", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 1000000, .option = "-ni",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.ImprPerFinger; }},
        {.element = "ClassDistr", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = 0, .maximum = 6, .option = "-cdist",
         .optionValue = O::Value,
         .words = {{"natural", 0}, {"n", 0}, {"arch", 1}, {"a", 1}, {"tarch", 2}, {"tented", 2}, {"t", 2},
                   {"right", 3}, {"r", 3}, {"left", 4}, {"l", 4}, {"dloop", 5}, {"double", 5}, {"d", 5},
                   {"whirl", 6}, {"whorl", 6}, {"w", 6}},
         .optionProblem = "\nInvalid argument for -cdist options\n\n",
         .integer = [](S& s) -> int& { return s.ClassDistr; }},
        {.element = "OutDir", .attribute = "value", .kind = K::Text,
         .missingInFingerprint = "./Fingerprints", .missingInImpression = "./Impressions", .option = "-outdir",
         .optionValue = O::Value, .text = [](S& s) -> std::string& { return s.OutDir; }},
        {.element = "InputDir", .attribute = "value", .kind = K::Text,
         .missingInFingerprint = nullptr, .missingInImpression = "./Fingerprints", .option = "-indir",
         .optionValue = O::Value, .optionMarks = [](S& s) -> bool& { return s.inputDirGiven; },
         .text = [](S& s) -> std::string& { return s.InputDir; }},
        {.element = "StartFinger", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX, .option = "-start",
         .optionValue = O::Value, .optionMarks = [](S& s) -> bool& { return s.sliceJob; },
         .integer = [](S& s) -> int& { return s.StartFinger; }},
        {.element = "FingerPerDir", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = 1, .maximum = INT_MAX, .option = "-npd",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.FingerPerDir; }},
        {.element = "ImageType", .attribute = "value", .kind = K::ImageTypeIndex,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = -1, .maximum = 5, .option = "-itype",
         .optionValue = O::Value, .text = [](S& s) -> std::string& { return s.ImageType; }},
        {.element = "NumThreads", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "1", .minimum = 1, .maximum = maxThreads, .option = "-numT",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.NumThreads; }},
        {.element = "SaveMetaInfo", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX, .option = "-meta",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveMetaInfo; }},
        {.element = "customSeed", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "1", .missingInImpression = "1", .minimum = INT_MIN, .maximum = INT_MAX, .option = nullptr,
         .flag = [](S& s) -> bool& { return s.customSeed; }},
        {.element = "customSeed", .attribute = "seedValue", .kind = K::Seed,
         .missingInFingerprint = "1", .missingInImpression = "1", .minimum = 0, .maximum = maxSeed, .option = "-seed",
         .optionValue = O::Value, .optionMarks = [](S& s) -> bool& { return s.customSeed; },
         .seed = [](S& s) -> uint32_t& { return s.seedValue; }},
        {.element = "NoiseLevel", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 20, .option = "-noise",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.NoiseLevel.low; }},
        {.element = "NoiseLevel", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 20, .option = "-noise",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.NoiseLevel.high; }},
        {.element = "NumScratches", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 100, .option = "-scratch",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.NumScratches.low; }},
        {.element = "NumScratches", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 100, .option = "-scratch",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.NumScratches.high; }},
        {.element = "Rotation", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 180, .option = "-rot",
         .optionValue = O::NumberOrZero, .integer = [](S& s) -> int& { return s.Rotation; }},
        {.element = "Translation", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 400, .option = "-trans",
         .optionValue = O::NumberOrZero, .integer = [](S& s) -> int& { return s.Translation; }},
        {.element = "SeedMode", .attribute = "value", .kind = K::SeedModeName,
         .missingInFingerprint = "worker", .missingInImpression = nullptr, .option = "-seedmode",
         .optionValue = O::Value, .words = {{"worker", int(SeedStreams::Worker)}, {"index", int(SeedStreams::Index)}},
         .seedMode = [](S& s) -> SeedStreams& { return s.SeedMode; }},
        {.element = "SaveMinutiae", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-minutiae",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveMinutiae; }},
        // -minutiae alone writes .xyt files; "-minutiae iso" the ISO records too.
        {.element = "SaveMinutiae", .attribute = "iso", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-minutiae",
         .optionValue = O::OptionalWord, .words = {{"xyt", 0}, {"iso", 1}},
         .flag = [](S& s) -> bool& { return s.SaveMinutiaeIso; }},
        {.element = "SaveMasks", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-masks",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveMasks; }},
        {.element = "SaveManifest", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-manifest",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveManifest; }},
        {.element = "SaveFields", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX,
         .option = "-fields", .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveFields; },
         .omittedAtDefault = true},
        {.element = "SaveClean", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX,
         .option = "-clean", .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveClean; },
         .omittedAtDefault = true},
        {.element = "Pack", .attribute = "value", .kind = K::PackName,
         .missingInFingerprint = "none", .missingInImpression = nullptr, .option = "-pack",
         .optionValue = O::Value, .words = {{"tar", int(PackFormat::Tar)}, {"none", int(PackFormat::None)}},
         .pack = [](S& s) -> PackFormat& { return s.Pack; }},
        // The sensor (see the sensor model): its kind, the pressure and moisture
        // ranges in percent and its frame (0 x 0 the sensor's own; else each side
        // from minFrameSide, which the validation checks across the two rows).
        {.element = "Sensor", .attribute = "value", .kind = K::Word,
         .missingInFingerprint = "none", .missingInImpression = "none", .option = "-sensor",
         .optionValue = O::Value, .words = {{"none", 0}, {"optical", 1}, {"capacitive", 2}},
         .integer = [](S& s) -> int& { return s.Sensor; }, .omittedAtDefault = true},
        {.element = "Pressure", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "5", .missingInImpression = "5", .minimum = 0, .maximum = 100, .option = "-pressure",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.Pressure.low; }, .omittedAtDefault = true},
        {.element = "Pressure", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "95", .missingInImpression = "95", .minimum = 0, .maximum = 100, .option = "-pressure",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.Pressure.high; }, .omittedAtDefault = true},
        {.element = "Moisture", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "15", .missingInImpression = "15", .minimum = 0, .maximum = 100, .option = "-moisture",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.Moisture.low; }, .omittedAtDefault = true},
        {.element = "Moisture", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "85", .missingInImpression = "85", .minimum = 0, .maximum = 100, .option = "-moisture",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.Moisture.high; }, .omittedAtDefault = true},
        {.element = "Frame", .attribute = "width", .kind = K::Integer,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = 0, .maximum = 1000, .option = "-frame",
         .optionValue = O::SizeWidth, .integer = [](S& s) -> int& { return s.FrameWidth; }, .omittedAtDefault = true},
        {.element = "Frame", .attribute = "height", .kind = K::Integer,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = 0, .maximum = 1000, .option = "-frame",
         .optionValue = O::SizeHeight, .integer = [](S& s) -> int& { return s.FrameHeight; }, .omittedAtDefault = true},
        // With a sensor: the skin distortion's strength range and the placement
        // (percent), and the preset (capture_presets.h) that sets them with the
        // sensor, pressure, moisture, rotation and translation.
        {.element = "Distortion", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "20", .missingInImpression = "20", .minimum = 0, .maximum = 100, .option = "-distortion",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.Distortion.low; }, .omittedAtDefault = true},
        {.element = "Distortion", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "60", .missingInImpression = "60", .minimum = 0, .maximum = 100, .option = "-distortion",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.Distortion.high; }, .omittedAtDefault = true},
        {.element = "Placement", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "50", .missingInImpression = "50", .minimum = 0, .maximum = 100, .option = "-placement",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.Placement; }, .omittedAtDefault = true},
        {.element = "Preset", .attribute = "value", .kind = K::Word,
         .missingInFingerprint = "none", .missingInImpression = "none", .option = "-preset",
         .optionValue = O::Value, .words = {{"none", 0}, {"easy", 1}, {"typical", 2}, {"hard", 3}},
         .optionSets = apply_capture_preset, .integer = [](S& s) -> int& { return s.Preset; },
         .omittedAtDefault = true},
    };
}

} // namespace

const std::vector<SettingAttribute>& settings_schema()
{
    static const std::vector<SettingAttribute> rows = make_schema();
    return rows;
}

const char* section_name(SettingSection section)
{
    return section == SettingSection::Fingerprint ? "FingerprintGen" : "ImpressionGen";
}

const std::vector<std::string>& element_order(SettingSection section, SettingsWriter writer)
{
    static const std::vector<std::string> jobFingerprint = {"NumFingerprints", "ClassDistr",   "StartFinger", "FingerPerDir",
                                               "ImageType",       "SaveMetaInfo", "customSeed",  "ImprPerFinger",
                                               "OutDir",          "NumThreads",   "NoiseLevel",  "NumScratches",
                                               "Rotation",        "Translation",  "SeedMode",
                                               "SaveMinutiae",    "SaveMasks",    "SaveManifest",
                                               "Pack",            "SaveFields",   "SaveClean",
                                               "Sensor", "Pressure", "Moisture", "Frame", "Distortion", "Placement", "Preset"};
    // The seed of an impressions-only job is recorded after the specified elements.
    static const std::vector<std::string> jobImpression = {"ImprPerFinger", "OutDir",   "NumThreads",  "NoiseLevel",
                                              "NumScratches",  "Rotation", "Translation", "customSeed",
                                              "SaveMinutiae",  "SaveMasks", "SaveManifest",
                                              "Sensor", "Pressure", "Moisture", "Frame", "Distortion", "Placement", "Preset"};
    static const std::vector<std::string> windowFingerprint = {"NumFingerprints", "ImprPerFinger", "ClassDistr",   "OutDir",
                                                  "StartFinger",     "FingerPerDir",  "ImageType",    "NumThreads",
                                                  "SaveMetaInfo",    "customSeed",    "NoiseLevel",   "NumScratches",
                                                  "Rotation",        "Translation",   "SeedMode",
                                                  "SaveMinutiae",    "SaveMasks",     "SaveManifest",
                                                  "SaveFields",      "SaveClean",
                                                  "Sensor", "Pressure", "Moisture", "Frame", "Distortion", "Placement", "Preset"};
    static const std::vector<std::string> windowImpression = {"InputDir",   "OutDir",       "NumThreads", "ImprPerFinger",
                                                 "NoiseLevel", "NumScratches", "Rotation",   "Translation",
                                                 "Sensor", "Pressure", "Moisture", "Frame", "Distortion", "Placement", "Preset"};
    if (writer == SettingsWriter::CommandLineJob)
        return section == SettingSection::Fingerprint ? jobFingerprint : jobImpression;
    return section == SettingSection::Fingerprint ? windowFingerprint : windowImpression;
}

const SettingAttribute* setting_row(const char* element, const char* attribute)
{
    for (const SettingAttribute& row : settings_schema())
        if (std::strcmp(row.element, element) == 0 && std::strcmp(row.attribute, attribute) == 0)
            return &row;
    return nullptr;
}

std::string setting_text(RunSettingsBlock& s, const SettingAttribute& row)
{
    switch (row.kind) {
    case SettingKind::Integer:
        return std::to_string(row.integer(s));
    case SettingKind::Flag:
        return row.flag(s) ? "1" : "0";
    case SettingKind::Seed:
        return std::to_string(row.seed(s));
    case SettingKind::ImageTypeIndex:
        // An extension outside the image type list is stored as -1, so a reader
        // keeps its own type.
        return std::to_string(image_type_index(row.text(s)));
    case SettingKind::Text:
        return row.text(s);
    case SettingKind::SeedModeName:
        return seed_mode_name(row.seedMode(s));
    case SettingKind::PackName:
        return pack_name(row.pack(s));
    case SettingKind::Word:
        for (const SettingWord& word : row.words)
            if (word.value == row.integer(s))
                return word.word;
        return row.words.front().word;
    }
    return {};
}

void apply_setting_text(RunSettingsBlock& settings, const SettingAttribute& row, const std::string& text)
{
    switch (row.kind) {
    case SettingKind::Integer:
        row.integer(settings) = leading_int(text.c_str());
        break;
    case SettingKind::Flag:
        row.flag(settings) = leading_int(text.c_str()) != 0;
        break;
    case SettingKind::Seed:
        row.seed(settings) = leading_seed(text.c_str());
        break;
    case SettingKind::ImageTypeIndex: {
        const int index = leading_int(text.c_str());
        if (index >= 0 && index < 6)
            row.text(settings) = imageTypeList[index];
        break;
    }
    case SettingKind::Text:
        row.text(settings) = text;
        break;
    case SettingKind::SeedModeName:
        row.seedMode(settings) = seed_mode_from_name(text).value_or(SeedStreams::Worker);
        break;
    case SettingKind::PackName:
        row.pack(settings) = pack_from_name(text).value_or(PackFormat::None);
        break;
    case SettingKind::Word:
        row.integer(settings) = word_value(row, text).value_or(row.words.front().value);
        break;
    }
}

bool apply_checked_setting_text(RunSettingsBlock& settings, const SettingAttribute& row, const std::string& text)
{
    if (row.kind == SettingKind::Text) {
        row.text(settings) = text;
        return true;
    }
    if (row.kind == SettingKind::SeedModeName) {
        const std::optional<SeedStreams> mode = seed_mode_from_name(text);
        if (mode)
            row.seedMode(settings) = *mode;
        return mode.has_value();
    }
    if (row.kind == SettingKind::PackName) {
        const std::optional<PackFormat> format = pack_from_name(text);
        if (format)
            row.pack(settings) = *format;
        return format.has_value();
    }
    if (row.kind == SettingKind::Word) {
        const std::optional<int> value = word_value(row, text);
        if (value)
            row.integer(settings) = *value;
        return value.has_value();
    }
    const std::optional<long long> number = whole_number(text.c_str());
    if (!number || *number < row.minimum || *number > row.maximum)
        return false;
    switch (row.kind) {
    case SettingKind::Integer:
        row.integer(settings) = int(*number);
        break;
    case SettingKind::Flag:
        row.flag(settings) = *number != 0;
        break;
    case SettingKind::Seed:
        row.seed(settings) = uint32_t(*number);
        break;
    case SettingKind::ImageTypeIndex:
        if (*number >= 0)
            row.text(settings) = imageTypeList[*number];
        break;
    default:
        break;
    }
    return true;
}

const char* seed_mode_name(SeedStreams mode) { return mode == SeedStreams::Index ? "index" : "worker"; }

std::optional<SeedStreams> seed_mode_from_name(const std::string& name)
{
    if (name == "worker")
        return SeedStreams::Worker;
    if (name == "index")
        return SeedStreams::Index;
    return std::nullopt;
}

const char* pack_name(PackFormat format) { return format == PackFormat::Tar ? "tar" : "none"; }

std::optional<PackFormat> pack_from_name(const std::string& name)
{
    if (name == "none")
        return PackFormat::None;
    if (name == "tar")
        return PackFormat::Tar;
    return std::nullopt;
}
