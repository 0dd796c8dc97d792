#include "command_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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
    char line[160];
    std::snprintf(line, sizeof line, "   %-9s%-23s: %s\n", option, value, description);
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
    text += option_line("-manifest", "", "Write manifest.jsonl, one line per image");
    text += option_line("-keep", "", "Keep the Fingerprints already made (with -seedmode index)");
    text += option_line("-pack", "<tar>", "One tar file per numbered directory, in <outdir>/Shards");
    text += option_line("-setup", "", "Only make <outdir> and its Velkor.conf (a job run in slices)");
    text += option_line("-verify", "<path> [-deep]", "Check that every file of a job is there and whole");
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

// Every number an option takes is a whole number in its setting's range (the
// settings table), checked by the one validation of settings.
const SettingAttribute& option_row(const char* option)
{
    for (const SettingAttribute& row : settings_schema())
        if (row.option && std::strcmp(row.option, option) == 0)
            return row;
    std::abort(); // every option that takes a number has a row
}

// -num, -npd, -ni, -numT, -start, -seed: the whole value is one number in range.
template <typename Field>
bool take_number(const char* option, const char* value, Field& field)
{
    const std::optional<long long> number = number_in_range(option_row(option), value);
    if (number)
        field = Field(*number);
    return number.has_value();
}

// -rot, -trans: a value that does not start with a number gives 0, as "-rot abc"
// always has; a number must be whole and in range.
bool take_number_or_zero(const char* option, const char* value, int& field)
{
    if (!leading_integer(value)) {
        field = 0;
        return true;
    }
    return take_number(option, value, field);
}

