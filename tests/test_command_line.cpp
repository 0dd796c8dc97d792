// The command line: options into RunSettings, the usage text byte for byte, the
// error texts and the exit statuses (0 for -h and -v, 2 for every rejection).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "run_settings.h"
#include "velkor_version.h"

namespace {

// The usage text as it must appear, line by line.
const char* const expectedUsage =
    "Usage: 1. Velkor -num <number> [options]\n"
    "       2. Velkor -indir <path> -impr -ni <number> [options]\n"
    "\n"
    "   -h                              : Show help\n"
    "   -v                              : Show the version\n"
    "   -num     <number>               : Number of Fingerprints\n"
    "   -npd     <number>               : Number of Fingerprints per directory\n"
    "   -cdist   <class>                : Fingerprint Class Distribution\n"
    "   -meta                           : Save meta information\n"
    "   -ni      <number>               : Number of Impressions per Fingerprint\n"
    "   -outdir  <path>                 : Directory for saving Fingerprints\n"
    "   -numT    <number>               : Number of Threads\n"
    "   -seed    <number>               : Seed value for random generator\n"
    "   -scratch '<number> <number>'    : Number of scratches \n"
    "   -noise   '<number> <number>'    : Noise level from 0 to 8\n"
    "   -rot     <number>               : Rotation\n"
    "   -trans   <number>               : Translation\n"
    "   -itype   <image type extension> : Type of image in which fingerprint is to be saved\n"
    "   -indir   <path>                 : Directory containing Fingerprints (Used with -impr option)\n"
    "   -impr                           : Generate impressions Only\n"
    "   -cfg     <path>                 : Configuration file to be used\n"
    "   -start   <number>               : Number of the first Fingerprint\n"
    "   -seedmode <worker|index>        : Seeds per worker thread (default) or per Fingerprint number\n"
    "   -resume  <path>                 : Continue an interrupted job in its directory\n"
    "   -data    <path>                 : Directory holding Filterbank, Densitymaps and noise_blob\n"
    "   -minutiae [xyt|iso]             : Save ground-truth minutiae (.xyt; iso: also ISO 19794-2 .fmr)\n"
    "   -masks                          : Save the fingertip region of every Impression\n"
    "   -manifest                       : Write manifest.jsonl, one line per image\n"
    "   -keep                           : Keep the Fingerprints already made (with -seedmode index)\n"
    "   -pack    <tar>                  : One tar file per numbered directory, in <outdir>/Shards\n"
    "   -setup                          : Only make <outdir> and its Velkor.conf (a job run in slices)\n"
    "   -verify  <path> [-deep]         : Check that every file of a job is there and whole\n"
    "\n"
    "\n"
    "Fingerprint Class Distribution\n"
    "   natural : Natural Distribution\n"
    "   arch    : Arch Only\n"
    "   tarch   : Tented Arch Only\n"
    "   right   : Right Only\n"
    "   left    : Left Only\n"
    "   dloop   : Double Loop Only\n"
    "   whirl   : Whirl Only\n"
    "\n";

const char* const cdistError = "\nInvalid argument for -cdist options\n\n";

struct ParserCase {
    const char* name;
    std::vector<std::string> args; // without the program name
    bool proceed;
    int exitStatus;
    std::string text;                                  // exact output
    std::function<void(const RunSettingsBlock&)> check; // settings after the parse
};

void reset_settings()
{
    RunSettings = RunSettingsBlock();
    set_defaults();
}

CommandLineOutcome run_parser(const std::vector<std::string>& args)
{
    std::vector<std::string> storage = {"velkor"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage)
        argv.push_back(a.data());
    return apply_command_line(int(argv.size()), argv.data());
}

std::vector<ParserCase> parser_cases()
{
    const std::string usage = expectedUsage;
    return {
        {"num_meta_whorl", {"-num", "10", "-meta", "-cdist", "Whorl"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_EQ(s.NumFingerprints, 10);
             EXPECT_TRUE(s.SaveMetaInfo);
             EXPECT_EQ(s.ClassDistr, 6);
         }},
        {"only_num_keeps_defaults", {"-num", "5"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_EQ(s.OutDir, "./FingerPrints");
             EXPECT_EQ(s.ImageType, "jpg");
             EXPECT_EQ(s.NumThreads, 1);
             EXPECT_EQ(s.FingerPerDir, 1000);
             EXPECT_EQ(s.StartFinger, 1);
             EXPECT_FALSE(s.SaveMetaInfo);
             EXPECT_FALSE(s.customSeed);
             EXPECT_FALSE(s.SaveMinutiae || s.SaveMinutiaeIso || s.SaveMasks || s.SaveManifest);
         }},
        {"every_value_option",
         {"-num", "3", "-npd", "7", "-ni", "2", "-outdir", "out", "-numT", "4", "-seed", "-1", "-scratch", "2 5",
          "-noise", "6 2", "-rot", "12", "-trans", "9", "-itype", "png", "-cdist", "tarch"},
         true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_EQ(s.NumFingerprints, 3);
             EXPECT_EQ(s.FingerPerDir, 7);
             EXPECT_EQ(s.ImprPerFinger, 2);
             EXPECT_EQ(s.OutDir, "out");
             EXPECT_EQ(s.NumThreads, 4);
             EXPECT_TRUE(s.customSeed);
             EXPECT_EQ(s.seedValue, 4294967295u); // a negative seed wraps
             EXPECT_EQ(s.NumScratches.low, 2);
             EXPECT_EQ(s.NumScratches.high, 5);
             EXPECT_EQ(s.NoiseLevel.low, 2); // reordered
             EXPECT_EQ(s.NoiseLevel.high, 6);
             EXPECT_EQ(s.Rotation, 12);
             EXPECT_EQ(s.Translation, 9);
             EXPECT_EQ(s.ImageType, "png");
             EXPECT_EQ(s.ClassDistr, 2);
         }},
        {"class_names_by_first_letter", {"-cdist", "Natural", "-cdist", "r"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 3); }},
        {"cdist_natural_short", {"-cdist", "left", "-cdist", "n"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 0); }},
        {"single_value_pair", {"-noise", "5", "-scratch", "x 3"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_EQ(s.NoiseLevel.low, 0); // 5 read into low, then swapped below high 0
             EXPECT_EQ(s.NoiseLevel.high, 5);
             EXPECT_EQ(s.NumScratches.low, 0); // nothing readable: unchanged
             EXPECT_EQ(s.NumScratches.high, 0);
         }},
        {"rot_trans_unreadable_give_zero", {"-rot", "7", "-rot", "abc", "-trans", "4px"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_EQ(s.Rotation, 0);
             EXPECT_EQ(s.Translation, 4);
         }},
        {"itype_first_word_or_jpg", {"-itype", "  bmp tif", "-num", "abc"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_EQ(s.ImageType, "bmp");
             EXPECT_EQ(s.NumFingerprints, 0); // atoi of text without digits
         }},
        {"itype_blank_gives_jpg", {"-itype", "png", "-itype", " "}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ImageType, "jpg"); }},
        {"impr_replaces_earlier_outdir", {"-outdir", "out", "-impr", "-indir", "in"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_TRUE(s.impressionsOnly);
             EXPECT_EQ(s.OutDir, "./Impressions");
             EXPECT_EQ(s.InputDir, "in");
         }},
        {"outdir_after_impr_wins", {"-impr", "-outdir", "out", "-indir", "in"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.OutDir, "out"); }},
        {"value_may_start_with_dash", {"-outdir", "-num"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.OutDir, "-num"); }},
        // -minutiae takes xyt or iso when one follows; anything else is the next
        // option, and the last -minutiae decides.
        {"minutiae_alone_is_xyt", {"-minutiae", "-masks", "-manifest"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_TRUE(s.SaveMinutiae);
             EXPECT_FALSE(s.SaveMinutiaeIso);
             EXPECT_TRUE(s.SaveMasks);
             EXPECT_TRUE(s.SaveManifest);
         }},
        {"minutiae_iso", {"-minutiae", "iso", "-num", "2"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_TRUE(s.SaveMinutiae);
             EXPECT_TRUE(s.SaveMinutiaeIso);
             EXPECT_FALSE(s.SaveMasks || s.SaveManifest);
             EXPECT_EQ(s.NumFingerprints, 2);
         }},
        {"minutiae_xyt_after_iso", {"-minutiae", "iso", "-minutiae", "xyt"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_TRUE(s.SaveMinutiae);
             EXPECT_FALSE(s.SaveMinutiaeIso);
         }},
        {"minutiae_at_the_end", {"-num", "2", "-minutiae"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_TRUE(s.SaveMinutiae); }},
        {"minutiae_unknown_format_is_a_stray_value", {"-minutiae", "ansi"}, false, 2, "Unexpected argument: ansi\n" + usage, nullptr},
        {"help", {"-num", "3", "-h", "-bogus"}, false, 0, usage, nullptr},
        {"help_long", {"--help"}, false, 0, usage, nullptr},
        {"help_one_dash", {"-help", "-num"}, false, 0, usage, nullptr},
        {"version", {"-num", "3", "-v", "-bogus"}, false, 0, "Velkor " VELKOR_VERSION "\n", nullptr},
        {"version_long", {"--version"}, false, 0, "Velkor " VELKOR_VERSION "\n", nullptr},
        {"unknown_argument", {"-num", "3", "-Num", "4"}, false, 2, "Unknown option: -Num\n" + usage, nullptr},
        {"misspelt_option", {"-number", "5"}, false, 2, "Unknown option: -number\n" + usage, nullptr},
        {"stray_value", {"-num", "3", "4"}, false, 2, "Unexpected argument: 4\n" + usage, nullptr},
        {"value_missing_at_end", {"-num"}, false, 2, usage, nullptr},
        {"seed_missing_at_end", {"-meta", "-seed"}, false, 2, usage, nullptr},
        {"cfg_missing_at_end", {"-num", "2", "-cfg"}, false, 2, usage, nullptr},
        {"cdist_unknown_class", {"-cdist", "x"}, false, 2, cdistError, nullptr},
        {"cdist_takes_next_option_as_class", {"-cdist", "-num", "5"}, false, 2, cdistError, nullptr},
        {"cdist_empty", {"-cdist", ""}, false, 2, cdistError, nullptr},
        {"indir_without_impr", {"-indir", "in"}, false, 2, "Error: -indir used only with -impr!\n\n", nullptr},
        {"impr_without_indir", {"-impr"}, false, 2, "Error: -impr used without -indir!\n\n", nullptr},
        {"npd_zero", {"-npd", "0"}, false, 2, "Error: -npd must be at least 1\n", nullptr},
        {"npd_not_a_number", {"-npd", "many"}, false, 2, "Error: -npd must be at least 1\n", nullptr},
        {"numT_zero", {"-numT", "0"}, false, 2, "Error: -numT must be at least 1\n", nullptr},
        {"numT_negative_impressions", {"-impr", "-indir", "in", "-numT", "-2"}, false, 2,
         "Error: -numT must be at least 1\n", nullptr},
        {"npd_unused_by_impressions_only", {"-impr", "-indir", "in", "-npd", "0"}, true, 0, "", nullptr},
        {"itype_not_writable", {"-itype", "xyz"}, false, 2,
         "Error: -itype xyz is not an image type that can be written\n", nullptr},
        {"itype_writable_outside_list", {"-itype", "pgm"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ImageType, "pgm"); }},
        {"data_directory", {"-data", "/opt/data", "-num", "2"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.dataDirectory, "/opt/data"); }},
        {"data_missing_at_end", {"-data"}, false, 2, usage, nullptr},
        {"num_zero_is_a_valid_empty_job", {"-num", "0"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.NumFingerprints, 0); }},
        {"keep_with_index_seeds", {"-keep", "-seedmode", "index"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_TRUE(s.keepFinished); }},
        {"keep_needs_index_seeds", {"-seedmode", "index", "-keep", "-seedmode", "worker"}, false, 2,
         "Error: -keep needs -seedmode index\n", nullptr},
        {"pack_tar", {"-pack", "tar"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.Pack, PackFormat::Tar); }},
        {"pack_unknown", {"-pack", "zip"}, false, 2, "Error: -pack takes tar or none\n", nullptr},
        {"pack_not_for_impressions_only", {"-impr", "-indir", "in", "-pack", "tar"}, false, 2,
         "Error: -pack, -keep and -setup are for fingerprint jobs\n", nullptr},
        // A packed slice owns whole directories: 9 starts the third of four.
        {"packed_slice_at_a_directory", {"-pack", "tar", "-npd", "4", "-start", "9"}, true, 0, "", nullptr},
        {"packed_slice_inside_a_directory", {"-pack", "tar", "-npd", "4", "-start", "10"}, false, 2,
         "Error: -pack tar: -start must be the first number of a directory (1, 1 + npd, 1 + 2 npd, ...)\n", nullptr},
        {"packed_slice_at_a_directory_below_one", {"-pack", "tar", "-npd", "4", "-start", "-7"}, true, 0, "", nullptr},
        {"verify_not_first", {"-num", "3", "-verify", "out"}, false, 2,
         "Error: -verify takes its settings from the job's directory; give it first: -verify <path> [-deep]\n",
         nullptr},
        {"verify_with_other_options", {"-verify", "out", "-num", "3"}, false, 2,
         "Error: -verify takes the job's directory and nothing else but -deep: -verify <path> [-deep]\n", nullptr},
    };
}

