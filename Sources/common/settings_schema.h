#pragma once
// The settings of a job as the configuration file stores them: one row per
// attribute of a setting element, with the field of RunSettings it belongs to, the
// value a reader takes when the element lacks the attribute, the command-line
// option that sets it and how, and the whole numbers (or words) it accepts. The
// configuration file's reader and writer, the command line's parser and
// validation, and both windows (their widgets' limits) walk this table; adding a
// setting is one new row here.
//
// Sections: "FingerprintGen" holds the settings of a fingerprint job,
// "ImpressionGen" those of an impressions-only job.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_settings.h"

namespace velkor {
struct GeneratorSettings;
}

enum class SettingKind {
    Integer,        // decimal text, an int field
    Flag,           // 1 or 0; any number other than 0 reads as true
    Seed,           // unsigned decimal text, the 32-bit seed
    ImageTypeIndex, // index into the image type list; the field holds the extension
    Text,           // a path, stored as it stands
    SeedModeName,   // "worker" or "index"
    PackName,       // "none" or "tar"
    Word,           // one of the row's words (letter case ignored); an int field holds its value
};

enum class SettingSection { Fingerprint, Impression };

// How the row's option takes its value on the command line.
enum class OptionValue {
    None,         // the row has no option
    Value,        // the next argument, read by the row's kind
    NumberOrZero, // the same, but text that does not start with a number gives 0
    PairLow,      // the next argument, "low [high]", for this row and the next one
    PairHigh,     // read together with the row before it
    Switch,       // no value: the option sets the flag
    OptionalWord, // one of the row's words may follow, matched exactly (else 0)
    SizeWidth,    // the next argument, "WxH", for this row and the next one
    SizeHeight,   // read together with the row before it
};

// A word the command line accepts for a setting, and the value it stands for.
struct SettingWord {
    const char* word;
    int value;
};

struct SettingAttribute {
    const char* element;
    const char* attribute;
    SettingKind kind;
    // What a reader takes when the element exists without the attribute, per
    // section; nullptr where the setting is not part of that section.
    const char* missingInFingerprint;
    const char* missingInImpression;
    // The whole numbers the setting accepts (Integer, Flag, Seed, ImageTypeIndex).
    long long minimum = 0;
    long long maximum = 0;
    // The command-line option that sets it (nullptr: none), and how.
    const char* option = nullptr;
    OptionValue optionValue = OptionValue::None;
    // The words the option takes: in place of a number for an Integer row (letter
    // case ignored), the names of a SeedModeName or PackName row and the word of an
    // OptionalWord row (exactly as written; the option's message names them in
    // this order).
    std::vector<SettingWord> words = {};
    // The whole text the command line prints for a value the option cannot take,
    // where it is not the usual "Error: <option> takes ..." line.
    const char* optionProblem = nullptr;
    // A flag the option sets when it is given (the seed was chosen, a slice, ...).
    bool& (*optionMarks)(RunSettingsBlock&) = nullptr;
    // What else the option sets once its value is taken (a preset sets several
    // settings; options after it override them).
    void (*optionSets)(RunSettingsBlock&) = nullptr;
    // The field, through the accessor of its kind (Integer: integer, Flag: flag,
    // Seed: seed, ImageTypeIndex and Text: text, SeedModeName: seedMode, PackName:
    // pack).
    int& (*integer)(RunSettingsBlock&) = nullptr;
    bool& (*flag)(RunSettingsBlock&) = nullptr;
    uint32_t& (*seed)(RunSettingsBlock&) = nullptr;
    SeedStreams& (*seedMode)(RunSettingsBlock&) = nullptr;
    PackFormat& (*pack)(RunSettingsBlock&) = nullptr;
    std::string& (*text)(RunSettingsBlock&) = nullptr;
    // A writer leaves the element out of a file that does not hold it yet while
    // every row of it holds the value a reader takes for a missing attribute, so
    // the files of jobs that do not use the setting stay as they were.
    bool omittedAtDefault = false;
    // The value the program starts from, as file text: the one place a setting's
    // default is written (set_defaults, the library's and Python's settings and the
    // stages' own option values all take it from here). resetToDefault false: a
    // new job keeps what the block holds (SaveMetaInfo, the seed and its flag, the
    // input directory), the value here is only the block's first.
    const char* defaultValue = nullptr;
    // The name the library and the Python module give the setting (nullptr: they
    // have none); a pair's or a size's is on its first row.
    const char* keyword = nullptr;
    // The usage text's line: what follows the option and what it does (nullptr: not
    // listed).
    const char* placeholder = nullptr;
    const char* help = nullptr;
    // The stage option the setting fills in the synthesis settings (nullptr: it is
    // a setting of the job, not of the synthesis).
    void (*fill)(const RunSettingsBlock&, velkor::GeneratorSettings&) = nullptr;
    // See defaultValue.
    bool resetToDefault = true;

    bool in(SettingSection section) const
    {
        return (section == SettingSection::Fingerprint ? missingInFingerprint : missingInImpression) != nullptr;
    }
};

// Every row, in the order a reader applies them.
const std::vector<SettingAttribute>& settings_schema();

// The section's element name.
const char* section_name(SettingSection section);

// The element order of a newly written section, per writer: the command-line
// job's configuration file, or a window's settings.
enum class SettingsWriter { CommandLineJob, Window };
const std::vector<std::string>& element_order(SettingSection section, SettingsWriter writer);

// The row of an element's attribute (nullptr when there is none).
const SettingAttribute* setting_row(const char* element, const char* attribute = "value");

// The row's default as a whole number (a word's value; 0 for a row without one).
int setting_default(const char* element, const char* attribute = "value");

// Every row's default into the block (with `everything` false, the rows that a new
// job resets only).
void apply_defaults(RunSettingsBlock& settings, bool everything);

// The largest number of worker threads of a job.
constexpr int maxThreads = 1024;

// The most impressions of one master: a worker holds them all with their labels
// until they are written, about 1.3 MB each with every label, so 100 keep one
// worker's fingerprint within 200 MB (measured: 199 MB peak for -ni 100 with every
// label, 82 MB for -ni 10).
constexpr int maxImpressions = 100;

// The smallest sensor frame side other than 0 (the sensor's own frame).
constexpr int minFrameSide = 32;


// Texts are bytes: a path's text is the path's own bytes, whatever their encoding
// (the XML reader and writer convert them with the local 8-bit encoding).

// The file text of a row's field.
std::string setting_text(RunSettingsBlock& settings, const SettingAttribute& row);

// The name of a seed mode in files and on the command line, and back (nullopt for
// an unknown name).
const char* seed_mode_name(SeedStreams mode);
std::optional<SeedStreams> seed_mode_from_name(const std::string& name);

// The name of a pack format in files and on the command line ("none", "tar"), and
// back (nullopt for an unknown name).
const char* pack_name(PackFormat format);
std::optional<PackFormat> pack_from_name(const std::string& name);

// Sets a row's field from file text the way the windows read their files: numbers
// with leading_integer's rule (text without a number gives 0, the widgets then
// limit the value to their range); an image type index outside the list leaves the
// type unchanged; an unknown seed mode name gives worker, an unknown pack name none.
void apply_setting_text(RunSettingsBlock& settings, const SettingAttribute& row, const std::string& text);

// Sets a row's field from file text only if the text is acceptable: a whole number
// within the row's range, a seed mode or pack name, any text for a path. False (the field
// unchanged) otherwise. Index -1 of ImageType, which writers store for a type
// outside the image type list, keeps the type.
bool apply_checked_setting_text(RunSettingsBlock& settings, const SettingAttribute& row, const std::string& text);