// -noise, -scratch: "low high" or "low" alone (the high bound then stays), each a
// whole number in range; the smaller bound goes first.
bool take_pair(const char* option, const char* value, IntPair& pair)
{
    std::istringstream in(value);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty() || words.size() > 2)
        return false;
    IntPair read = pair;
    if (!take_number(option, words[0].c_str(), read.low))
        return false;
    if (words.size() == 2 && !take_number(option, words[1].c_str(), read.high))
        return false;
    if (read.high < read.low)
        std::swap(read.low, read.high);
    pair = read;
    return true;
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

    auto takes_value = [](const char* arg) {
        for (const char* option : {"-cfg", "-cdist", "-num", "-npd", "-ni", "-outdir", "-numT", "-indir", "-seed",
                                   "-scratch", "-noise", "-rot", "-trans", "-itype", "-start", "-seedmode", "-resume",
                                   "-data", "-pack", "-verify"})
            if (std::strcmp(arg, option) == 0)
                return true;
        return false;
    };
    auto is_help = [](const char* arg) {
        return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-help") == 0;
    };
    auto is_version = [](const char* arg) { return std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0; };
    auto is_known = [&](const char* arg) {
        if (takes_value(arg) || is_help(arg) || is_version(arg))
            return true;
        for (const char* option : {"-meta", "-impr", "-minutiae", "-masks", "-manifest", "-keep", "-setup"})
            if (std::strcmp(arg, option) == 0)
                return true;
        return false;
    };
    auto is_minutiae_format = [](const char* arg) { return std::strcmp(arg, "xyt") == 0 || std::strcmp(arg, "iso") == 0; };

    // Help pass: -h and -v are answered before any file is read, unless an
    // argument that cannot be parsed comes first.
    for (int i = 1; i < argc; ++i) {
        if (is_help(argv[i]))
            return {false, 0, usage_text()};
        if (is_version(argv[i]))
            return {false, 0, version_text()};
        if (!is_known(argv[i]))
            break;
        if (takes_value(argv[i]) ||
            (std::strcmp(argv[i], "-minutiae") == 0 && i + 1 < argc && is_minutiae_format(argv[i + 1])))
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

    // Option pass. An option whose value is missing (it stands last) is rejected
    // with the usage text.
    bool outDirGiven = false;
    bool impressionCountGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto is = [arg](const char* option) { return std::strcmp(arg, option) == 0; };
        const bool takesValue = takes_value(arg);
        if (is_help(arg))
            return {false, 0, outcome.text + usage_text()};
        if (is_version(arg))
            return {false, 0, outcome.text + version_text()};
        if (takesValue && i + 1 >= argc)
            return reject(outcome.text + usage_text());
        const char* value = takesValue ? argv[++i] : "";
        auto bad_number = [&] { return reject(outcome.text + "Error: " + range_problem(option_row(arg), SettingNames::Options) + "\n"); };
        if (is("-cfg")) {
            // read in the configuration pass
        } else if (is("-cdist")) {
            // A class name of the usage text, its first letter, or the first word of
            // the class's own name (whorl, tented, double), in any letter case.
            const std::optional<int> code = word_value(option_row("-cdist"), value);
            if (!code)
                return reject(outcome.text + "\nInvalid argument for -cdist options\n\n");
            s.ClassDistr = *code;
        } else if (is("-num")) {
            if (!take_number(arg, value, s.NumFingerprints))
                return bad_number();
        } else if (is("-npd")) {
            if (!take_number(arg, value, s.FingerPerDir))
                return bad_number();
        } else if (is("-ni")) {
            if (!take_number(arg, value, s.ImprPerFinger))
                return bad_number();
            impressionCountGiven = true;
        } else if (is("-outdir")) {
            s.OutDir = value;
            outDirGiven = true;
        } else if (is("-meta")) {
            s.SaveMetaInfo = true;
        } else if (is("-numT")) {
            if (!take_number(arg, value, s.NumThreads))
                return bad_number();
        } else if (is("-indir")) {
            s.InputDir = value;
            s.inputDirGiven = true;
        } else if (is("-impr")) {
            if (s.configFileGiven)
                return reject(outcome.text + "Error: -impr cannot be used with -cfg\n");
            s.impressionsOnly = true;
        } else if (is("-seed")) {
            if (!take_number(arg, value, s.seedValue))
                return bad_number();
            s.customSeed = true;
        } else if (is("-scratch")) {
            if (!take_pair(arg, value, s.NumScratches))
                return reject(outcome.text + "Error: -scratch takes one or two whole numbers from 0 to " +
                              std::to_string(option_row(arg).maximum) + "\n");
        } else if (is("-noise")) {
            if (!take_pair(arg, value, s.NoiseLevel))
                return reject(outcome.text + "Error: -noise takes one or two whole numbers from 0 to " +
                              std::to_string(option_row(arg).maximum) + "\n");
        } else if (is("-rot")) {
            if (!take_number_or_zero(arg, value, s.Rotation))
                return bad_number();
        } else if (is("-trans")) {
            if (!take_number_or_zero(arg, value, s.Translation))
                return bad_number();
        } else if (is("-data")) {
            s.dataDirectory = value;
        } else if (is("-itype")) {
            s.ImageType = "jpg";
            std::istringstream in(value);
            std::string word;
            if (in >> word)
                s.ImageType = word;
            if (!image_format::writable_image_type(s.ImageType))
                return reject(outcome.text + "Error: " + image_type_problem(SettingNames::Options) + "\n");
        } else if (is("-start")) {
            if (!take_number(arg, value, s.StartFinger))
                return bad_number();
            s.sliceJob = true;
        } else if (is("-seedmode")) {
            const std::optional<SeedStreams> mode = seed_mode_from_name(value);
            if (!mode)
                return reject(outcome.text + "Error: -seedmode takes worker or index\n");
            s.SeedMode = *mode;
        } else if (is("-minutiae")) {
            // The format is optional: xyt alone, or iso for the .xyt files and the
            // ISO records.
            s.SaveMinutiae = true;
            s.SaveMinutiaeIso = false;
            if (i + 1 < argc && (std::strcmp(argv[i + 1], "xyt") == 0 || std::strcmp(argv[i + 1], "iso") == 0))
                s.SaveMinutiaeIso = std::strcmp(argv[++i], "iso") == 0;
        } else if (is("-masks")) {
            s.SaveMasks = true;
        } else if (is("-manifest")) {
            s.SaveManifest = true;
        } else if (is("-resume")) {
            return reject(outcome.text + "Error: -resume takes its settings from the job's directory; give it alone: "
                                         "-resume <path>\n");
        } else if (is("-keep")) {
            s.keepFinished = true;
        } else if (is("-pack")) {
            const std::optional<PackFormat> format = pack_from_name(value);
            if (!format)
                return reject(outcome.text + "Error: -pack takes tar or none\n");
            s.Pack = *format;
        } else if (is("-setup")) {
            outcome.action = CommandLineOutcome::Action::Setup;
        } else if (is("-verify")) {
            return reject(outcome.text + "Error: -verify takes its settings from the job's directory; give it first: "
                                         "-verify <path> [-deep]\n");
        } else {
            // A word that is no option (a misspelt one, or a value without its
            // option) is named before the usage text.
            const char* kind = arg[0] == '-' ? "Unknown option: " : "Unexpected argument: ";
            return reject(outcome.text + kind + arg + "\n" + usage_text());
        }
    }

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