class ParserTable : public ::testing::TestWithParam<ParserCase> {
protected:
    void SetUp() override { reset_settings(); }
};

TEST_P(ParserTable, AppliesOptionsOrRejects)
{
    const ParserCase& c = GetParam();
    const CommandLineOutcome outcome = run_parser(c.args);
    EXPECT_EQ(outcome.proceed, c.proceed);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.text, c.text);
    if (c.check && outcome.proceed)
        c.check(RunSettings);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ParserTable, ::testing::ValuesIn(parser_cases()),
                         [](const ::testing::TestParamInfo<ParserCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, SetupAndVerifyChooseTheirAction)
{
    reset_settings();
    EXPECT_EQ(run_parser({"-num", "3"}).action, CommandLineOutcome::Action::Job);
    EXPECT_EQ(run_parser({"-num", "3", "-setup"}).action, CommandLineOutcome::Action::Setup);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string tree = dir.path().toStdString();
    const CommandLineOutcome missing = run_parser({"-verify", tree});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.text, "Error: -verify: " + tree + "/Velkor.conf cannot be read or holds no fingerprint job\n");

    QFile file(dir.filePath("Velkor.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Velkor><FingerprintGen><NumFingerprints value=\"12\"/><OutDir value=\"elsewhere\"/>"
               "<Pack value=\"tar\"/></FingerprintGen></Velkor>");
    file.close();
    reset_settings();
    const CommandLineOutcome deep = run_parser({"-verify", tree, "-deep"});
    EXPECT_TRUE(deep.proceed);
    EXPECT_EQ(deep.action, CommandLineOutcome::Action::Verify);
    EXPECT_TRUE(deep.deepVerify);
    EXPECT_EQ(RunSettings.NumFingerprints, 12);
    EXPECT_EQ(RunSettings.Pack, PackFormat::Tar);
    EXPECT_EQ(RunSettings.OutDir, tree); // the tree checked is the one named
}

