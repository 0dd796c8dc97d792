#include "command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "config_file.h"
#include "number_text.h"
#include "settings_schema.h"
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

// Class code from the first character of a -cdist value, or -1.
int class_from_name(const char* value)
{
    switch (value[0]) {
    case 'N': case 'n': return 0;
    case 'A': case 'a': return 1;
    case 'T': case 't': return 2;
    case 'R': case 'r': return 3;
    case 'L': case 'l': return 4;
    case 'D': case 'd': return 5;
    case 'W': case 'w': return 6;
    default: return -1;
    }
}

// Reads "low high": a bound that cannot be read stays as it was and ends the
// reading; the smaller bound goes first.
void read_pair(const char* value, IntPair& pair)
{
    const char* rest = value;
    if (leading_integer(rest, &rest)) {
        pair.low = leading_int(value);
        if (leading_integer(rest))
            pair.high = leading_int(rest);
    }
    if (pair.high < pair.low)
        std::swap(pair.low, pair.high);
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
    if (!read_config_file(config))
        return reject("Error: -resume: " + config + " cannot be read or holds no fingerprint job\n");
    if (s.SeedMode != SeedStreams::Index)
        return reject("Error: -resume needs a job made with -seedmode index\n");
    if (s.FingerPerDir < 1 || s.NumThreads < 1 || !cv::haveImageWriter("image." + s.ImageType) ||
        int64_t(s.StartFinger) + s.NumFingerprints - 1 > INT32_MAX)
        return reject("Error: -resume: " + config + " holds settings that cannot make a job\n");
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
    s.seedValue = uint32_t(std::time(nullptr));

    if (argc >= 2 && std::strcmp(argv[1], "-resume") == 0)
        return apply_resume(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "-verify") == 0)
        return apply_verify(argc, argv);

    // Configuration pass: the first -cfg wins, wherever it stands. A -cfg without
    // a value is left to the option pass, which rejects it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-cfg") == 0) {
            if (i + 1 < argc) {
                s.configFileGiven = true;
                s.configFilePath = argv[i + 1];
            }
            break;
        }
    }
    if (s.configFileGiven && !read_config_file(s.configFilePath))
        outcome.text += "Wrong Configuration File!\n";

    // Option pass. An option whose value is missing (it stands last) is rejected
    // with the usage text.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto is = [arg](const char* option) { return std::strcmp(arg, option) == 0; };
        const bool takesValue = is("-cfg") || is("-cdist") || is("-num") || is("-npd") || is("-ni")
            || is("-outdir") || is("-numT") || is("-indir") || is("-seed") || is("-scratch")
            || is("-noise") || is("-rot") || is("-trans") || is("-itype") || is("-start") || is("-seedmode")
            || is("-resume") || is("-data") || is("-pack") || is("-verify");
        if (is("-h") || is("--help") || is("-help")) {
            outcome.text += usage_text();
            outcome.proceed = false;
            outcome.exitStatus = 0;
            return outcome;
        }
        if (is("-v") || is("--version")) {
            outcome.text += version_text();
            outcome.proceed = false;
            outcome.exitStatus = 0;
            return outcome;
        }
        if (takesValue && i + 1 >= argc)
            return reject(outcome.text + usage_text());
        const char* value = takesValue ? argv[++i] : "";
        if (is("-cfg")) {
            // read in the configuration pass
        } else if (is("-cdist")) {
            const int code = class_from_name(value);
            if (code < 0)
                return reject(outcome.text + "\nInvalid argument for -cdist options\n\n");
            s.ClassDistr = code;
        } else if (is("-num")) {
            s.NumFingerprints = leading_int(value);
        } else if (is("-npd")) {
            s.FingerPerDir = leading_int(value);
        } else if (is("-ni")) {
            s.ImprPerFinger = leading_int(value);
        } else if (is("-outdir")) {
            s.OutDir = value;
        } else if (is("-meta")) {
            s.SaveMetaInfo = true;
        } else if (is("-numT")) {
            s.NumThreads = leading_int(value);
        } else if (is("-indir")) {
            s.InputDir = value;
            s.inputDirGiven = true;
        } else if (is("-impr")) {
            if (s.configFileGiven)
                return reject(outcome.text + "Error: -impr cannot be used with -cfg\n");
            s.impressionsOnly = true;
            s.OutDir = "./Impressions";
        } else if (is("-seed")) {
            s.customSeed = true;
            s.seedValue = leading_seed(value);
        } else if (is("-scratch")) {
            read_pair(value, s.NumScratches);
        } else if (is("-noise")) {
            read_pair(value, s.NoiseLevel);
        } else if (is("-rot")) {
            s.Rotation = leading_int(value);
        } else if (is("-trans")) {
            s.Translation = leading_int(value);
        } else if (is("-data")) {
            s.dataDirectory = value;
        } else if (is("-itype")) {
            s.ImageType = "jpg";
            std::istringstream in(value);
            std::string word;
            if (in >> word)
                s.ImageType = word;
        } else if (is("-start")) {
            s.StartFinger = leading_int(value);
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

    // Values that would make a job fail silently or without end are rejected
    // before anything is made. The directory count and the image type matter only
    // to fingerprint jobs (an impressions-only job keeps its inputs' names).
    if (!s.impressionsOnly && s.FingerPerDir < 1)
        return reject(outcome.text + "Error: -npd must be at least 1\n");
    if (s.NumThreads < 1)
        return reject(outcome.text + "Error: -numT must be at least 1\n");
    if (!s.impressionsOnly && !cv::haveImageWriter("image." + s.ImageType))
        return reject(outcome.text + "Error: -itype " + s.ImageType + " is not an image type that can be written\n");
    if (!s.impressionsOnly && int64_t(s.StartFinger) + s.NumFingerprints - 1 > INT32_MAX)
        return reject(outcome.text + "Error: the last fingerprint number (StartFinger + NumFingerprints - 1) must not "
                                     "exceed 2147483647\n");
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
