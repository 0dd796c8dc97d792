#include "command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "config_file.h"
#include "image_format.h"
#include "number_text.h"
#include "option_values.h"
#include "settings_schema.h"
#include "settings_validation.h"
#include "run_settings.h"
#include "velkor_version.h"

namespace {

constexpr int rejectedStatus = 2;

// The options that are not settings: help, version, the files and directories a
// run starts from, and the run's mode, with their usage lines (the aliases have
// none).
enum class Command {
    Help,
    Version,
    ConfigFile,
    ImpressionsOnly,
    DataDirectory,
    Resume,
    Verify,
    Finish,
    KeepFinished,
    SetupOnly,
    Replace
};

struct CommandOption {
    const char* name;
    bool takesValue;
    Command command;
    const char* placeholder = nullptr;
    const char* help = nullptr;
};

constexpr CommandOption commandOptions[] = {
    {"-h", false, Command::Help, "", "Show help"},
    {"--help", false, Command::Help},
    {"-help", false, Command::Help},
    {"-v", false, Command::Version, "", "Show the version"},
    {"--version", false, Command::Version},
    {"-cfg", true, Command::ConfigFile, "<path>", "Configuration file to be used"},
    {"-impr", false, Command::ImpressionsOnly, "", "Generate impressions Only"},
    {"-data", true, Command::DataDirectory, "<path>", "Directory holding Filterbank, Densitymaps and noise_blob"},
    {"-resume", true, Command::Resume, "<path>", "Continue an interrupted job in its directory"},
    {"-verify", true, Command::Verify, "<path> [-deep]", "Check that every file of a job is there and whole"},
    {"-finish", true, Command::Finish, "<path>", "Write a job's whole manifest and pair lists once its slices are done"},
    {"-keep", false, Command::KeepFinished, "", "Keep the Fingerprints already made (with -seedmode index)"},
    {"-setup", false, Command::SetupOnly, "", "Only make <outdir> and its Velkor.conf (a job run in slices)"},
    {"-replace", false, Command::Replace, "", "Remove the files of another job in <outdir> first"},
};

// The order of the usage text's first lines, as it has always been written; every
// option documented later (a row of the settings table, or a command) follows them
// in the table's order.
constexpr const char* usageOrder[] = {
    "-h",      "-v",      "-num",    "-npd",      "-cdist",   "-meta",     "-ni",     "-outdir",
    "-numT",   "-seed",   "-scratch", "-noise",   "-rot",     "-trans",    "-itype",  "-indir",
    "-impr",   "-cfg",    "-start",  "-seedmode", "-resume",  "-data",     "-minutiae", "-masks",
    "-fields", "-clean",  "-manifest", "-keep",   "-pack",    "-setup",    "-verify", "-sensor",
    "-pressure", "-moisture", "-frame",
};

std::string option_line(const char* option, const char* value, const char* description)
{
    char line[160];
    // The colon stands in column 36 also after an option longer than nine letters.
    const int width = std::max(0, 32 - std::max(9, int(std::strlen(option))));
    std::snprintf(line, sizeof line, "   %-9s%-*s: %s\n", option, width, value, description);
    return line;
}

std::string class_line(const char* name, const char* description)
{
    char line[80];
    std::snprintf(line, sizeof line, "   %-8s: %s\n", name, description);
    return line;
}

} // namespace

std::vector<DocumentedOption> documented_options()
{
    std::vector<DocumentedOption> all;
    for (const CommandOption& command : commandOptions)
        if (command.help)
            all.push_back({command.name, command.placeholder, command.help, {}});
    for (const SettingAttribute& row : settings_schema())
        if (row.help) {
            std::vector<const SettingAttribute*> rows;
            for (const SettingAttribute& other : settings_schema())
                if (other.option && std::strcmp(other.option, row.option) == 0)
                    rows.push_back(&other);
            all.push_back({row.option, row.placeholder ? row.placeholder : "", row.help, rows});
        }
    std::vector<DocumentedOption> ordered;
    for (const char* name : usageOrder)
        for (const DocumentedOption& option : all)
            if (option.option == name)
                ordered.push_back(option);
    for (const DocumentedOption& option : all)
        if (std::find(std::begin(usageOrder), std::end(usageOrder), option.option) == std::end(usageOrder))
            ordered.push_back(option);
    return ordered;
}

