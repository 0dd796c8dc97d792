#pragma once
// The settings of a job as the configuration file stores them: one row per
// attribute of a setting element, with the field of RunSettings it belongs to, the
// value a reader takes when the element lacks the attribute, and the range a
// number may take. The configuration file's reader and writer and both windows
// walk this table; adding a setting is one new row here.
//
// Sections: "FingerprintGen" holds the settings of a fingerprint job,
// "ImpressionGen" those of an impressions-only job.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "run_settings.h"

enum class SettingKind {
    Integer,        // decimal text, an int field
    Flag,           // 1 or 0; any number other than 0 reads as true
    Seed,           // unsigned decimal text, the 32-bit seed
    ImageTypeIndex, // index into the image type list; the field holds the extension
    Text,           // a path, stored as it stands
    SeedModeName,   // "worker" or "index"
    PackName,       // "none" or "tar"
};

enum class SettingSection { Fingerprint, Impression };

struct SettingAttribute {
    const char* element;
    const char* attribute;
    SettingKind kind;
    // What a reader takes when the element exists without the attribute, per
    // section; nullptr where the setting is not part of that section.
    const char* missingInFingerprint;
    const char* missingInImpression;
    // The field, through the accessor of its kind (Integer: integer, Flag: flag,
    // Seed: seed, ImageTypeIndex and Text: text, SeedModeName: seedMode, PackName:
    // pack).
    int& (*integer)(RunSettingsBlock&) = nullptr;
    bool& (*flag)(RunSettingsBlock&) = nullptr;
    uint32_t& (*seed)(RunSettingsBlock&) = nullptr;
    SeedStreams& (*seedMode)(RunSettingsBlock&) = nullptr;
    PackFormat& (*pack)(RunSettingsBlock&) = nullptr;
    std::string& (*text)(RunSettingsBlock&) = nullptr;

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
const QStringList& element_order(SettingSection section, SettingsWriter writer);

// The file text of a row's field.
QString setting_text(RunSettingsBlock& settings, const SettingAttribute& row);

// The name of a seed mode in files and on the command line, and back (nullopt for
// an unknown name).
const char* seed_mode_name(SeedStreams mode);
std::optional<SeedStreams> seed_mode_from_name(const QString& name);

// The name of a pack format in files and on the command line ("none", "tar"), and
// back (nullopt for an unknown name).
const char* pack_name(PackFormat format);
std::optional<PackFormat> pack_from_name(const QString& name);

// Sets a row's field from file text (numbers read with leading_integer's rule;
// an image type index outside the list leaves the type unchanged).
void apply_setting_text(RunSettingsBlock& settings, const SettingAttribute& row, const QString& text);
