// The settings reader on arbitrary bytes, taken as a settings file: parsed once,
// then read into both sections, as a job reads it (checked) and as a window does
// (lenient). Promises checked:
// - a file the checked reader accepts leaves every setting it read within its
//   limits; one it refuses says why;
// - the lenient reader takes any file without a fault.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config_file.h"
#include "run_settings.h"
#include "settings_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::string reason;
    const QDomDocument document = parse_config_text(bytes, &reason);
    if (!reason.empty())
        return 0; // no settings document: every reader refuses it with this reason
    for (const SettingSection section : {SettingSection::Fingerprint, SettingSection::Impression}) {
        // Fresh settings for each reading (set_defaults leaves the seed alone).
        RunSettingsBlock& settings = RunSettings;
        settings = RunSettingsBlock();
        set_defaults();
        const SettingsFileResult checked = read_settings_document(document, section, settings, SettingsReading::Checked);
        if (!checked && checked.problem.empty())
            std::abort();
        if (checked) {
            RunSettingsBlock& s = settings;
            s.impressionsOnly = section == SettingSection::Impression;
            // The ranges of the table; the image type and the last fingerprint
            // number are for the job's own check.
            for (const SettingAttribute& row : settings_schema()) {
                if (!row.in(section))
                    continue;
                long long value = 0;
                if (row.kind == SettingKind::Integer)
                    value = row.integer(s);
                else if (row.kind == SettingKind::Seed)
                    value = row.seed(s);
                else
                    continue;
                if (value < row.minimum || value > row.maximum)
                    std::abort();
            }
        }
        static RunSettingsBlock windowSettings;
        windowSettings = RunSettingsBlock();
        const SettingsFileResult lenient =
            read_settings_document(document, section, windowSettings, SettingsReading::Lenient);
        if (bool(lenient) == checked.sectionMissing)
            std::abort(); // the lenient reader reads every section there is
    }
    return 0;
}
