// Writes the manual page and the bash completion from their templates and the
// settings table, so that every option the program takes is in both:
//
//   write_texts MANUAL.in MANUAL COMPLETION.in COMPLETION
//
// The manual page's template describes the options in words of its own; its
// comment line "-- every option not described above ..." becomes an entry for
// every option it does not describe
// (its usage line, its words or range and its default, from the table). The
// completion's template gets the whole option list for "@OPTIONS@" and a case for
// each setting whose option takes one of its words for "@WORD_CASES@".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "command_line.h"
#include "run_settings.h"
#include "settings_schema.h"

namespace {

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// The option as roff writes it: every dash escaped.
std::string roff_option(const std::string& option)
{
    std::string text;
    for (char c : option)
        text += c == '-' ? std::string("\\-") : std::string(1, c);
    return text;
}

bool replace(std::string& text, const std::string& marker, const std::string& with)
{
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    text.replace(at, marker.size(), with);
    return true;
}

// The words a setting's option takes (none for numbers and paths).
std::string words_of(const SettingAttribute& row)
{
    if (row.kind == SettingKind::Integer || row.kind == SettingKind::Text || row.kind == SettingKind::ImageTypeIndex)
        return {};
    std::string words;
    for (const SettingWord& word : row.words) {
        if (!words.empty())
            words += ' ';
        words += word.word;
    }
    return words;
}

std::string manual_entry(const DocumentedOption& option, RunSettingsBlock& defaults)
{
    std::string entry = ".TP\n";
    const SettingAttribute* row = option.rows.empty() ? nullptr : option.rows.front();
    std::string placeholder = option.placeholder;
    const size_t first = placeholder.find_first_not_of(' ');
    placeholder = first == std::string::npos ? "" : placeholder.substr(first);
    if (placeholder.empty())
        entry += ".B " + roff_option(option.option) + "\n";
    else
        entry += ".BI " + roff_option(option.option) + " \"" + roff_option(placeholder) + "\"\n";
    entry += option.help + ".\n";
    if (!row)
        return entry;
    if (const std::string words = words_of(*row); !words.empty())
        entry += "One of: " + words + ".\n";
    else if (row->kind == SettingKind::Integer && row->optionValue != OptionValue::Switch)
        entry += "A whole number from " + std::to_string(row->minimum) + " to " + std::to_string(row->maximum) + ".\n";
    if (row->optionValue == OptionValue::Switch)
        entry += "Off unless given.\n";
    else if (row->defaultValue)
        entry += "Default: " + roff_option(setting_text(defaults, *row)) + ".\n";
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::printf("write_texts MANUAL.in MANUAL COMPLETION.in COMPLETION\n");
        return 2;
    }
    RunSettingsBlock defaults;
    set_defaults(defaults);
    apply_defaults(defaults, true);
    const std::vector<DocumentedOption> options = documented_options();

    std::string manual = read_file(argv[1]);
    std::string entries;
    for (const DocumentedOption& option : options) {
        const std::string name = roff_option(option.option);
        const bool described = manual.find("\n.B " + name) != std::string::npos ||
                               manual.find("\n.BI " + name) != std::string::npos ||
                               manual.find("\n.BR " + name) != std::string::npos;
        if (!described)
            entries += manual_entry(option, defaults);
    }
    const size_t marker = manual.find(".\\\" -- every option not described above");
    const size_t end = marker == std::string::npos ? marker : manual.find('\n', marker);
    if (end == std::string::npos) {
        std::printf("%s holds no line for the options it does not describe\n", argv[1]);
        return 1;
    }
    manual.replace(marker, end + 1 - marker, entries);

    std::string completion = read_file(argv[3]);
    std::string list = "-h --help -v --version";
    std::string cases;
    for (const DocumentedOption& option : options) {
        if (option.option != "-h" && option.option != "-v")
            list += " " + option.option;
        if (option.option == "-verify")
            list += " -deep";
        if (option.rows.empty())
            continue;
        const SettingAttribute& row = *option.rows.front();
        const bool worded = row.kind == SettingKind::Word || row.kind == SettingKind::SeedModeName ||
                            row.kind == SettingKind::PackName;
        const SettingAttribute* word = nullptr;
        for (const SettingAttribute* r : option.rows)
            if (r->optionValue == OptionValue::OptionalWord)
                word = r;
        if (!worded && !word)
            continue;
        cases += "        " + option.option + ")\n            COMPREPLY=($(compgen -W \"" +
                 words_of(word ? *word : row) + "\" -- \"$cur\"))\n            return ;;\n";
    }
    if (!replace(completion, "@OPTIONS@", list) || !replace(completion, "@WORD_CASES@\n", cases)) {
        std::printf("%s holds no @OPTIONS@ or @WORD_CASES@\n", argv[3]);
        return 1;
    }
    if (!write_file(argv[2], manual) || !write_file(argv[4], completion)) {
        std::printf("Cannot write %s or %s\n", argv[2], argv[4]);
        return 1;
    }
    return 0;
}
