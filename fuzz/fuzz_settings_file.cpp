// The settings reader and the merge writer on arbitrary bytes, taken both as a
// settings file given to a job and as a Velkor.conf already in its output
// directory. Promises checked:
// - a file the checked reader accepts leaves every setting it read within its
//   limits;
// - merging a job's settings into any old text gives a document that reads back
//   to exactly the values written, for both sections and both writers (a
//   window's writer: when the old text's section could be read).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config_file.h"
#include "run_settings.h"
#include "settings_schema.h"

namespace {

QStringList section_texts(RunSettingsBlock& s, SettingSection section)
{
    QStringList texts;
    for (const SettingAttribute& row : settings_schema())
        if (row.in(section))
            texts << QString(row.element) + "." + row.attribute + "=" + QString::fromStdString(setting_text(s, row));
    return texts;
}

bool within_limits(RunSettingsBlock& s, SettingSection section)
{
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
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const SettingSection section : {SettingSection::Fingerprint, SettingSection::Impression}) {
        // The settings of a job: what the file gave when the checked reader took
        // it (so within limits), the defaults otherwise.
        RunSettingsBlock& written = RunSettings;
        set_defaults();
        const SettingsFileResult result = read_settings_text(bytes, section, written, SettingsReading::Checked);
        if (result && !within_limits(written, section))
            std::abort();
        if (!result && result.problem.empty())
            std::abort();
        if (!result)
            set_defaults();

        for (const SettingsWriter writer : {SettingsWriter::CommandLineJob, SettingsWriter::Window}) {
            const QByteArray merged = merged_settings_text(bytes, section, writer, written);
            static RunSettingsBlock back;
            const SettingsFileResult again = read_settings_text(merged, section, back, SettingsReading::Checked);
            // The job's writer writes every row of its section, so its file always
            // reads back; a window's writer leaves the rows it does not show as the
            // old text had them, so its file reads back when the old one did.
            if (!again && (writer == SettingsWriter::CommandLineJob || result))
                std::abort();
            if (!again)
                continue;
            // The window writer leaves out the rows it does not show; those keep
            // whatever the old text held, so only the rows it writes are compared.
            QStringList expected = section_texts(written, section);
            QStringList got = section_texts(back, section);
            const std::vector<std::string>& order = element_order(section, writer);
            for (qsizetype i = expected.size() - 1; i >= 0; --i)
                if (std::find(order.begin(), order.end(), expected[i].section('.', 0, 0).toStdString()) == order.end()) {
                    expected.removeAt(i);
                    got.removeAt(i);
                }
            if (expected != got)
                std::abort();
        }
    }
    return 0;
}
