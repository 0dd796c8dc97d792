/*
 * Holds the settings table, one row per configuration attribute, and the functions that read and
 * write a RunSettingsBlock through it. Each row carries its element and attribute, kind, range,
 * command-line option, default and an accessor lambda returning a reference into the block. The
 * generic functions switch on the kind and call that accessor, so they never name fields
 * themselves. apply_defaults, setting_text and the two apply functions convert between a row's
 * text and the block's value, while setting_row and setting_default find rows by name.
 * element_order fixes the order in which each writer lists a section's elements.
 */
#include "settings_schema.h"

#include "capture_presets.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "generator_settings.h"
#include "number_text.h"
#include "settings_validation.h"

namespace {

// A whole number a row keeps in the block's map of later settings (its default
// when the block does not hold it).
int number_of(const RunSettingsBlock& s, const char* key, int fallback)
{
    // Uses find rather than operator[], because the fill lambdas get a const block and a lookup
    // must not add a key; the rows' own accessors (numbers["..."]) do add theirs, at 0, the first
    // time they run.
    const auto found = s.numbers.find(key);
    return found == s.numbers.end() ? fallback : found->second;
}

using S = RunSettingsBlock;
using G = velkor::GeneratorSettings;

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
    // A row's missingIn texts are what a reader takes for an absent attribute, and defaultValue is
    // what apply_defaults writes; they can differ, e.g. NoiseLevel low reads 1 when a
    // FingerprintGen element lacks it but defaults to 0. Rows sharing an element and option split
    // one value, as -noise fills low through PairLow and high through PairHigh. The SaveMinutiae
    // rows each map the word after -minutiae through their own list, so "iso2011" is 0 in the iso
    // row and 1 in the iso2011 row.
    return {
        {.element = "NumFingerprints", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = 0, .maximum = INT_MAX, .option = "-num",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.NumFingerprints; },
         .defaultValue = "1", .placeholder = "<number>", .help = "Number of Fingerprints"},
        {.element = "ImprPerFinger", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = maxImpressions, .option = "-ni",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.ImprPerFinger; },
         .defaultValue = "0", .keyword = "impressions", .placeholder = "<number>", .help = "Number of Impressions per Fingerprint", .fill = [](const S& s, G& g) { g.impressionsPerFinger = s.ImprPerFinger; }},
        {.element = "ClassDistr", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = 0, .maximum = 6, .option = "-cdist",
         .optionValue = O::Value,
         .words = {{"natural", 0}, {"n", 0}, {"arch", 1}, {"a", 1}, {"tarch", 2}, {"tented", 2}, {"t", 2},
                   {"right", 3}, {"r", 3}, {"left", 4}, {"l", 4}, {"dloop", 5}, {"double", 5}, {"d", 5},
                   {"whirl", 6}, {"whorl", 6}, {"w", 6}},
         .optionProblem = "\nInvalid argument for -cdist options\n\n",
         .integer = [](S& s) -> int& { return s.ClassDistr; },
         .defaultValue = "0", .keyword = "classes", .placeholder = "<class>", .help = "Fingerprint Class Distribution", .fill = [](const S& s, G& g) { g.classDistribution = s.ClassDistr; }},
        {.element = "OutDir", .attribute = "value", .kind = K::Text,
         .missingInFingerprint = "./Fingerprints", .missingInImpression = "./Impressions", .option = "-outdir",
         .optionValue = O::Value, .text = [](S& s) -> std::string& { return s.OutDir; },
         .defaultValue = "./FingerPrints", .placeholder = "<path>", .help = "Directory for saving Fingerprints"},
        {.element = "InputDir", .attribute = "value", .kind = K::Text,
         .missingInFingerprint = nullptr, .missingInImpression = "./Fingerprints", .option = "-indir",
         .optionValue = O::Value, .optionMarks = [](S& s) -> bool& { return s.inputDirGiven; },
         .text = [](S& s) -> std::string& { return s.InputDir; },
         .defaultValue = "", .placeholder = "<path>", .help = "Directory containing Fingerprints (Used with -impr option)", .resetToDefault = false},
        {.element = "StartFinger", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX, .option = "-start",
         .optionValue = O::Value, .optionMarks = [](S& s) -> bool& { return s.sliceJob; },
         .integer = [](S& s) -> int& { return s.StartFinger; },
         .defaultValue = "1", .placeholder = "<number>", .help = "Number of the first Fingerprint"},
        {.element = "FingerPerDir", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = 1, .maximum = INT_MAX, .option = "-npd",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.FingerPerDir; },
         .defaultValue = "1000", .keyword = "per_directory", .placeholder = "<number>", .help = "Number of Fingerprints per directory"},
        {.element = "ImageType", .attribute = "value", .kind = K::ImageTypeIndex,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = -1, .maximum = 5, .option = "-itype",
         .optionValue = O::Value, .text = [](S& s) -> std::string& { return s.ImageType; },
         .defaultValue = "0", .keyword = "image_type", .placeholder = "<image type extension>", .help = "Type of image in which fingerprint is to be saved"},
        {.element = "NumThreads", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "1", .minimum = 1, .maximum = maxThreads, .option = "-numT",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.NumThreads; },
         .defaultValue = "1", .placeholder = "<number>", .help = "Number of Threads"},
        {.element = "SaveMetaInfo", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "1", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX, .option = "-meta",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveMetaInfo; },
         .defaultValue = "0", .keyword = "meta", .placeholder = "", .help = "Save meta information", .resetToDefault = false},
        {.element = "customSeed", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "1", .missingInImpression = "1", .minimum = INT_MIN, .maximum = INT_MAX, .option = nullptr,
         .flag = [](S& s) -> bool& { return s.customSeed; },
         .defaultValue = "0", .resetToDefault = false},
        {.element = "customSeed", .attribute = "seedValue", .kind = K::Seed,
         .missingInFingerprint = "1", .missingInImpression = "1", .minimum = 0, .maximum = maxSeed, .option = "-seed",
         .optionValue = O::Value, .optionMarks = [](S& s) -> bool& { return s.customSeed; },
         .seed = [](S& s) -> uint32_t& { return s.seedValue; },
         .defaultValue = "0", .keyword = "seed", .placeholder = "<number>", .help = "Seed value for random generator", .resetToDefault = false},
        {.element = "NoiseLevel", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 20, .option = "-noise",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.NoiseLevel.low; },
         .defaultValue = "0", .keyword = "noise", .placeholder = "'<number> <number>'", .help = "Noise level from 0 to 8", .fill = [](const S& s, G& g) { g.impressions.noiseLevel.low = s.NoiseLevel.low; }},
        {.element = "NoiseLevel", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 20, .option = "-noise",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.NoiseLevel.high; },
         .defaultValue = "0", .fill = [](const S& s, G& g) { g.impressions.noiseLevel.high = s.NoiseLevel.high; }},
        {.element = "NumScratches", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 100, .option = "-scratch",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.NumScratches.low; },
         .defaultValue = "0", .keyword = "scratches", .placeholder = "'<number> <number>'", .help = "Number of scratches ", .fill = [](const S& s, G& g) { g.impressions.scratches.low = s.NumScratches.low; }},
        {.element = "NumScratches", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 100, .option = "-scratch",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.NumScratches.high; },
         .defaultValue = "0", .fill = [](const S& s, G& g) { g.impressions.scratches.high = s.NumScratches.high; }},
        {.element = "Rotation", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 180, .option = "-rot",
         .optionValue = O::NumberOrZero, .integer = [](S& s) -> int& { return s.Rotation; },
         .defaultValue = "0", .keyword = "rotation", .placeholder = "<number>", .help = "Rotation", .fill = [](const S& s, G& g) { g.impressions.rotation = s.Rotation; }},
        {.element = "Translation", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "1", .missingInImpression = "0", .minimum = 0, .maximum = 400, .option = "-trans",
         .optionValue = O::NumberOrZero, .integer = [](S& s) -> int& { return s.Translation; },
         .defaultValue = "0", .keyword = "translation", .placeholder = "<number>", .help = "Translation", .fill = [](const S& s, G& g) { g.impressions.translation = s.Translation; }},
        {.element = "SeedMode", .attribute = "value", .kind = K::SeedModeName,
         .missingInFingerprint = "worker", .missingInImpression = nullptr, .option = "-seedmode",
         .optionValue = O::Value, .words = {{"worker", int(SeedStreams::Worker)}, {"index", int(SeedStreams::Index)}},
         .seedMode = [](S& s) -> SeedStreams& { return s.SeedMode; },
         .defaultValue = "worker", .placeholder = " <worker|index>", .help = "Seeds per worker thread (default) or per Fingerprint number"},
        {.element = "SaveMinutiae", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-minutiae",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveMinutiae; },
         .defaultValue = "0", .keyword = "minutiae", .placeholder = " [xyt|iso|iso2011|ansi]", .help = "Save ground-truth minutiae (.xyt; and ISO 19794-2 :2005 or :2011, or ANSI 378 records)"},
        // -minutiae alone writes .xyt files; "-minutiae iso" the ISO records too.
        {.element = "SaveMinutiae", .attribute = "iso", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-minutiae",
         .optionValue = O::OptionalWord, .words = {{"xyt", 0}, {"iso", 1}, {"iso2011", 0}, {"ansi", 0}},
         .flag = [](S& s) -> bool& { return s.SaveMinutiaeIso; },
         .defaultValue = "0"},
        // "-minutiae iso2011" and "-minutiae ansi": the minutiae as ISO/IEC 19794-2:2011
        // or ANSI INCITS 378-2004 records instead (one record format a job).
        {.element = "SaveMinutiae", .attribute = "iso2011", .kind = K::Flag, .missingInFingerprint = "0",
         .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-minutiae",
         .optionValue = O::OptionalWord, .words = {{"iso2011", 1}},
         .flag = [](S& s) -> bool& { return s.switches["SaveMinutiaeIso2011"]; }, .omittedAtDefault = true,
         .defaultValue = "0"},
        {.element = "SaveMinutiae", .attribute = "ansi", .kind = K::Flag, .missingInFingerprint = "0",
         .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-minutiae",
         .optionValue = O::OptionalWord, .words = {{"ansi", 1}},
         .flag = [](S& s) -> bool& { return s.switches["SaveMinutiaeAnsi"]; }, .omittedAtDefault = true,
         .defaultValue = "0"},
        {.element = "SaveMasks", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-masks",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveMasks; },
         .defaultValue = "0", .keyword = "masks", .placeholder = "", .help = "Save the fingertip region of every Impression"},
        {.element = "SaveManifest", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = INT_MIN, .maximum = INT_MAX, .option = "-manifest",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveManifest; },
         .defaultValue = "0", .keyword = "manifest", .placeholder = "", .help = "Write manifest.jsonl, one line per image"},
        {.element = "SaveFields", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX,
         .option = "-fields", .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveFields; },
         .omittedAtDefault = true,
         .defaultValue = "0", .keyword = "fields", .placeholder = "", .help = "Save the orientation field and ridge period of every image"},
        {.element = "SaveClean", .attribute = "value", .kind = K::Flag,
         .missingInFingerprint = "0", .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX,
         .option = "-clean", .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.SaveClean; },
         .omittedAtDefault = true,
         .defaultValue = "0", .keyword = "clean", .placeholder = "", .help = "Save the clean target of every Impression"},
        {.element = "Pack", .attribute = "value", .kind = K::PackName,
         .missingInFingerprint = "none", .missingInImpression = nullptr, .option = "-pack",
         .optionValue = O::Value, .words = {{"tar", int(PackFormat::Tar)}, {"none", int(PackFormat::None)}},
         .pack = [](S& s) -> PackFormat& { return s.Pack; },
         .defaultValue = "none", .placeholder = "<tar>", .help = "One tar file per numbered directory, in <outdir>/Shards"},
        {.element = "SaveSkeleton", .attribute = "value", .kind = K::Flag, .missingInFingerprint = "0",
         .missingInImpression = nullptr, .minimum = INT_MIN, .maximum = INT_MAX, .option = "-skeleton",
         .optionValue = O::Switch, .flag = [](S& s) -> bool& { return s.switches["SaveSkeleton"]; },
         .omittedAtDefault = true, .defaultValue = "0", .placeholder = "",
         .help = "Save the ridge skeleton of every master and Impression"},
        // The masters' ridge synthesis: the classic growth or the natural one
        // (natural_ridges.h, natural_flow.h).
        {.element = "Ridges", .attribute = "value", .kind = K::Word,
         .missingInFingerprint = "classic", .missingInImpression = nullptr, .option = "-ridges",
         .optionValue = O::Value, .words = {{"classic", 0}, {"natural", 1}},
         .integer = [](S& s) -> int& { return s.Ridges; }, .omittedAtDefault = true,
         .defaultValue = "classic", .keyword = "ridges", .placeholder = "<ridges>",
         .help = "classic (default) or natural: how the Fingerprints' ridges are made",
         .fill = [](const S& s, G& g) {
             // Only the stored value 1 (the word natural) picks the natural synthesis; 0 or any
             // other value gives the classic one.
             g.ridges = s.Ridges == 1 ? velkor::RidgeSynthesis::Natural : velkor::RidgeSynthesis::Classic;
         }},
        // The comparison protocol of a fingerprint job: its pair lists (and, with
        // minutiae, the corresponding minutiae of every genuine pair) beside the
        // manifest (protocol_files.h).
        {.element = "Protocol", .attribute = "value", .kind = K::Word, .missingInFingerprint = "none",
         .missingInImpression = nullptr, .option = "-protocol", .optionValue = O::Value,
         .words = {{"none", 0}, {"fvc", 1}, {"all", 2}}, .integer = [](S& s) -> int& { return s.numbers["Protocol"]; },
         .omittedAtDefault = true, .defaultValue = "none", .placeholder = " <fvc|all>",
         .help = "Write the genuine and impostor pairs of the FVC protocol, or all pairs"},
        // The names of a fingerprint job's files: fp_d directories (standard) or
        // <finger>_<impression>.<ext> in one directory a kind (flat).
        {.element = "Names", .attribute = "value", .kind = K::Word, .missingInFingerprint = "standard",
         .missingInImpression = nullptr, .option = "-names", .optionValue = O::Value,
         .words = {{"standard", 0}, {"flat", 1}}, .integer = [](S& s) -> int& { return s.numbers["Names"]; },
         .omittedAtDefault = true, .defaultValue = "standard", .keyword = "names", .placeholder = "<standard|flat>",
         .help = "File names: fp_d/<n> (standard) or <n>_<k> in one directory (flat)"},
        // The sensor (see the sensor model): its kind, the pressure and moisture
        // ranges in percent and its frame (0 x 0 the sensor's own; else each side
        // from minFrameSide, which the validation checks across the two rows).
        {.element = "Sensor", .attribute = "value", .kind = K::Word,
         .missingInFingerprint = "none", .missingInImpression = "none", .option = "-sensor",
         .optionValue = O::Value, .words = {{"none", 0}, {"optical", 1}, {"capacitive", 2}},
         .integer = [](S& s) -> int& { return s.Sensor; }, .omittedAtDefault = true,
         .defaultValue = "none", .keyword = "sensor", .placeholder = "<sensor>", .help = "none (default), optical or capacitive: the sensor of the Impressions", .fill = [](const S& s, G& g) { g.impressions.sensor.kind = noise::SensorKind(s.Sensor); }},
        {.element = "Pressure", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "5", .missingInImpression = "5", .minimum = 0, .maximum = 100, .option = "-pressure",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.Pressure.low; }, .omittedAtDefault = true,
         .defaultValue = "5", .keyword = "pressure", .placeholder = " '<number> <number>'", .help = "Pressure of the Impressions, 0 to 100 (default 5 95)", .fill = [](const S& s, G& g) { g.impressions.sensor.pressureLow = s.Pressure.low; }},
        {.element = "Pressure", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "95", .missingInImpression = "95", .minimum = 0, .maximum = 100, .option = "-pressure",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.Pressure.high; }, .omittedAtDefault = true,
         .defaultValue = "95", .fill = [](const S& s, G& g) { g.impressions.sensor.pressureHigh = s.Pressure.high; }},
        {.element = "Moisture", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "15", .missingInImpression = "15", .minimum = 0, .maximum = 100, .option = "-moisture",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.Moisture.low; }, .omittedAtDefault = true,
         .defaultValue = "15", .keyword = "moisture", .placeholder = " '<number> <number>'", .help = "Moisture of the Impressions, 0 to 100 (default 15 85)", .fill = [](const S& s, G& g) { g.impressions.sensor.moistureLow = s.Moisture.low; }},
        {.element = "Moisture", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "85", .missingInImpression = "85", .minimum = 0, .maximum = 100, .option = "-moisture",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.Moisture.high; }, .omittedAtDefault = true,
         .defaultValue = "85", .fill = [](const S& s, G& g) { g.impressions.sensor.moistureHigh = s.Moisture.high; }},
        {.element = "Frame", .attribute = "width", .kind = K::Integer,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = 0, .maximum = 1000, .option = "-frame",
         .optionValue = O::SizeWidth, .integer = [](S& s) -> int& { return s.FrameWidth; }, .omittedAtDefault = true,
         .defaultValue = "0", .keyword = "frame", .placeholder = "<width>x<height>", .help = "Sensor frame in pixels (default 0x0: the sensor's own)", .fill = [](const S& s, G& g) { g.impressions.frame.width = s.FrameWidth; }},
        {.element = "Frame", .attribute = "height", .kind = K::Integer,
         .missingInFingerprint = "0", .missingInImpression = "0", .minimum = 0, .maximum = 1000, .option = "-frame",
         .optionValue = O::SizeHeight, .integer = [](S& s) -> int& { return s.FrameHeight; }, .omittedAtDefault = true,
         .defaultValue = "0", .fill = [](const S& s, G& g) { g.impressions.frame.height = s.FrameHeight; }},
        // With a sensor: the skin distortion's strength range and the placement of
        // the frame on the print (percent), and the preset (capture_presets.h) that
        // sets them with the sensor, pressure, moisture, rotation and translation
        // where it stands on the command line (later options override it; the
        // library and Python apply it first, so it has no keyword there).
        {.element = "Distortion", .attribute = "low", .kind = K::Integer,
         .missingInFingerprint = "20", .missingInImpression = "20", .minimum = 0, .maximum = 100, .option = "-distortion",
         .optionValue = O::PairLow, .integer = [](S& s) -> int& { return s.numbers["DistortionLow"]; },
         .omittedAtDefault = true, .defaultValue = "20", .keyword = "distortion", .placeholder = " '<number> <number>'",
         .help = "Skin distortion of the Impressions, 0 to 100 (default 20 60)",
         .fill = [](const S& s, G& g) { g.impressions.distortionLow = number_of(s, "DistortionLow", 20); }},
        {.element = "Distortion", .attribute = "high", .kind = K::Integer,
         .missingInFingerprint = "60", .missingInImpression = "60", .minimum = 0, .maximum = 100, .option = "-distortion",
         .optionValue = O::PairHigh, .integer = [](S& s) -> int& { return s.numbers["DistortionHigh"]; },
         .omittedAtDefault = true, .defaultValue = "60",
         .fill = [](const S& s, G& g) { g.impressions.distortionHigh = number_of(s, "DistortionHigh", 60); }},
        {.element = "Placement", .attribute = "value", .kind = K::Integer,
         .missingInFingerprint = "50", .missingInImpression = "50", .minimum = 0, .maximum = 100, .option = "-placement",
         .optionValue = O::Value, .integer = [](S& s) -> int& { return s.numbers["Placement"]; },
         .omittedAtDefault = true, .defaultValue = "50", .keyword = "placement", .placeholder = " <number>",
         .help = "How far off-centre the frame may lie on the print, 0 to 100 (default 50)",
         .fill = [](const S& s, G& g) { g.impressions.placement = number_of(s, "Placement", 50); }},
        {.element = "Preset", .attribute = "value", .kind = K::Word,
         .missingInFingerprint = "none", .missingInImpression = "none", .option = "-preset",
         .optionValue = O::Value, .words = {{"none", 0}, {"easy", 1}, {"typical", 2}, {"hard", 3}},
         .optionSets = apply_capture_preset, .integer = [](S& s) -> int& { return s.numbers["Preset"]; },
         .omittedAtDefault = true, .defaultValue = "none", .placeholder = "<easy|typical|hard>",
         .help = "A real database's difficulty: sensor and its ranges (later options override it)"},
    };
}

} // namespace

