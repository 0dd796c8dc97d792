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
#include "settings_schema.h"
#include "settings_validation.h"
#include "run_settings.h"
#include "velkor_version.h"

namespace {

constexpr int rejectedStatus = 2;

std::string option_line(const char* option, const char* value, const char* description)
{
    // The colon stands in column 36 also after an option longer than nine letters.
    char line[200];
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

std::string build_usage_text()
{
    std::string text;
    text += "Usage: 1. Velkor -num <number> [options]\n";
    text += "       2. Velkor -indir <path> -impr -ni <number> [options]\n";
    text += "\n";
    text += option_line("-h", "", "Show help");
    text += option_line("-v", "", "Show the version");
    text += option_line("-num", "<number>", "Number of Fingerprints");
    text += option_line("-npd", "<number>", "Number of Fingerprints per directory");
    text += option_line("-cdist", "<class>", "Fingerprint Class Distribution");
    text += option_line("-meta", "", "Save meta information");
    text += option_line("-ni", "<number>", "Number of Impressions per Fingerprint");
    text += option_line("-outdir", "<path>", "Directory for saving Fingerprints");
    text += option_line("-numT", "<number>", "Number of Threads");
    text += option_line("-seed", "<number>", "Seed value for random generator");
    text += option_line("-scratch", "'<number> <number>'", "Number of scratches ");
    text += option_line("-noise", "'<number> <number>'", "Noise level from 0 to 8");
    text += option_line("-rot", "<number>", "Rotation");
    text += option_line("-trans", "<number>", "Translation");
    text += option_line("-itype", "<image type extension>", "Type of image in which fingerprint is to be saved");
    text += option_line("-indir", "<path>", "Directory containing Fingerprints (Used with -impr option)");
    text += option_line("-impr", "", "Generate impressions Only");
    text += option_line("-cfg", "<path>", "Configuration file to be used");
    text += option_line("-start", "<number>", "Number of the first Fingerprint");
    // The one option name that fills its field: a space keeps it apart from its value.
    text += option_line("-seedmode", " <worker|index>", "Seeds per worker thread (default) or per Fingerprint number");
    text += option_line("-resume", "<path>", "Continue an interrupted job in its directory");
    text += option_line("-data", "<path>", "Directory holding Filterbank, Densitymaps and noise_blob");
    text += option_line("-minutiae", " [xyt|iso]", "Save ground-truth minutiae (.xyt; iso: also ISO 19794-2 .fmr)");
    text += option_line("-masks", "", "Save the fingertip region of every Impression");
    text += option_line("-fields", "", "Save the orientation field and ridge period of every image");
    text += option_line("-clean", "", "Save the clean target of every Impression");
    text += option_line("-manifest", "", "Write manifest.jsonl, one line per image");
    text += option_line("-keep", "", "Keep the Fingerprints already made (with -seedmode index)");
    text += option_line("-pack", "<tar>", "One tar file per numbered directory, in <outdir>/Shards");
    text += option_line("-setup", "", "Only make <outdir> and its Velkor.conf (a job run in slices)");
    text += option_line("-verify", "<path> [-deep]", "Check that every file of a job is there and whole");
    // The sensor (the two 9-letter names keep a space before their values).
    text += option_line("-sensor", "<sensor>", "none (default), optical or capacitive: the sensor of the Impressions");
    text += option_line("-pressure", " '<number> <number>'", "Pressure of the Impressions, 0 to 100 (default 5 95)");
    text += option_line("-moisture", " '<number> <number>'", "Moisture of the Impressions, 0 to 100 (default 15 85)");
    text += option_line("-frame", "<width>x<height>", "Sensor frame in pixels (default 0x0: the sensor's own)");
    text += option_line("-distortion", " '<number> <number>'", "Skin distortion of the Impressions, 0 to 100 (default 20 60)");
    text += option_line("-placement", " <number>", "How far off-centre the frame may lie, 0 to 100 (default 50)");
    text += option_line("-preset", "<easy|typical|hard>", "A real database's difficulty: sensor and its ranges (later options override it)");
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

// The options that are not settings: help, version, the files and directories a
// run starts from, and the run's mode.
enum class Command { Help, Version, ConfigFile, ImpressionsOnly, DataDirectory, Resume, Verify, KeepFinished, SetupOnly };

struct CommandOption {
    const char* name;
    bool takesValue;
    Command command;
};

constexpr CommandOption commandOptions[] = {
    {"-h", false, Command::Help},
    {"--help", false, Command::Help},
    {"-help", false, Command::Help},
    {"-v", false, Command::Version},
    {"--version", false, Command::Version},
    {"-cfg", true, Command::ConfigFile},
    {"-impr", false, Command::ImpressionsOnly},
    {"-data", true, Command::DataDirectory},
    {"-resume", true, Command::Resume},
    {"-verify", true, Command::Verify},
    {"-keep", false, Command::KeepFinished},
    {"-setup", false, Command::SetupOnly},
};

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

// The value of the row's word written exactly as text (no letter case ignored).
std::optional<int> exact_word_value(const SettingAttribute& row, const char* text)
{
    for (const SettingWord& word : row.words)
        if (std::strcmp(word.word, text) == 0)
            return word.value;
    return std::nullopt;
}

void set_number(RunSettingsBlock& s, const SettingAttribute& row, long long number)
{
    if (row.kind == SettingKind::Seed)
        row.seed(s) = uint32_t(number);
    else
        row.integer(s) = int(number);
}

std::string option_error(const std::string& problem) { return "Error: " + problem + "\n"; }

// Reads the value of one row's option into its field. Every number is a whole
// number in the row's range, checked by the one validation of settings. The text
// to print when the value cannot be taken, nullopt when it was.
std::optional<std::string> take_value(RunSettingsBlock& s, const SettingAttribute& row, const char* value)
{
    switch (row.kind) {
    case SettingKind::Integer:
    case SettingKind::Seed: {
        if (!row.words.empty()) {
            // -cdist: a class name of the usage text, its first letter, or the first
            // word of the class's own name (whorl, tented, double), in any letter case.
            const std::optional<int> code = word_value(row, value);
            if (!code)
                return row.optionProblem;
            set_number(s, row, *code);
            return std::nullopt;
        }
        // -rot, -trans: a value that does not start with a number gives 0, as
        // "-rot abc" always has.
        if (row.optionValue == OptionValue::NumberOrZero && !leading_integer(value)) {
            set_number(s, row, 0);
            return std::nullopt;
        }
        const std::optional<long long> number = number_in_range(row, value);
        if (!number)
            return option_error(range_problem(row, SettingNames::Options));
        set_number(s, row, *number);
        return std::nullopt;
    }
    case SettingKind::Text:
        row.text(s) = value;
        return std::nullopt;
    case SettingKind::ImageTypeIndex: {
        // The first word of the value, jpg for none; any extension the image
        // library writes gray pictures in.
        std::string type = "jpg";
        std::istringstream in(value);
        std::string word;
        if (in >> word)
            type = word;
        row.text(s) = type;
        if (!image_format::writable_image_type(type))
            return option_error(image_type_problem(SettingNames::Options));
        return std::nullopt;
    }
    case SettingKind::SeedModeName:
    case SettingKind::PackName: {
        const std::optional<int> name = exact_word_value(row, value);
        if (!name) {
            std::string words;
            for (const SettingWord& word : row.words)
                words += std::string(words.empty() ? "" : " or ") + word.word;
            return option_error(std::string(row.option) + " takes " + words);
        }
        if (row.kind == SettingKind::SeedModeName)
            row.seedMode(s) = SeedStreams(*name);
        else
            row.pack(s) = PackFormat(*name);
        return std::nullopt;
    }
    case SettingKind::Word: {
        const std::optional<int> word = word_value(row, value);
        if (!word)
            return option_error(word_problem(row, SettingNames::Options));
        row.integer(s) = *word;
        return std::nullopt;
    }
    case SettingKind::Flag:
        break;
    }
    return std::nullopt;
}

// -frame: "WxH", two whole numbers in the rows' range joined by an x; 0x0 or both
// sides from minFrameSide.
std::optional<std::string> take_size(RunSettingsBlock& s, const SettingAttribute& width,
                                     const SettingAttribute& height, const char* value)
{
    const std::string text = value;
    const size_t x = text.find_first_of("xX");
    const std::optional<long long> w =
        x == std::string::npos ? std::nullopt : number_in_range(width, text.substr(0, x).c_str());
    const std::optional<long long> h =
        x == std::string::npos ? std::nullopt : number_in_range(height, text.substr(x + 1).c_str());
    const bool none = w && h && *w == 0 && *h == 0;
    if (!w || !h || (!none && (*w < minFrameSide || *h < minFrameSide)))
        return option_error(frame_problem(SettingNames::Options));
    width.integer(s) = int(*w);
    height.integer(s) = int(*h);
    return std::nullopt;
}

// -noise, -scratch: "low high" or "low" alone (the high bound then stays), each a
// whole number in range; the smaller bound goes first.
std::optional<std::string> take_pair(RunSettingsBlock& s, const SettingAttribute& low, const SettingAttribute& high,
                                     const char* value)
{
    const std::string problem = option_error(std::string(low.option) + " takes one or two whole numbers from " +
                                             std::to_string(low.minimum) + " to " + std::to_string(low.maximum));
    std::istringstream in(value);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty() || words.size() > 2)
        return problem;
    const std::optional<long long> first = number_in_range(low, words[0].c_str());
    const std::optional<long long> second =
        words.size() == 2 ? number_in_range(high, words[1].c_str()) : std::optional<long long>(high.integer(s));
    if (!first || !second)
        return problem;
    low.integer(s) = int(std::min(*first, *second));
    high.integer(s) = int(std::max(*first, *second));
    return std::nullopt;
}

// Applies the option of a setting: each of its rows in table order, then the flag
// the option marks. `i` stands on the option and moves past what it takes.
std::optional<std::string> apply_setting_option(RunSettingsBlock& s, const OptionMeaning& meaning, int& i, int argc,
                                                char** argv)
{
    const std::vector<const SettingAttribute*>& rows = meaning.rows;
    const char* value = meaning.takes_value() ? argv[++i] : "";
    for (size_t r = 0; r < rows.size(); ++r) {
        const SettingAttribute& row = *rows[r];
        std::optional<std::string> problem;
        switch (row.optionValue) {
        case OptionValue::Switch:
            row.flag(s) = true;
            break;
        case OptionValue::OptionalWord: {
            std::optional<int> word;
            if (i + 1 < argc && (word = exact_word_value(row, argv[i + 1])))
                ++i;
            row.flag(s) = word.value_or(0) != 0;
            break;
        }
        case OptionValue::Value:
        case OptionValue::NumberOrZero:
            problem = take_value(s, row, value);
            break;
        case OptionValue::PairLow:
            problem = take_pair(s, row, *rows.at(r + 1), value);
            break;
        case OptionValue::SizeWidth:
            problem = take_size(s, row, *rows.at(r + 1), value);
            break;
        case OptionValue::PairHigh:
        case OptionValue::SizeHeight:
        case OptionValue::None:
            break;
        }
        if (problem)
            return problem;
        if (row.optionMarks)
            row.optionMarks(s) = true;
        if (row.optionSets)
            row.optionSets(s);
    }
    return std::nullopt;
}

CommandLineOutcome reject(std::string text)
{
    return {false, rejectedStatus, std::move(text)};
}

// -resume <path>: every setting comes from the tree's configuration file.
CommandLineOutcome apply_resume(int argc, char** argv)
{
    RunSettingsBlock& s = RunSettings;
    if (argc != 3)
        return reject("Error: -resume takes its settings from the job's directory; give it alone: -resume <path>\n");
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
            return reject(outcome.text + "Error: -resume takes its settings from the job's directory; give it alone: "
                                         "-resume <path>\n");
        case Command::Verify:
            return reject(outcome.text + "Error: -verify takes its settings from the job's directory; give it first: "
                                         "-verify <path> [-deep]\n");
        case Command::KeepFinished:
            s.keepFinished = true;
            break;
        case Command::SetupOnly:
            outcome.action = CommandLineOutcome::Action::Setup;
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
    if (const std::optional<std::string> problem = settings_problem(s, SettingNames::Options))
        return reject(outcome.text + "Error: " + *problem + "\n");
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