TEST(CommandLine, UsageTextIsExact)
{
    EXPECT_EQ(usage_text(), expectedUsage);
}

TEST(CommandLine, EveryListedImageTypeIsWritable)
{
    for (const char* type : imageTypeList) {
        reset_settings();
        const CommandLineOutcome outcome = run_parser({"-itype", type});
        EXPECT_TRUE(outcome.proceed) << type << ": " << outcome.text;
        EXPECT_EQ(RunSettings.ImageType, type);
    }
}

TEST(CommandLine, WithoutArgumentsNothingChanges)
{
    reset_settings();
    RunSettings.seedValue = 77;
    char program[] = "velkor";
    char* argv[] = {program};
    const CommandLineOutcome outcome = apply_command_line(1, argv);
    EXPECT_TRUE(outcome.proceed);
    EXPECT_EQ(RunSettings.seedValue, 77u);
}

TEST(CommandLine, SeedDefaultsToTheClock)
{
    reset_settings();
    const uint32_t before = uint32_t(time(nullptr));
    run_parser({"-num", "2"});
    EXPECT_GE(RunSettings.seedValue, before);
    EXPECT_LE(RunSettings.seedValue, before + 2);
    EXPECT_FALSE(RunSettings.customSeed);
}

// -cfg is read before the other options, wherever it stands, so every option
// overrides the file.
class ConfigOnCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_settings();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("settings.xml").toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<Velkor>\n <FingerprintGen>\n  <NumFingerprints value=\"12\"/>\n"
                   "  <ImageType value=\"3\"/>\n  <Rotation value=\"30\"/>\n"
                   "  <customSeed value=\"0\" seedValue=\"4000000000\"/>\n </FingerprintGen>\n</Velkor>\n");
    }
    QTemporaryDir dir;
    std::string path;
};