const std::vector<SettingAttribute>& settings_schema()
{
    // Built on the first call (a local static's initialisation is thread-safe since C++11) and
    // returned by reference, so row pointers and references stay valid for the whole run.
    static const std::vector<SettingAttribute> rows = make_schema();
    return rows;
}

const char* section_name(SettingSection section)
{
    // Any section other than Fingerprint is named ImpressionGen.
    return section == SettingSection::Fingerprint ? "FingerprintGen" : "ImpressionGen";
}

const std::vector<std::string>& element_order(SettingSection section, SettingsWriter writer)
{
    // The entries name elements, not rows, so customSeed appears once although its value and
    // seedValue rows share it, and NoiseLevel once for its low and high rows.
    static const std::vector<std::string> jobFingerprint = {"NumFingerprints", "ClassDistr",   "StartFinger", "FingerPerDir",
                                               "ImageType",       "SaveMetaInfo", "customSeed",  "ImprPerFinger",
                                               "OutDir",          "NumThreads",   "NoiseLevel",  "NumScratches",
                                               "Rotation",        "Translation",  "SeedMode",
                                               "SaveMinutiae",    "SaveMasks",    "SaveManifest",
                                               "Pack",            "SaveFields",   "SaveClean",
                                               "Sensor", "Pressure", "Moisture", "Frame"};
    // The seed of an impressions-only job is recorded after the specified elements.
    static const std::vector<std::string> jobImpression = {"ImprPerFinger", "OutDir",   "NumThreads",  "NoiseLevel",
                                              "NumScratches",  "Rotation", "Translation", "customSeed",
                                              "SaveMinutiae",  "SaveMasks", "SaveManifest",
                                              "Sensor", "Pressure", "Moisture", "Frame"};
    // The window lists follow its widgets, so the same elements come in another order:
    // ImprPerFinger is second here but eighth in the job list.
    static const std::vector<std::string> windowFingerprint = {"NumFingerprints", "ImprPerFinger", "ClassDistr",   "OutDir",
                                                  "StartFinger",     "FingerPerDir",  "ImageType",    "NumThreads",
                                                  "SaveMetaInfo",    "customSeed",    "NoiseLevel",   "NumScratches",
                                                  "Rotation",        "Translation",   "SeedMode",
                                                  "SaveMinutiae",    "SaveMasks",     "SaveManifest",
                                                  "Pack",            "SaveFields",    "SaveClean",
                                                  "Sensor", "Pressure", "Moisture", "Frame", "Ridges"};
    // The impression window has no customSeed, SaveMinutiae, SaveMasks or SaveManifest entry, and
    // its list is returned as it stands, without completion.
    static const std::vector<std::string> windowImpression = {"InputDir",   "OutDir",       "NumThreads", "ImprPerFinger",
                                                 "NoiseLevel", "NumScratches", "Rotation",   "Translation",
                                                 "Sensor", "Pressure", "Moisture", "Frame"};
    // The lists above are the order a job's files have always had; the elements of
    // every later row of the section (each written only when it is set, so other
    // jobs' files stay as they were) follow them in the table's order. (A window
    // writes the elements of its own widgets.)
    auto completed = [](std::vector<std::string> order, SettingSection of) {
        // Works on its own copy of the list. The find check adds each element once, so the two
        // Distortion rows give one entry and the SaveMinutiae rows, already listed, add nothing;
        // for the fingerprint job, SaveSkeleton and then Ridges follow Frame.
        for (const SettingAttribute& row : settings_schema())
            if (row.in(of) && row.omittedAtDefault && std::find(order.begin(), order.end(), row.element) == order.end())
                order.push_back(row.element);
        return order;
    };
    // The fingerprint window writes a further label kind's switch from its box.
    auto withSwitches = [](std::vector<std::string> order) {
        // Only Switch rows count, so the OptionalWord SaveMinutiae rows never qualify; of the
        // Switch rows marked omittedAtDefault, SaveFields and SaveClean are already listed, which
        // leaves SaveSkeleton to append.
        for (const SettingAttribute& row : settings_schema())
            if (row.in(SettingSection::Fingerprint) && row.omittedAtDefault && row.optionValue == OptionValue::Switch &&
                std::find(order.begin(), order.end(), row.element) == order.end())
                order.push_back(row.element);
        return order;
    };
    // Each completed list is built once, on the first call, from the fixed lists above; later
    // calls return the same vectors.
    static const std::vector<std::string> windowFingerprintAll = withSwitches(windowFingerprint);
    static const std::vector<std::string> jobFingerprintAll = completed(jobFingerprint, SettingSection::Fingerprint);
    static const std::vector<std::string> jobImpressionAll = completed(jobImpression, SettingSection::Impression);
    // Only CommandLineJob gets the completed lists; every other writer gets the window lists.
    if (writer == SettingsWriter::CommandLineJob)
        return section == SettingSection::Fingerprint ? jobFingerprintAll : jobImpressionAll;
    // windowImpression is returned without any appended rows.
    return section == SettingSection::Fingerprint ? windowFingerprintAll : windowImpression;
}

