// The merge writer on arbitrary bytes, taken as a Velkor.conf already in a job's
// output directory. The first byte chooses the section (bit 0: ImpressionGen) and
// the writer (bit 1: a window's), the rest is the old text. Promise checked:
// merging a job's settings into any old text gives a document that reads back to
// exactly the values written (a window's writer: when the old text's section could
// be read, since it leaves the rows it does not show as they were).
#include <QByteArray>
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

// The section's settings as file texts, leaving out the rows the writer does not
// write.
std::vector<std::string> written_texts(RunSettingsBlock& s, SettingSection section, SettingsWriter writer)
{
    const std::vector<std::string>& order = element_order(section, writer);
    std::vector<std::string> texts;
    for (const SettingAttribute& row : settings_schema())
        if (row.in(section) && std::find(order.begin(), order.end(), row.element) != order.end())
            texts.push_back(std::string(row.element) + "." + row.attribute + "=" + setting_text(s, row));
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const SettingSection section = (data[0] & 1) ? SettingSection::Impression : SettingSection::Fingerprint;
    const SettingsWriter writer = (data[0] & 2) ? SettingsWriter::Window : SettingsWriter::CommandLineJob;
    const QByteArray old = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The old text is parsed once, as merged_settings_text parses it; the settings
    // of the job are what it gave when the checked reader took it, the defaults
    // otherwise.
    QDomDocument document = parse_config_text(old);
    RunSettingsBlock& written = RunSettings;
    written = RunSettingsBlock();
    set_defaults();
    // What the merged text is read back into starts from the defaults, as every
    // reader of the program does: rows a file leaves out (those written only when
    // set) keep them, not the values of an earlier input.
    static RunSettingsBlock back;
    back = written;
    const SettingsFileResult result = read_settings_document(document, section, written, SettingsReading::Checked);
    if (!result) {
        written = RunSettingsBlock();
        set_defaults();
    }

    // merged_settings_text, step by step, on the document already parsed.
    write_settings_section(document, section, writer, written);
    const QByteArray merged = config_document_text(document);
    const SettingsFileResult again = read_settings_text(merged, section, back, SettingsReading::Checked);
    // The job's writer writes every row of its section, so its file always reads
    // back; a window's writer when the old one did.
    if (!again && (writer == SettingsWriter::CommandLineJob || result))
        std::abort();
    if (again && written_texts(written, section, writer) != written_texts(back, section, writer))
        std::abort();
    return 0;
}