namespace {

std::string build_usage_text()
{
    std::string text;
    text += "Usage: 1. Velkor -num <number> [options]\n";
    text += "       2. Velkor -indir <path> -impr -ni <number> [options]\n";
    text += "\n";
    for (const DocumentedOption& option : documented_options())
        text += option_line(option.option.c_str(), option.placeholder.c_str(), option.help.c_str());
    text += "\n";
    text += "\n";
    text += "Fingerprint Class Distribution\n";
    text += class_line("natural", "Natural Distribution");
    text += class_line("arch", "Arch Only");
    text += class_line("tarch", "Tented Arch Only");
    text += class_line("right", "Right Only");
    text += class_line("left", "Left Only");
    text += class_line("dloop", "Double Loop Only");
    text += class_line("whirl", "Whirl Only");
    text += "\n";
    return text;
}

// What an argument is: an option that is no setting, the option of a setting (its
// rows of the settings table, in table order), or nothing known.
struct OptionMeaning {
    const CommandOption* command = nullptr;
    std::vector<const SettingAttribute*> rows;

    bool known() const { return command || !rows.empty(); }
    bool is(Command c) const { return command && command->command == c; }
    bool takes_value() const
    {
        if (command)
            return command->takesValue;
        for (const SettingAttribute* row : rows)
            if (row->optionValue == OptionValue::Value || row->optionValue == OptionValue::NumberOrZero ||
                row->optionValue == OptionValue::PairLow || row->optionValue == OptionValue::SizeWidth)
                return true;
        return false;
    }
    // The row whose word may follow the option (-minutiae iso).
    const SettingAttribute* optional_word_row() const
    {
        for (const SettingAttribute* row : rows)
            if (row->optionValue == OptionValue::OptionalWord)
                return row;
        return nullptr;
    }
};

OptionMeaning option_meaning(const char* arg)
{
    OptionMeaning meaning;
    for (const CommandOption& command : commandOptions)
        if (std::strcmp(arg, command.name) == 0)
            meaning.command = &command;
    if (!meaning.command)
        for (const SettingAttribute& row : settings_schema())
            if (row.option && std::strcmp(row.option, arg) == 0)
                meaning.rows.push_back(&row);
    return meaning;
}

// Applies the option of a setting: each of its rows in table order, then the flag
// the option marks. `i` stands on the option and moves past what it takes.
std::optional<std::string> apply_setting_option(RunSettingsBlock& s, const OptionMeaning& meaning, int& i, int argc,
                                                char** argv)
{
    const char* value = meaning.takes_value() ? argv[++i] : "";
    // An optional word (-minutiae iso) is the next argument when it is one of its words.
    const char* word = nullptr;
    if (const SettingAttribute* row = meaning.optional_word_row(); row && i + 1 < argc && exact_word_value(*row, argv[i + 1]))
        word = argv[++i];
    return apply_option_rows(s, meaning.rows, value, true, word);
}

CommandLineOutcome reject(std::string text)
{
    return {false, rejectedStatus, std::move(text)};
}

// -resume <path>: every setting comes from the tree's configuration file.
// -resume <path> [-data <dir>] [-numT <n>]: every setting of the job comes from the
// tree's configuration file; where the data lies and how many threads make the
// rest (an index-seeded job's files do not depend on them) may be given anew.
CommandLineOutcome apply_resume(int argc, char** argv)
{
    RunSettingsBlock& s = RunSettings;
    const std::string alone =
        "Error: -resume takes its settings from the job's directory; give it alone or with -data and -numT: "
        "-resume <path> [-data <dir>] [-numT <number>]\n";
    if (argc < 3 || argc % 2 == 0)
        return reject(alone);
    std::optional<std::string> data, threads;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-data") == 0 && !data)
            data = argv[i + 1];
        else if (std::strcmp(argv[i], "-numT") == 0 && !threads)
            threads = argv[i + 1];
        else
            return reject(alone);
    }
    const std::string dir = argv[2];
    const std::string config = dir + "/Velkor.conf";
    const SettingsFileResult file = read_config_file(config);
    if (file.sectionMissing || (!file && file.problem == std::strerror(ENOENT)))
        return reject("Error: -resume: " + config + " cannot be read or holds no fingerprint job\n");
    if (!file)
        return reject("Error: -resume: " + config + ": " + file.problem + "\n");
    if (s.SeedMode != SeedStreams::Index)
        return reject("Error: -resume needs a job made with -seedmode index\n");
    if (const std::optional<std::string> problem = settings_problem(s, SettingNames::Elements))
        return reject("Error: -resume: " + config + ": " + *problem + "\n");
    if (data)
        s.dataDirectory = *data;
    if (threads) {
        const SettingAttribute& row = *setting_row("NumThreads");
        const std::optional<long long> number = number_in_range(row, threads->c_str());
        if (!number)
            return reject("Error: " + range_problem(row, SettingNames::Options) + "\n");
        s.NumThreads = int(*number);
    }
    s.OutDir = dir;
    s.resumeJob = true;
    s.keepFinished = true;
    return {};
}