const SettingAttribute* setting_row(const char* element, const char* attribute)
{
    // Linear search in table order, where the first row matching both names wins. Both arguments
    // must be non-null C strings, since strcmp reads them.
    for (const SettingAttribute& row : settings_schema())
        if (std::strcmp(row.element, element) == 0 && std::strcmp(row.attribute, attribute) == 0)
            return &row;
    // No such row; setting_default turns this into 0.
    return nullptr;
}

int setting_default(const char* element, const char* attribute)
{
    const SettingAttribute* row = setting_row(element, attribute);
    // An unknown row, or one without a default, gives 0, so SensorSettings' initialisers read 0
    // for any name the table lacks.
    if (!row || !row->defaultValue)
        return 0;
    // Word rows hold the word's number, not its text: Sensor's default "none" gives 0, and a
    // default that is not in the word list also gives 0.
    if (row->kind == SettingKind::Word)
        return word_value(*row, row->defaultValue).value_or(0);
    // Every other kind parses the default's leading integer: Pressure high "95" gives 95, and
    // Moisture low "15" gives 15.
    return leading_int(row->defaultValue);
}

void apply_defaults(RunSettingsBlock& settings, bool everything)
{
    // With everything true, as the first settings block uses, every row with a default is set.
    // With false, rows marked resetToDefault = false are skipped, so set_defaults leaves InputDir,
    // SaveMetaInfo and both customSeed rows alone. Map-backed rows write through operator[], so
    // this also creates their keys, e.g. numbers["Placement"] = 50.
    for (const SettingAttribute& row : settings_schema())
        if (row.defaultValue && (everything || row.resetToDefault))
            apply_setting_text(settings, row, row.defaultValue);
}