TEST_F(ConfigOnCommandLine, OptionsOverrideTheFile)
{
    const CommandLineOutcome outcome = run_parser({"-cfg", path, "-num", "7"});
    EXPECT_TRUE(outcome.proceed);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(RunSettings.NumFingerprints, 7);
    EXPECT_EQ(RunSettings.ImageType, "png");
    EXPECT_EQ(RunSettings.Rotation, 30);
    EXPECT_EQ(RunSettings.seedValue, 4000000000u);
    EXPECT_FALSE(RunSettings.customSeed);
}

TEST_F(ConfigOnCommandLine, FileIsReadFirstEvenAfterOtherOptions)
{
    run_parser({"-num", "7", "-rot", "abc", "-cfg", path});
    EXPECT_EQ(RunSettings.NumFingerprints, 7);
    EXPECT_EQ(RunSettings.Rotation, 0); // -rot abc after the file's 30
    EXPECT_EQ(RunSettings.ImageType, "png");
}

TEST_F(ConfigOnCommandLine, CfgStandingAsAnotherOptionsValueIsStillTheFile)
{
    // -outdir takes "-cfg" as its value, but the configuration pass reads the file.
    const CommandLineOutcome outcome = run_parser({"-outdir", "-cfg", path});
    EXPECT_EQ(RunSettings.NumFingerprints, 12);
    EXPECT_FALSE(outcome.proceed); // the path is then a stray argument
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.text, "Unexpected argument: " + path + "\n" + expectedUsage);
}