// -verify <path> [-deep]: the settings come from the tree's configuration file.
CommandLineOutcome apply_verify(int argc, char** argv)
{
    RunSettingsBlock& s = RunSettings;
    const bool deep = argc == 4 && std::strcmp(argv[3], "-deep") == 0;
    if (argc != 3 && !deep)
        return reject("Error: -verify takes the job's directory and nothing else but -deep: "
                      "-verify <path> [-deep]\n");
    const std::string dir = argv[2];
    const std::string config = dir + "/Velkor.conf";
    if (!read_config_file(config))
        return reject("Error: -verify: " + config + " cannot be read or holds no fingerprint job\n");
    if (s.FingerPerDir < 1 || int64_t(s.StartFinger) + s.NumFingerprints - 1 > INT32_MAX)
        return reject("Error: -verify: " + config + " holds settings that cannot make a job\n");
    s.OutDir = dir;
    CommandLineOutcome outcome;
    outcome.action = CommandLineOutcome::Action::Verify;
    outcome.deepVerify = deep;
    return outcome;
}

// -finish <path>: the settings come from the tree's configuration file.
CommandLineOutcome apply_finish(int argc, char** argv)
{
    RunSettingsBlock& s = RunSettings;
    if (argc != 3)
        return reject("Error: -finish takes the job's directory and nothing else: -finish <path>\n");
    const std::string dir = argv[2];
    const std::string config = dir + "/Velkor.conf";
    if (!read_config_file(config))
        return reject("Error: -finish: " + config + " cannot be read or holds no fingerprint job\n");
    if (s.FingerPerDir < 1 || int64_t(s.StartFinger) + s.NumFingerprints - 1 > INT32_MAX)
        return reject("Error: -finish: " + config + " holds settings that cannot make a job\n");
    s.OutDir = dir;
    s.sliceJob = false;
    CommandLineOutcome outcome;
    outcome.action = CommandLineOutcome::Action::Finish;
    return outcome;
}

} // namespace

std::string version_text() { return std::string("Velkor ") + VELKOR_VERSION + "\n"; }

const std::string& usage_text()
{
    static const std::string text = build_usage_text();
    return text;
}