// Takes a non-const block because map-backed accessors insert their key, at 0 or false, when it is
// missing, even though this only reads the value.
std::string setting_text(RunSettingsBlock& s, const SettingAttribute& row)
{
    switch (row.kind) {
    case SettingKind::Integer:
        // The number is written unchecked, as the block holds it.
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
        // A SeedStreams value other than Index is written as "worker".
        return seed_mode_name(row.seedMode(s));
    case SettingKind::PackName:
        return pack_name(row.pack(s));
    case SettingKind::Word:
        // Reverse lookup, where the first word with the stored value is written: Protocol 2 writes
        // "all", and Ridges 1 writes "natural".
        for (const SettingWord& word : row.words)
            if (word.value == row.integer(s))
                return word.word;
        // A value matching no word writes the first word, which apply_setting_text reads back as
        // that word's value; every Word row in the table has a non-empty list, as front() needs.
        return row.words.front().word;
    }
    // Reached only for a kind outside the cases above.
    return {};
}

// Lenient form, used for defaults: numbers are not range-checked, and unknown names fall back to a
// value instead of failing.
void apply_setting_text(RunSettingsBlock& settings, const SettingAttribute& row, const std::string& text)
{
    switch (row.kind) {
    case SettingKind::Integer:
        // leading_int reads the number at the start of the text; neither minimum nor maximum is
        // applied here.
        row.integer(settings) = leading_int(text.c_str());
        break;
    case SettingKind::Flag:
        // Any non-zero number turns a flag on, e.g. "2" gives true.
        row.flag(settings) = leading_int(text.c_str()) != 0;
        break;
    case SettingKind::Seed:
        row.seed(settings) = leading_seed(text.c_str());
        break;
    case SettingKind::ImageTypeIndex: {
        const int index = leading_int(text.c_str());
        // Only 0..5 selects a listed type. -1 (what setting_text writes for an unlisted extension)
        // and any other index leave ImageType unchanged.
        if (index >= 0 && index < 6)
            row.text(settings) = imageTypeList[index];
        break;
    }
    case SettingKind::Text:
        row.text(settings) = text;
        break;
    case SettingKind::SeedModeName:
        // An unknown mode name falls back to Worker.
        row.seedMode(settings) = seed_mode_from_name(text).value_or(SeedStreams::Worker);
        break;
    case SettingKind::PackName:
        // An unknown pack name falls back to None.
        row.pack(settings) = pack_from_name(text).value_or(PackFormat::None);
        break;
    case SettingKind::Word:
        // An unknown word takes the first word's value, e.g. Sensor "foo" becomes 0, the value of
        // "none".
        row.integer(settings) = word_value(row, text).value_or(row.words.front().value);
        break;
    }
}