TEST_F(ConfigOnCommandLine, HelpAfterAMissingFileReportsTheFileFirst)
{
    const CommandLineOutcome outcome = run_parser({"-cfg", dir.filePath("missing.xml").toStdString(), "-h"});
    EXPECT_FALSE(outcome.proceed);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.text, std::string("Wrong Configuration File!\n") + expectedUsage);
}

TEST_F(ConfigOnCommandLine, WrongFileStillRunsWithTheOptions)
{
    const CommandLineOutcome outcome = run_parser({"-cfg", dir.filePath("missing.xml").toStdString(), "-num", "4"});
    EXPECT_TRUE(outcome.proceed);
    EXPECT_EQ(outcome.text, "Wrong Configuration File!\n");
    EXPECT_EQ(RunSettings.NumFingerprints, 4);
}

TEST_F(ConfigOnCommandLine, ImprExcludesCfgInEitherOrder)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-cfg", path, "-impr", "-indir", "in"},
          std::vector<std::string>{"-impr", "-indir", "in", "-cfg", path}}) {
        reset_settings();
        const CommandLineOutcome outcome = run_parser(args);
        EXPECT_FALSE(outcome.proceed);
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.text, "Error: -impr cannot be used with -cfg\n");
    }
}

TEST_F(ConfigOnCommandLine, NumThreadsBelowOneFromTheFileIsRejected)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Velkor><FingerprintGen><NumThreads value=\"0\"/></FingerprintGen></Velkor>");
    file.close();
    const CommandLineOutcome outcome = run_parser({"-cfg", path});
    EXPECT_FALSE(outcome.proceed);
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.text, "Error: -numT must be at least 1\n");
}

} // namespace