CommandLineOutcome apply_command_line(int argc, char** argv)
{
    CommandLineOutcome outcome;
    if (argc <= 1)
        return outcome;
    RunSettingsBlock& s = RunSettings;
    s.inputDirGiven = false;
    s.configFileGiven = false;
    s.dataDirectory.clear();
    s.seedValue = clock_seed();

    if (argc >= 2 && std::strcmp(argv[1], "-resume") == 0)
        return apply_resume(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "-verify") == 0)
        return apply_verify(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "-finish") == 0)
        return apply_finish(argc, argv);

    // Help pass: -h and -v are answered before any file is read, unless an
    // argument that cannot be parsed comes first.
    for (int i = 1; i < argc; ++i) {
        const OptionMeaning meaning = option_meaning(argv[i]);
        if (meaning.is(Command::Help))
            return {false, 0, usage_text()};
        if (meaning.is(Command::Version))
            return {false, 0, version_text()};
        if (!meaning.known())
            break;
        const SettingAttribute* wordRow = meaning.optional_word_row();
        if (meaning.takes_value() || (wordRow && i + 1 < argc && exact_word_value(*wordRow, argv[i + 1])))
            ++i;
    }

    // Configuration pass: the first -cfg wins, wherever it stands. A -cfg without
    // a value is left to the option pass, which rejects it. A file that cannot be
    // used stops the run, naming the file and the reason; a settings file without
    // a fingerprint section leaves the defaults and the options.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-cfg") == 0) {
            if (i + 1 < argc) {
                s.configFileGiven = true;
                s.configFilePath = argv[i + 1];
            }
            break;
        }
    }
    if (s.configFileGiven) {
        const SettingsFileResult file = read_config_file(s.configFilePath);
        if (file.sectionMissing)
            outcome.text += "Wrong Configuration File!\n" + s.configFilePath + " " + file.problem +
                "; the job runs with the defaults and the options\n";
        else if (!file)
            return reject("Wrong Configuration File!\nError: " + s.configFilePath + ": " + file.problem + "\n");
    }
    // What the file's settings cannot be together (a pair whose low bound lies
    // above its high one), for the message if the options do not mend it.
    const std::optional<std::string> fileProblem =
        s.configFileGiven ? settings_problem(s, SettingNames::Elements) : std::nullopt;

    // Option pass: each argument is an option of the settings table or of the
    // options that are no settings. An option whose value is missing (it stands
    // last) is rejected with the usage text.
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const OptionMeaning meaning = option_meaning(arg);
        if (meaning.is(Command::Help))
            return {false, 0, outcome.text + usage_text()};
        if (meaning.is(Command::Version))
            return {false, 0, outcome.text + version_text()};
        if (!meaning.known()) {
            // A word that is no option (a misspelt one, or a value without its
            // option) is named before the usage text.
            const char* kind = arg[0] == '-' ? "Unknown option: " : "Unexpected argument: ";
            return reject(outcome.text + kind + arg + "\n" + usage_text());
        }
        if (meaning.takes_value() && i + 1 >= argc)
            return reject(outcome.text + usage_text());
        given.insert(arg);
        if (!meaning.command) {
            if (const std::optional<std::string> problem = apply_setting_option(s, meaning, i, argc, argv))
                return reject(outcome.text + *problem);
            continue;
        }
        const char* value = meaning.command->takesValue ? argv[++i] : "";
        switch (meaning.command->command) {
        case Command::Help:
        case Command::Version:
        case Command::ConfigFile: // read in the configuration pass
            break;
        case Command::ImpressionsOnly:
            if (s.configFileGiven)
                return reject(outcome.text + "Error: -impr cannot be used with -cfg\n");
            s.impressionsOnly = true;
            break;
        case Command::DataDirectory:
            s.dataDirectory = value;
            break;
        case Command::Resume:
            return reject(outcome.text + "Error: -resume takes its settings from the job's directory; give it first: "
                                         "-resume <path> [-data <dir>] [-numT <number>]\n");
        case Command::Verify:
            return reject(outcome.text + "Error: -verify takes its settings from the job's directory; give it first: "
                                         "-verify <path> [-deep]\n");
        case Command::Finish:
            return reject(outcome.text + "Error: -finish takes its settings from the job's directory; give it alone: "
                                         "-finish <path>\n");
        case Command::KeepFinished:
            s.keepFinished = true;
            break;
        case Command::SetupOnly:
            outcome.action = CommandLineOutcome::Action::Setup;
            break;
        case Command::Replace:
            s.replaceJob = true;
            break;
        }
    }
    const bool outDirGiven = given.count("-outdir") > 0;
    const bool impressionCountGiven = given.count("-ni") > 0;

    if (s.inputDirGiven && !s.impressionsOnly)
        return reject(outcome.text + "Error: -indir used only with -impr!\n\n");
    if (s.impressionsOnly && !s.inputDirGiven)
        return reject(outcome.text + "Error: -impr used without -indir!\n\n");
    // An impressions-only job is asked for its impressions; it writes below
    // -outdir wherever that stands, and below ./Impressions without one.
    if (s.impressionsOnly && !impressionCountGiven)
        return reject(outcome.text + "Error: -impr needs -ni <number>\n");
    if (s.impressionsOnly && !outDirGiven)
        s.OutDir = "./Impressions";
    // The whole block, as every front end checks it before a job starts (ranges
    // from the settings table, a writable image type, the last fingerprint number).
    if (const std::optional<std::string> problem = settings_problem(s, SettingNames::Options)) {
        if (fileProblem && settings_problem(s, SettingNames::Elements) == fileProblem)
            return reject(outcome.text + "Wrong Configuration File!\nError: " + s.configFilePath + ": " + *fileProblem +
                          "\n");
        return reject(outcome.text + "Error: " + *problem + "\n");
    }
    // Keeping fingerprints mixes runs; only index seeds make them agree.
    if (s.keepFinished && s.SeedMode != SeedStreams::Index)
        return reject(outcome.text + "Error: -keep needs -seedmode index\n");
    if (s.impressionsOnly && (s.Pack != PackFormat::None || s.keepFinished ||
                              outcome.action != CommandLineOutcome::Action::Job))
        return reject(outcome.text + "Error: -pack, -keep and -setup are for fingerprint jobs\n");
    // The tar file of a directory holds all of the job's fingerprints in it, so a
    // slice of a packed job owns whole directories: it starts at a directory's
    // first number (the slices after it start at their own directories).
    if (s.Pack == PackFormat::Tar && s.sliceJob && s.FingerPerDir >= 1 &&
        ((int64_t(s.StartFinger) - 1) % s.FingerPerDir + s.FingerPerDir) % s.FingerPerDir != 0)
        return reject(outcome.text + "Error: -pack tar: -start must be the first number of a directory "
                                     "(1, 1 + npd, 1 + 2 npd, ...)\n");
    return outcome;
}