// Strict form: it returns false and leaves the field untouched when the text does not fit the row.
bool apply_checked_setting_text(RunSettingsBlock& settings, const SettingAttribute& row, const std::string& text)
{
    // Text rows accept any string, the empty one included.
    if (row.kind == SettingKind::Text) {
        row.text(settings) = text;
        return true;
    }
    // Names must match exactly, as seed_mode_from_name compares case-sensitively; on failure the
    // field keeps its value.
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
    // Word rows accept only a word that word_value finds in the row's list, and store that word's
    // number.
    if (row.kind == SettingKind::Word) {
        const std::optional<int> value = word_value(row, text);
        if (value)
            row.integer(settings) = *value;
        return value.has_value();
    }
    // Every remaining kind needs a whole number within the row's minimum and maximum: Rotation
    // accepts 0..180, so "181" fails and nothing is written.
    const std::optional<long long> number = whole_number(text.c_str());
    if (!number || *number < row.minimum || *number > row.maximum)
        return false;
    // The range check keeps the casts below exact, since Integer bounds lie within int and the
    // seed row's 0..maxSeed within uint32_t.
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
        // ImageType's range is -1..5, so -1 passes the check but writes nothing and keeps the
        // current type; 0..5 index the six listed types.
        if (*number >= 0)
            row.text(settings) = imageTypeList[*number];
        break;
    // Text and the name kinds returned earlier, so they never reach this switch.
    default:
        break;
    }
    return true;
}

// Any mode other than Index is named worker.
const char* seed_mode_name(SeedStreams mode) { return mode == SeedStreams::Index ? "index" : "worker"; }

std::optional<SeedStreams> seed_mode_from_name(const std::string& name)
{
    // Exact, case-sensitive names. Anything else gives nullopt, which apply_setting_text turns
    // into Worker and the checked form into a failure.
    if (name == "worker")
        return SeedStreams::Worker;
    if (name == "index")
        return SeedStreams::Index;
    return std::nullopt;
}

// Any format other than Tar is named none.
const char* pack_name(PackFormat format) { return format == PackFormat::Tar ? "tar" : "none"; }

std::optional<PackFormat> pack_from_name(const std::string& name)
{
    // Exact, case-sensitive names. Anything else gives nullopt, which the lenient form reads as
    // None and the checked form rejects.
    if (name == "none")
        return PackFormat::None;
    if (name == "tar")
        return PackFormat::Tar;
    return std::nullopt;
}
