// The command line: options into RunSettings, the usage text byte for byte, the
// error texts and the exit statuses (0 for -h and -v, 2 for every rejection).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "capture_presets.h"
#include "command_line.h"
#include "run_settings.h"
#include "settings_schema.h"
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
    "   -minutiae [xyt|iso|iso2011|ansi]: Save ground-truth minutiae (.xyt; and ISO 19794-2 :2005 or :2011, or ANSI 378 records)\n"
    "   -masks                          : Save the fingertip region of every Impression\n"
    "   -fields                         : Save the orientation field and ridge period of every image\n"
    "   -clean                          : Save the clean target of every Impression\n"
    "   -manifest                       : Write manifest.jsonl, one line per image\n"
    "   -keep                           : Keep the Fingerprints already made (with -seedmode index)\n"
    "   -pack    <tar>                  : One tar file per numbered directory, in <outdir>/Shards\n"
    "   -setup                          : Only make <outdir> and its Velkor.conf (a job run in slices)\n"
    "   -verify  <path> [-deep]         : Check that every file of a job is there and whole\n"
    "   -sensor  <sensor>               : none (default), optical or capacitive: the sensor of the Impressions\n"
    "   -pressure '<number> <number>'   : Pressure of the Impressions, 0 to 100 (default 5 95)\n"
    "   -moisture '<number> <number>'   : Moisture of the Impressions, 0 to 100 (default 15 85)\n"
    "   -frame   <width>x<height>       : Sensor frame in pixels (default 0x0: the sensor's own)\n"
    "   -finish  <path>                 : Write a job's whole manifest and pair lists once its slices are done\n"
    "   -replace                        : Remove the files of another job in <outdir> first\n"
    "   -skeleton                       : Save the ridge skeleton of every master and Impression\n"
    "   -ridges  <ridges>               : classic (default) or natural: how the Fingerprints' ridges are made\n"
    "   -protocol <fvc|all>             : Write the genuine and impostor pairs of the FVC protocol, or all pairs\n"
    "   -names   <standard|flat>        : File names: fp_d/<n> (standard) or <n>_<k> in one directory (flat)\n"
    "   -distortion '<number> <number>' : Skin distortion of the Impressions, 0 to 100 (default 20 60)\n"
    "   -placement <number>             : How far off-centre the frame may lie on the print, 0 to 100 (default 50)\n"
    "   -preset  <easy|typical|hard>    : A real database's difficulty: sensor and its ranges (later options override it)\n"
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

// Shared by every table case that rejects a -cdist value. Those are an unknown letter, an empty
// word, the next option taken as the class, a digit, and a word such as "apple" that only begins
// like a class. The blank lines before and after the message are part of the exact text compared.
const char* const cdistError = "\nInvalid argument for -cdist options\n\n";
// Expected both for an extension no image writer knows ("xyz") and for one that is known but
// refused ("exr"), so the check is whether the type can be written, not whether the name is
// familiar.
const char* const itypeError =
    "Error: -itype takes an image type that can be written, such as jpg, jpeg, bmp, png, tif or tiff\n";

// One row of the table that ParserTable runs: the arguments, then the outcome expected from
// apply_command_line, then an optional check of the global settings.
struct ParserCase {
    // Becomes the gtest parameter name through the generator passed to INSTANTIATE_TEST_SUITE_P,
    // so each row needs a distinct name made of letters, digits and underscores.
    const char* name;
    std::vector<std::string> args; // without the program name
    // False both for a rejection and for -h or -v, which answer and stop; exitStatus is what
    // separates those two.
    bool proceed;
    // 0 for a parse that proceeds and for -h, --help, -help, -v and --version; 2 for every
    // rejection in the table.
    int exitStatus;
    std::string text;                                  // exact output
    // Rows that only check the printed text leave this as nullptr, and AppliesOptionsOrRejects
    // then skips the settings check.
    std::function<void(const RunSettingsBlock&)> check; // settings after the parse
};

// RunSettings is one global block that apply_command_line writes into, so every case starts from a
// fresh block with defaults applied; otherwise options from an earlier case would still be set.
void reset_settings()
{
    RunSettings = RunSettingsBlock();
    // Runs after the block is replaced, so the defaults land on a fresh block and not on values
    // left by an earlier parse.
    set_defaults();
}

// Passes the arguments to apply_command_line the way main receives them, with the program name
// prepended, so callers list only the options.
CommandLineOutcome run_parser(const std::vector<std::string>& args)
{
    // argv[0] is the program name, so the parser's options start at index 1.
    std::vector<std::string> storage = {"velkor"};
    storage.insert(storage.end(), args.begin(), args.end());
    // The pointers are taken only after storage holds all its strings; growing storage later could
    // move the strings and leave these pointers dangling.
    std::vector<char*> argv;
    for (std::string& a : storage)
        argv.push_back(a.data());
    // argc counts the program name: {"-num", "5"} gives argc 3.
    return apply_command_line(int(argv.size()), argv.data());
}

// The fields preset `index` (1 easy, 2 typical, 3 hard) sets hold its row's values.
void expect_preset(const RunSettingsBlock& s, int index)
{
    // capture_presets hands back its table and writes the number of rows into count; index is
    // 1-based, so easy is row 0 and hard is row 2.
    int count = 0;
    const CapturePreset& p = capture_presets(count)[index - 1];
    // An ASSERT in a void helper ends the helper early, so no field comparisons run if the table
    // does not hold exactly three rows.
    ASSERT_EQ(count, 3);
    // The chosen preset is stored as its 1-based index under "Preset"; skin_settings shows 0 when
    // no preset was given.
    EXPECT_EQ(s.numbers.at("Preset"), index);
    EXPECT_EQ(s.Sensor, p.sensor);
    EXPECT_EQ(s.Pressure.low, p.pressure.low);
    EXPECT_EQ(s.Pressure.high, p.pressure.high);
    EXPECT_EQ(s.Moisture.low, p.moisture.low);
    EXPECT_EQ(s.Moisture.high, p.moisture.high);
    EXPECT_EQ(s.numbers.at("DistortionLow"), p.distortion.low);
    EXPECT_EQ(s.numbers.at("DistortionHigh"), p.distortion.high);
    EXPECT_EQ(s.Rotation, p.rotation);
    EXPECT_EQ(s.Translation, p.translation);
    EXPECT_EQ(s.numbers.at("Placement"), p.placement);
}

// Builds the table that INSTANTIATE_TEST_SUITE_P turns into one test per row.
std::vector<ParserCase> parser_cases()
{
    // A std::string copy lets rows build their expected text as "Unknown option: -x\n" + usage; a
    // row whose text is usage alone expects the usage text without an error line.
    const std::string usage = expectedUsage;
    return {
        {"num_meta_whorl", {"-num", "10", "-meta", "-cdist", "Whorl"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // "Whorl" is not spelt as in the usage list ("whirl") and still gives 6; the class
             // codes follow the order of that list, natural 0 through whirl 6.
             EXPECT_EQ(s.NumFingerprints, 10);
             EXPECT_TRUE(s.SaveMetaInfo);
             EXPECT_EQ(s.ClassDistr, 6);
         }},
        {"only_num_keeps_defaults", {"-num", "5"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // What set_defaults leaves when only -num is given: these are the values a job gets
             // for every option it does not name.
             EXPECT_EQ(s.OutDir, "./FingerPrints");
             EXPECT_EQ(s.ImageType, "jpg");
             EXPECT_EQ(s.NumThreads, 1);
             EXPECT_EQ(s.FingerPerDir, 1000);
             EXPECT_EQ(s.StartFinger, 1);
             EXPECT_FALSE(s.SaveMetaInfo);
             EXPECT_FALSE(s.customSeed);
             // Each saved-label switch stays off unless its own option is given.
             EXPECT_FALSE(s.SaveMinutiae || s.SaveMinutiaeIso || s.SaveMasks || s.SaveManifest);
         }},
        {"every_value_option",
         {"-num", "3", "-npd", "7", "-ni", "2", "-outdir", "out", "-numT", "4", "-seed", "2147483647", "-scratch", "2 5",
          "-noise", "6 2", "-rot", "12", "-trans", "9", "-itype", "png", "-cdist", "tarch"},
         true, 0, "",
         [](const RunSettingsBlock& s) {
             // Each value option lands in its own field; the seed at 2147483647 is the top of
             // -seed's range, one below the "2147483648" that ValuesOutsideTheirRangesAreRejected
             // refuses.
             EXPECT_EQ(s.NumFingerprints, 3);
             EXPECT_EQ(s.FingerPerDir, 7);
             EXPECT_EQ(s.ImprPerFinger, 2);
             EXPECT_EQ(s.OutDir, "out");
             EXPECT_EQ(s.NumThreads, 4);
             EXPECT_TRUE(s.customSeed);
             EXPECT_EQ(s.seedValue, 2147483647u); // the largest seed
             // "2 5" is already in order, so low and high are taken as written.
             EXPECT_EQ(s.NumScratches.low, 2);
             EXPECT_EQ(s.NumScratches.high, 5);
             EXPECT_EQ(s.NoiseLevel.low, 2); // reordered
             EXPECT_EQ(s.NoiseLevel.high, 6);
             EXPECT_EQ(s.Rotation, 12);
             EXPECT_EQ(s.Translation, 9);
             EXPECT_EQ(s.ImageType, "png");
             // "tarch" is code 2 in the usage list's order.
             EXPECT_EQ(s.ClassDistr, 2);
         }},
        {"class_names_by_first_letter", {"-cdist", "Natural", "-cdist", "r"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 3); }},
        {"cdist_natural_short", {"-cdist", "left", "-cdist", "n"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 0); }},
        {"single_value_pair", {"-noise", "5", "-scratch", " 3 "}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_EQ(s.NoiseLevel.low, 0); // 5 read into low, then swapped below high 0
             EXPECT_EQ(s.NoiseLevel.high, 5);
             // " 3 " takes the same path as -noise 5: the blanks are dropped, 3 goes into low, and
             // since the default high is 0 the bounds are swapped to 0 and 3.
             EXPECT_EQ(s.NumScratches.low, 0);
             EXPECT_EQ(s.NumScratches.high, 3);
         }},
        {"rot_trans_without_a_number_give_zero", {"-rot", "7", "-rot", "abc", "-trans", "5", "-trans", ""}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // Later options replace earlier ones. A -rot or -trans value with no number at all
             // ("abc", "") sets 0, while "9x" in trans_trailing_letters is rejected, so only
             // trailing text after digits is an error.
             EXPECT_EQ(s.Rotation, 0);
             EXPECT_EQ(s.Translation, 0);
         }},
        {"whole_numbers_with_sign_and_blanks", {"-num", " +7 ", "-rot", "180", "-trans", "400", "-noise", "20 0"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // A leading plus sign and surrounding blanks are accepted; 180, 400 and 20 are the
             // upper ends of the -rot, -trans and -noise ranges, so the bounds themselves are
             // allowed.
             EXPECT_EQ(s.NumFingerprints, 7);
             EXPECT_EQ(s.Rotation, 180);
             EXPECT_EQ(s.Translation, 400);
             EXPECT_EQ(s.NoiseLevel.low, 0);
             EXPECT_EQ(s.NoiseLevel.high, 20);
         }},
        {"class_names_of_the_windows_any_case", {"-cdist", "TARCH", "-cdist", "whorl"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 6); }},
        {"largest_job_from_one", {"-num", "2147483647", "-seed", "0"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // With the default start of 1, the last fingerprint number is 1 + 2147483647 - 1 =
             // 2147483647, exactly the limit that last_number_beyond_int exceeds; an explicit seed
             // of 0 still counts as custom.
             EXPECT_EQ(s.NumFingerprints, 2147483647);
             EXPECT_EQ(s.seedValue, 0u);
             EXPECT_TRUE(s.customSeed);
         }},
        {"itype_first_word_or_jpg", {"-itype", "  bmp tif"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ImageType, "bmp"); }},
        {"itype_blank_gives_jpg", {"-itype", "png", "-itype", " "}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ImageType, "jpg"); }},
        {"impr_keeps_an_earlier_outdir", {"-outdir", "out", "-impr", "-indir", "in", "-ni", "2"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // -impr does not replace an -outdir given before it; impr_without_outdir shows that
             // only when none is given does the output directory default to "./Impressions".
             EXPECT_TRUE(s.impressionsOnly);
             EXPECT_EQ(s.OutDir, "out");
             EXPECT_EQ(s.InputDir, "in");
             EXPECT_EQ(s.ImprPerFinger, 2);
         }},
        {"outdir_after_impr", {"-impr", "-outdir", "out", "-indir", "in", "-ni", "0"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.OutDir, "out"); }},
        {"impr_without_outdir", {"-impr", "-indir", "in", "-ni", "1"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.OutDir, "./Impressions"); }},
        {"value_may_start_with_dash", {"-outdir", "-num"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.OutDir, "-num"); }},
        // -minutiae takes xyt or iso when one follows; anything else is the next
        // option, and the last -minutiae decides.
        {"minutiae_alone_is_xyt", {"-minutiae", "-masks", "-manifest"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // "-masks" after -minutiae is not a format word, so it is parsed as the next option
             // and -minutiae falls back to xyt.
             EXPECT_TRUE(s.SaveMinutiae);
             EXPECT_FALSE(s.SaveMinutiaeIso);
             EXPECT_TRUE(s.SaveMasks);
             EXPECT_TRUE(s.SaveManifest);
         }},
        {"dense_labels", {"-fields", "-clean"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             EXPECT_TRUE(s.SaveFields);
             EXPECT_TRUE(s.SaveClean);
             EXPECT_FALSE(s.SaveMasks || s.SaveManifest);
         }},
        {"minutiae_iso", {"-minutiae", "iso", "-num", "2"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // "iso" is taken as the format and consumed, so -num after it is still read as an
             // option.
             EXPECT_TRUE(s.SaveMinutiae);
             EXPECT_TRUE(s.SaveMinutiaeIso);
             EXPECT_FALSE(s.SaveMasks || s.SaveManifest);
             EXPECT_EQ(s.NumFingerprints, 2);
         }},
        {"minutiae_xyt_after_iso", {"-minutiae", "iso", "-minutiae", "xyt"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // The last -minutiae decides the format, clearing the ISO flag set by the first one.
             EXPECT_TRUE(s.SaveMinutiae);
             EXPECT_FALSE(s.SaveMinutiaeIso);
         }},
        {"minutiae_at_the_end", {"-num", "2", "-minutiae"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_TRUE(s.SaveMinutiae); }},
        {"minutiae_unknown_format_is_a_stray_value", {"-minutiae", "ansi2004"}, false, 2, "Unexpected argument: ansi2004\n" + usage, nullptr},
        {"minutiae_ansi_records", {"-num", "2", "-minutiae", "ansi"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // ANSI records keep SaveMinutiae on and are marked by their own switch; neither ISO
             // flag is set.
             EXPECT_TRUE(s.SaveMinutiae);
             EXPECT_FALSE(s.SaveMinutiaeIso);
             EXPECT_TRUE(s.switches.at("SaveMinutiaeAnsi"));
             EXPECT_FALSE(s.switches.at("SaveMinutiaeIso2011"));
         }},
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
        {"impr_without_ni", {"-impr", "-indir", "in"}, false, 2, "Error: -impr needs -ni <number>\n", nullptr},
        {"cdist_word_with_a_class_letter", {"-cdist", "apple"}, false, 2, cdistError, nullptr},
        {"itype_not_writable", {"-itype", "xyz"}, false, 2, itypeError, nullptr},
        {"itype_known_but_not_for_gray_pictures", {"-itype", "exr"}, false, 2, itypeError, nullptr},
        {"last_number_beyond_int", {"-start", "2147483647", "-num", "2"}, false, 2,
         "Error: the last fingerprint number (StartFinger + NumFingerprints - 1) must not exceed 2147483647\n",
         nullptr},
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
        {"pack_not_for_impressions_only", {"-impr", "-indir", "in", "-ni", "1", "-pack", "tar"}, false, 2,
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
        // Each option into its field, and the words an option takes: class names,
        // seed modes and pack formats in any letter case; the minutiae format, a word
        // that may follow a switch, exactly.
        {"start_marks_a_slice", {"-start", "5"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // Any -start marks the run as a slice, even without -num.
             EXPECT_EQ(s.StartFinger, 5);
             EXPECT_TRUE(s.sliceJob);
         }},
        {"counts_and_threads", {"-npd", "9", "-ni", "4", "-numT", "3", "-trans", " 8", "-rot", "+7"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // No -start here, so sliceJob stays false; " 8" and "+7" show blanks and a plus sign
             // accepted by -trans and -rot as well.
             EXPECT_EQ(s.FingerPerDir, 9);
             EXPECT_EQ(s.ImprPerFinger, 4);
             EXPECT_EQ(s.NumThreads, 3);
             EXPECT_EQ(s.Translation, 8);
             EXPECT_EQ(s.Rotation, 7);
             EXPECT_FALSE(s.sliceJob);
         }},
        {"class_words", {"-cdist", "D"}, true, 0, "", [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 5); }},
        {"class_word_double", {"-cdist", "Double"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 5); }},
        {"class_tented", {"-cdist", "tented"}, true, 0, "", [](const RunSettingsBlock& s) { EXPECT_EQ(s.ClassDistr, 2); }},
        {"class_code_is_no_class_word", {"-cdist", "3"}, false, 2, cdistError, nullptr},
        {"seed_mode_index", {"-seedmode", "index"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.SeedMode, SeedStreams::Index); }},
        {"seed_mode_worker_after_index", {"-seedmode", "index", "-seedmode", "worker"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.SeedMode, SeedStreams::Worker); }},
        {"seed_mode_letter_case", {"-seedmode", "Index"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.SeedMode, SeedStreams::Index); }},
        {"seed_mode_unknown", {"-seedmode", "indexed"}, false, 2, "Error: -seedmode takes worker or index\n", nullptr},
        {"pack_none_after_tar", {"-pack", "tar", "-pack", "none"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.Pack, PackFormat::None); }},
        {"pack_letter_case", {"-pack", "TAR"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.Pack, PackFormat::Tar); }},
        // The sensor's intervals: one number is both bounds; two in either order.
        {"pressure_one_number", {"-pressure", "50", "-moisture", "20"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // Unlike -noise and -scratch, where one number fills only the low bound before
             // reordering, a single -pressure or -moisture number sets both bounds.
             EXPECT_EQ(s.Pressure.low, 50);
             EXPECT_EQ(s.Pressure.high, 50);
             EXPECT_EQ(s.Moisture.low, 20);
             EXPECT_EQ(s.Moisture.high, 20);
         }},
        {"minutiae_format_letter_case", {"-minutiae", "ISO"}, false, 2, "Unexpected argument: ISO\n" + usage, nullptr},
        {"pair_keeps_its_other_bound", {"-scratch", "2 5", "-scratch", "7"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // The earlier high bound of 5 stays, so 7 in low then forces a swap to 5 and 7.
             EXPECT_EQ(s.NumScratches.low, 5); // 7 into low, then the bounds exchanged
             EXPECT_EQ(s.NumScratches.high, 7);
         }},
        {"scratch_second_word_not_a_number", {"-scratch", "3 x"}, false, 2,
         "Error: -scratch takes one or two whole numbers from 0 to 100\n", nullptr},
        {"trans_letters_give_zero", {"-trans", "9", "-trans", "abc"}, true, 0, "",
         [](const RunSettingsBlock& s) { EXPECT_EQ(s.Translation, 0); }},
        {"trans_trailing_letters", {"-trans", "9x"}, false, 2, "Error: -trans takes a whole number from 0 to 400\n", nullptr},
        {"sensor_settings", {"-sensor", "Capacitive", "-pressure", "80 20", "-moisture", "50", "-frame", "192x200"},
         true, 0, "",
         [](const RunSettingsBlock& s) {
             // "Capacitive" matches in any letter case and is code 2, where optical in
             // sensor_defaults is 1; "192x200" is read as width then height.
             EXPECT_EQ(s.Sensor, 2);
             EXPECT_EQ(s.Pressure.low, 20); // reordered
             EXPECT_EQ(s.Pressure.high, 80);
             EXPECT_EQ(s.Moisture.low, 50); // one number: both bounds
             EXPECT_EQ(s.Moisture.high, 50);
             EXPECT_EQ(s.FrameWidth, 192);
             EXPECT_EQ(s.FrameHeight, 200);
         }},
        // A preset sets its row's sensor, ranges, rotation, translation and
        // placement where it stands: options after it override it, options before
        // it are overridden.
        {"preset_sets_its_row", {"-preset", "Typical"}, true, 0, "",
         [](const RunSettingsBlock& s) { expect_preset(s, 2); }},
        {"options_after_a_preset_override_it", {"-preset", "hard", "-rot", "3", "-moisture", "40 60", "-sensor", "capacitive"},
         true, 0, "",
         [](const RunSettingsBlock& s) {
             // These three follow -preset hard, so they win over its row; everything else the row
             // sets stays, as the next lines check.
             EXPECT_EQ(s.Rotation, 3);
             EXPECT_EQ(s.Moisture.low, 40);
             EXPECT_EQ(s.Moisture.high, 60);
             EXPECT_EQ(s.Sensor, 2);
             // Row 2 is hard, the third of the three presets.
             int count = 0;
             const CapturePreset& hard = capture_presets(count)[2];
             EXPECT_EQ(s.Translation, hard.translation);
             EXPECT_EQ(s.numbers.at("DistortionLow"), hard.distortion.low);
             EXPECT_EQ(s.numbers.at("Placement"), hard.placement);
         }},
        {"a_preset_overrides_options_before_it", {"-rot", "3", "-placement", "0", "-preset", "easy"}, true, 0, "",
         [](const RunSettingsBlock& s) { expect_preset(s, 1); }},
        {"skin_settings", {"-distortion", "70 10", "-placement", "100"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // "70 10" is reordered to 10 and 70; with no -preset the stored preset index is 0.
             EXPECT_EQ(s.numbers.at("DistortionLow"), 10);
             EXPECT_EQ(s.numbers.at("DistortionHigh"), 70);
             EXPECT_EQ(s.numbers.at("Placement"), 100);
             EXPECT_EQ(s.numbers.at("Preset"), 0);
         }},
        {"unknown_preset", {"-preset", "medium"}, false, 2,
         "Error: -preset takes none, easy, typical or hard\n", nullptr},
        {"sensor_defaults", {"-sensor", "optical", "-frame", "0x0"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // Naming a sensor leaves the pressure and moisture ranges at the defaults shown in
             // the usage text (5 95, 15 85); "0x0" asks for the sensor's own frame.
             EXPECT_EQ(s.Sensor, 1);
             EXPECT_EQ(s.Pressure.low, 5);
             EXPECT_EQ(s.Pressure.high, 95);
             EXPECT_EQ(s.Moisture.low, 15);
             EXPECT_EQ(s.Moisture.high, 85);
             EXPECT_EQ(s.FrameWidth, 0);
             EXPECT_EQ(s.FrameHeight, 0);
         }},
        {"indir_and_impr", {"-indir", "in", "-impr", "-ni", "1"}, true, 0, "",
         [](const RunSettingsBlock& s) {
             // inputDirGiven records that -indir appeared, which the -impr checks rely on; here
             // -indir comes before -impr, the reverse of impr_keeps_an_earlier_outdir.
             EXPECT_EQ(s.InputDir, "in");
             EXPECT_TRUE(s.inputDirGiven);
             EXPECT_TRUE(s.impressionsOnly);
         }},
        {"setup_only", {"-setup", "-outdir", "o"}, true, 0, "", [](const RunSettingsBlock& s) { EXPECT_EQ(s.OutDir, "o"); }},
        // The help pass skips the values of options: "-h" as a value is no help.
        {"help_as_a_path", {"-outdir", "-h"}, true, 0, "", [](const RunSettingsBlock& s) { EXPECT_EQ(s.OutDir, "-h"); }},
        {"help_as_a_class", {"-cdist", "-h"}, false, 2, cdistError, nullptr},
        {"help_after_minutiae_format", {"-minutiae", "iso", "-h"}, false, 0, usage, nullptr},
        {"help_after_an_unknown_option", {"-x", "-h"}, false, 2, "Unknown option: -x\n" + usage, nullptr},
        {"resume_not_first", {"-num", "2", "-resume", "dir"}, false, 2,
         "Error: -resume takes its settings from the job's directory; give it first: -resume <path> [-data <dir>] "
         "[-numT <number>]\n",
         nullptr},
        {"resume_alone_needs_its_path", {"-resume"}, false, 2,
         "Error: -resume takes its settings from the job's directory; give it alone or with -data and -numT: -resume "
         "<path> [-data <dir>] [-numT <number>]\n",
         nullptr},
    };
}

// Fixture for the table: each parameter gets a fresh RunSettings through SetUp.
class ParserTable : public ::testing::TestWithParam<ParserCase> {
protected:
    void SetUp() override { reset_settings(); }
};

// For each row, runs the parse and compares all three parts of the outcome before any settings
// check.
TEST_P(ParserTable, AppliesOptionsOrRejects)
{
    const ParserCase& c = GetParam();
    const CommandLineOutcome outcome = run_parser(c.args);
    EXPECT_EQ(outcome.proceed, c.proceed);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.text, c.text);
    // The check runs only when the parse actually proceeded; if a row expected to proceed is
    // rejected, the mismatch is already reported above and the settings are not inspected.
    if (c.check && outcome.proceed)
        c.check(RunSettings);
}

// The generator turns each row's name into the test's name, e.g.
// CommandLine/ParserTable.AppliesOptionsOrRejects/help_as_a_path.
INSTANTIATE_TEST_SUITE_P(CommandLine, ParserTable, ::testing::ValuesIn(parser_cases()),
                         [](const ::testing::TestParamInfo<ParserCase>& info) { return std::string(info.param.name); });

// Values that are not whole numbers in their setting's range: one line naming the
// option and what it takes, status 2, whatever the job would have done with them.
TEST(CommandLine, ValuesOutsideTheirRangesAreRejected)
{
    // The expected lines without "Error: " and the newline, which the loop adds; each states the
    // range the option accepts.
    const std::string num = "-num takes a whole number from 0 to 2147483647";
    const std::string npd = "-npd takes a whole number from 1 to 2147483647";
    const std::string numT = "-numT takes a whole number from 1 to 1024";
    const std::string seed = "-seed takes a whole number from 0 to 2147483647";
    const std::string rot = "-rot takes a whole number from 0 to 180";
    const std::string noise = "-noise takes one or two whole numbers from 0 to 20";
    const std::string sensor = "-sensor takes none, optical or capacitive";
    const std::string frame =
        "-frame takes WxH: 0x0 (the sensor's own frame) or a width and a height from 32 to 1000";
    // Every case has at least two arguments, since args[1] labels the failures below.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"-num", "abc"}, num},
        {{"-num", "-5"}, num},
        {{"-num", "12abc"}, num},
        {{"-num", "1.5"}, num},
        {{"-num", ""}, num},
        {{"-num", "2147483648"}, num},
        {{"-ni", "-1"}, "-ni takes a whole number from 0 to 100"},
        {{"-ni", "101"}, "-ni takes a whole number from 0 to 100"},
        {{"-npd", "0"}, npd},
        {{"-npd", "many"}, npd},
        {{"-impr", "-indir", "in", "-ni", "1", "-npd", "0"}, npd}, // unused by the job, still checked
        {{"-numT", "0"}, numT},
        {{"-numT", "100000"}, numT},
        {{"-impr", "-indir", "in", "-numT", "-2"}, numT},
        {{"-seed", "abc"}, seed},
        {{"-seed", "12abc"}, seed},
        {{"-seed", "-1"}, seed},
        {{"-seed", "2147483648"}, seed}, // would make the masters of seed 0
        {{"-seed", "99999999999999999999"}, seed},
        {{"-start", "x"}, "-start takes a whole number from -2147483648 to 2147483647"},
        {{"-rot", "12abc"}, rot},
        {{"-rot", "181"}, rot},
        {{"-rot", "-5"}, rot},
        {{"-trans", "401"}, "-trans takes a whole number from 0 to 400"},
        {{"-noise", "0 2000000000"}, noise},
        {{"-noise", "0 21"}, noise},
        {{"-noise", "-1 3"}, noise},
        {{"-noise", "x 3"}, noise},
        {{"-noise", "2 abc"}, noise},
        {{"-noise", "1 2 3"}, noise},
        {{"-noise", " "}, noise},
        {{"-scratch", "0 10000000"}, "-scratch takes one or two whole numbers from 0 to 100"},
        {{"-sensor", "ultrasonic"}, sensor},
        {{"-sensor", ""}, sensor},
        {{"-pressure", "0 101"}, "-pressure takes one or two whole numbers from 0 to 100"},
        {{"-pressure", "-1"}, "-pressure takes one or two whole numbers from 0 to 100"},
        {{"-moisture", "20 x"}, "-moisture takes one or two whole numbers from 0 to 100"},
        {{"-frame", "192"}, frame},
        {{"-frame", "192x"}, frame},
        {{"-frame", "x192"}, frame},
        {{"-frame", "192x192x1"}, frame},
        {{"-frame", "31x192"}, frame},
        {{"-frame", "0x192"}, frame},
        {{"-frame", "1001x400"}, frame},
        {{"-frame", "-192x192"}, frame},
    };
    for (const auto& c : cases) {
        reset_settings();
        const CommandLineOutcome outcome = run_parser(c.args);
        // args[1] is usually the rejected value (for the -impr cases it is "-indir"), enough to
        // tell the failing case apart.
        EXPECT_FALSE(outcome.proceed) << c.args[1];
        EXPECT_EQ(outcome.exitStatus, 2) << c.args[1];
        EXPECT_EQ(outcome.text, "Error: " + c.line + "\n") << c.args[1];
    }
}

// Every option that takes a value rejects the command line with the usage text
// when it stands last without one.
TEST(CommandLine, EveryValueOptionNeedsItsValue)
{
    // Every option listed takes a value. Standing last after -meta, each one lacks that value.
    for (const char* option : {"-cdist", "-num", "-npd", "-ni", "-outdir", "-numT", "-indir", "-seed", "-scratch",
                               "-noise", "-rot", "-trans", "-itype", "-start", "-seedmode", "-data", "-pack", "-cfg",
                               "-resume", "-verify", "-sensor", "-pressure", "-moisture", "-frame"}) {
        reset_settings();
        // -meta first shows that a valid switch before the incomplete option does not change the
        // result.
        const CommandLineOutcome outcome = run_parser({"-meta", option});
        EXPECT_FALSE(outcome.proceed) << option;
        EXPECT_EQ(outcome.exitStatus, 2) << option;
        // A missing value prints the usage text alone, with no error line before it.
        EXPECT_EQ(outcome.text, expectedUsage) << option;
    }
}

TEST(CommandLine, SetupAndVerifyChooseTheirAction)
{
    reset_settings();
    // Without -setup or -verify the action is a normal job. The second call reuses the settings
    // left by the first, since nothing is reset between them.
    EXPECT_EQ(run_parser({"-num", "3"}).action, CommandLineOutcome::Action::Job);
    EXPECT_EQ(run_parser({"-num", "3", "-setup"}).action, CommandLineOutcome::Action::Setup);

    // The directory and everything written into it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string tree = dir.path().toStdString();
    // The directory exists but holds no Velkor.conf yet, so -verify is rejected and names the file
    // it looked for.
    const CommandLineOutcome missing = run_parser({"-verify", tree});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.text, "Error: -verify: " + tree + "/Velkor.conf cannot be read or holds no fingerprint job\n");

    // A minimal job configuration; its OutDir names another place, to show which directory -verify
    // ends up checking.
    QFile file(dir.filePath("Velkor.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Velkor><FingerprintGen><NumFingerprints value=\"12\"/><OutDir value=\"elsewhere\"/>"
               "<Pack value=\"tar\"/></FingerprintGen></Velkor>");
    file.close();
    reset_settings();
    // -deep is the only option accepted after the path, and it sets deepVerify on the outcome.
    const CommandLineOutcome deep = run_parser({"-verify", tree, "-deep"});
    EXPECT_TRUE(deep.proceed);
    EXPECT_EQ(deep.action, CommandLineOutcome::Action::Verify);
    EXPECT_TRUE(deep.deepVerify);
    EXPECT_EQ(RunSettings.NumFingerprints, 12);
    EXPECT_EQ(RunSettings.Pack, PackFormat::Tar);
    // The file's "elsewhere" is replaced by the path given to -verify.
    EXPECT_EQ(RunSettings.OutDir, tree); // the tree checked is the one named
}

TEST(CommandLine, UsageTextIsExact)
{
    // Byte-for-byte comparison, so even the trailing blank after "Number of scratches" and the two
    // empty lines before the class list must match.
    EXPECT_EQ(usage_text(), expectedUsage);
}

// The parser walks the settings table: every option there is in the usage text,
// and a pair option's two rows stand together.
TEST(CommandLine, SettingsTableOptionsAreWellFormed)
{
    // Each schema row maps an element and attribute of the configuration file and, through option
    // and optionValue, to a command-line option.
    const std::vector<SettingAttribute>& rows = settings_schema();
    for (size_t r = 0; r < rows.size(); ++r) {
        const SettingAttribute& row = rows[r];
        SCOPED_TRACE(std::string(row.element) + " " + row.attribute);
        // A row has an option name exactly when it has a kind of option value; mixing the two is a
        // malformed row.
        EXPECT_EQ(row.option == nullptr, row.optionValue == OptionValue::None);
        if (!row.option)
            continue;
        // Each option must begin a usage line after three spaces and be followed by a space, e.g.
        // "\n   -noise ".
        EXPECT_NE(usage_text().find("\n   " + std::string(row.option) + " "), std::string::npos);
        // A pair option such as -noise is stored as two adjacent rows, low then high, under the
        // same option name.
        if (row.optionValue == OptionValue::PairLow) {
            ASSERT_LT(r + 1, rows.size());
            EXPECT_EQ(rows[r + 1].optionValue, OptionValue::PairHigh);
            EXPECT_STREQ(rows[r + 1].option, row.option);
        }
        // -frame is stored the same way: its width row is followed directly by its height row.
        if (row.optionValue == OptionValue::SizeWidth) {
            ASSERT_LT(r + 1, rows.size());
            EXPECT_EQ(rows[r + 1].optionValue, OptionValue::SizeHeight);
            EXPECT_STREQ(rows[r + 1].option, row.option);
        }
        // Options that take no value, or only an optional word such as -minutiae, must be flag
        // settings.
        if (row.optionValue == OptionValue::Switch || row.optionValue == OptionValue::OptionalWord) {
            EXPECT_EQ(row.kind, SettingKind::Flag);
        }
    }
}

TEST(CommandLine, EveryListedImageTypeIsWritable)
{
    // Every extension in imageTypeList must pass the -itype check and be stored exactly as given.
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
    // A marker value: with no arguments the parse must not touch the settings at all, not even to
    // reseed from the clock as SeedDefaultsToTheClock shows happens otherwise.
    RunSettings.seedValue = 77;
    char program[] = "velkor";
    char* argv[] = {program};
    // argc 1 means only the program name.
    const CommandLineOutcome outcome = apply_command_line(1, argv);
    EXPECT_TRUE(outcome.proceed);
    EXPECT_EQ(RunSettings.seedValue, 77u);
}

TEST(CommandLine, SeedDefaultsToTheClock)
{
    reset_settings();
    // Taken before the parse, so a clock-based seed must be at least this value.
    const uint32_t before = uint32_t(time(nullptr));
    run_parser({"-num", "2"});
    EXPECT_GE(RunSettings.seedValue, before);
    // Up to two seconds may pass during the parse; customSeed stays false because no -seed was
    // given.
    EXPECT_LE(RunSettings.seedValue, before + 2);
    EXPECT_FALSE(RunSettings.customSeed);
}

// -cfg is read before the other options, wherever it stands, so every option
// overrides the file.
class ConfigOnCommandLine : public ::testing::Test {
protected:
    // Writes a configuration that sets four fields to values differing from the defaults, so each
    // test can tell whether the file or an option won.
    void SetUp() override
    {
        reset_settings();
        ASSERT_TRUE(dir.isValid());
        // The path is kept as a std::string so each test can pass it straight to run_parser.
        path = dir.filePath("settings.xml").toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // ImageType is stored as a number (3 reads back as "png"), and the seed value is given
        // while customSeed is 0.
        file.write("<Velkor>\n <FingerprintGen>\n  <NumFingerprints value=\"12\"/>\n"
                   "  <ImageType value=\"3\"/>\n  <Rotation value=\"30\"/>\n"
                   "  <customSeed value=\"0\" seedValue=\"2000000000\"/>\n </FingerprintGen>\n</Velkor>\n");
    }
    // Owns the directory for the fixture's lifetime, so the settings file still exists when each
    // test body runs.
    QTemporaryDir dir;
    std::string path;
};

TEST_F(ConfigOnCommandLine, OptionsOverrideTheFile)
{
    // The file sets 12 fingerprints; -num 7 on the command line wins.
    const CommandLineOutcome outcome = run_parser({"-cfg", path, "-num", "7"});
    EXPECT_TRUE(outcome.proceed);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(RunSettings.NumFingerprints, 7);
    // Fields no option names keep the file's values.
    EXPECT_EQ(RunSettings.ImageType, "png");
    EXPECT_EQ(RunSettings.Rotation, 30);
    // The file's seed value is taken even with customSeed 0, and the custom flag stays off.
    EXPECT_EQ(RunSettings.seedValue, 2000000000u);
    EXPECT_FALSE(RunSettings.customSeed);
}

TEST_F(ConfigOnCommandLine, FileIsReadFirstEvenAfterOtherOptions)
{
    // -cfg is read before the other options, so its Rotation of 30 is then overwritten by "-rot
    // abc", which gives 0.
    run_parser({"-num", "7", "-rot", "abc", "-cfg", path});
    EXPECT_EQ(RunSettings.NumFingerprints, 7);
    EXPECT_EQ(RunSettings.Rotation, 0); // -rot abc after the file's 30
    EXPECT_EQ(RunSettings.ImageType, "png");
}

TEST_F(ConfigOnCommandLine, CfgStandingAsAnotherOptionsValueIsStillTheFile)
{
    // -outdir takes "-cfg" as its value, but the configuration pass reads the file.
    const CommandLineOutcome outcome = run_parser({"-outdir", "-cfg", path});
    // The configuration pass found "-cfg" and read the path after it, even though the option pass
    // gave "-cfg" to -outdir.
    EXPECT_EQ(RunSettings.NumFingerprints, 12);
    // To the option pass the path is then a stray argument, so the run stops with status 2.
    EXPECT_FALSE(outcome.proceed); // the path is then a stray argument
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.text, "Unexpected argument: " + path + "\n" + expectedUsage);
}

// -h is answered before the file is read, so a file that would block or could not
// be used never stands in its way.
TEST_F(ConfigOnCommandLine, HelpIsAnsweredBeforeTheFileIsRead)
{
    // A readable file, an endless device and a missing path must all give the same help answer.
    for (const std::string& file : {path, std::string("/dev/zero"), dir.filePath("missing.xml").toStdString()}) {
        reset_settings();
        const CommandLineOutcome outcome = run_parser({"-cfg", file, "-h"});
        EXPECT_FALSE(outcome.proceed);
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.text, expectedUsage);
        // 1 is the default from set_defaults; the file's 12 would show here had it been read.
        EXPECT_EQ(RunSettings.NumFingerprints, 1) << file; // the file was not read
    }
}

TEST_F(ConfigOnCommandLine, FileWithoutFingerprintSectionRunsWithTheOptions)
{
    // Truncate replaces the file written by SetUp with one that has only an ImpressionGen section.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Velkor><ImpressionGen><NumThreads value=\"4\"/></ImpressionGen></Velkor>");
    file.close();
    const CommandLineOutcome outcome = run_parser({"-cfg", path, "-num", "4"});
    EXPECT_TRUE(outcome.proceed);
    EXPECT_EQ(outcome.text, "Wrong Configuration File!\n" + path +
                                " holds no FingerprintGen section; the job runs with the defaults and the options\n");
    EXPECT_EQ(RunSettings.NumFingerprints, 4);
    // The ImpressionGen thread count is not applied to a fingerprint job, which keeps the default
    // 1; the warning does not stop the run.
    EXPECT_EQ(RunSettings.NumThreads, 1);
}

// A file that cannot be used stops the run before anything is made: the specified
// first line, then the file and the reason.
TEST_F(ConfigOnCommandLine, UnusableFilesStopTheRun)
{
    // A FIFO with no writer would block any reader, so the check must reject it without opening
    // it.
    const QString fifo = dir.filePath("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QByteArray deep;
    // 40000 nested elements, far past the 32-level limit in the expected reason.
    for (int i = 0; i < 40000; ++i)
        deep += "<a>";
    QByteArray flat = "<Velkor><FingerprintGen>";
    // 10001 empty elements inside the section are more than the 10000-element limit.
    for (int i = 0; i < 10001; ++i)
        flat += "<x/>";
    flat += "</FingerprintGen></Velkor>";
    const QByteArray section = "<Velkor><FingerprintGen>";
    // Each case writes its text to its own file and expects one fixed reason after the path.
    const struct {
        const char* name;
        // Built with an explicit length of 16, so the embedded zero bytes in the "binary" case are
        // kept rather than ending the text.
        QByteArray text; // written to the file unless the name is a path of its own
        std::string reason;
    } cases[] = {
        {"missing", {}, "No such file or directory"},
        {"empty", "", "empty"},
        {"blank", " \n\t\n", "empty"},
        {"truncated", "<Velkor>\n <FingerprintGen>\n  <NumFingerprints value=\"3\"/>\n", "not well-formed XML (line 4)"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not well-formed XML (line 1)"},
        {"too deep", deep, "elements nested deeper than 32 levels"},
        {"too many elements", flat, "more than 10000 elements"},
        {"too large", QByteArray(1048577, ' '), "larger than 1048576 bytes"},
        {"class 7", section + "<ClassDistr value=\"7\"/></FingerprintGen></Velkor>", "ClassDistr takes a whole number from 0 to 6"},
        {"class -1", section + "<ClassDistr value=\"-1\"/></FingerprintGen></Velkor>", "ClassDistr takes a whole number from 0 to 6"},
        {"class huge", section + "<ClassDistr value=\"1000000\"/></FingerprintGen></Velkor>", "ClassDistr takes a whole number from 0 to 6"},
        {"threads 0", section + "<NumThreads value=\"0\"/></FingerprintGen></Velkor>", "NumThreads takes a whole number from 1 to 1024"},
        {"count text", section + "<NumFingerprints value=\"abc\"/></FingerprintGen></Velkor>", "NumFingerprints takes a whole number from 0 to 2147483647"},
        {"count junk", section + "<NumFingerprints value=\" +12abc\"/></FingerprintGen></Velkor>", "NumFingerprints takes a whole number from 0 to 2147483647"},
        {"image type 9", section + "<ImageType value=\"9\"/></FingerprintGen></Velkor>", "ImageType takes a whole number from -1 to 5"},
        {"seed top bit", section + "<customSeed value=\"1\" seedValue=\"2147483648\"/></FingerprintGen></Velkor>", "customSeed seedValue takes a whole number from 0 to 2147483647"},
        {"flag word", section + "<SaveMetaInfo value=\"yes\"/></FingerprintGen></Velkor>", "SaveMetaInfo takes a whole number from -2147483648 to 2147483647"},
        {"noise high", section + "<NoiseLevel low=\"0\" high=\"2000000000\"/></FingerprintGen></Velkor>", "NoiseLevel high takes a whole number from 0 to 20"},
        {"seed mode", section + "<SeedMode value=\"random\"/></FingerprintGen></Velkor>", "SeedMode takes worker or index"},
        {"pack", section + "<Pack value=\"zip\"/></FingerprintGen></Velkor>", "Pack takes none or tar"},
    };
    // SCOPED_TRACE tags each failure with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_settings();
        // The case names contain spaces, so these paths contain spaces as well.
        const std::string file = dir.filePath(QString("case %1.conf").arg(c.name)).toStdString();
        // The "missing" case writes nothing, leaving a path with no file behind it.
        if (std::string(c.name) != "missing") {
            QFile out(QString::fromStdString(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.text);
        }
        const CommandLineOutcome outcome = run_parser({"-cfg", file, "-num", "2"});
        EXPECT_FALSE(outcome.proceed);
        EXPECT_EQ(outcome.exitStatus, 2);
        // "Wrong Configuration File!" comes first, then "Error: ", the path and the reason.
        EXPECT_EQ(outcome.text, "Wrong Configuration File!\nError: " + file + ": " + c.reason + "\n");
    }
    // Paths that are no regular files are never read (a FIFO without a writer, an
    // endless device, a directory).
    for (const auto& [file, reason] : {std::pair<std::string, std::string>{fifo.toStdString(), "not a regular file"},
                                       {"/dev/zero", "not a regular file"},
                                       {dir.path().toStdString(), "a directory, not a file"}}) {
        reset_settings();
        // No -num here: only the status and text are checked.
        const CommandLineOutcome outcome = run_parser({"-cfg", file});
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.text, "Wrong Configuration File!\nError: " + file + ": " + reason + "\n");
    }
}

TEST_F(ConfigOnCommandLine, ImprExcludesCfgInEitherOrder)
{
    // The two orders show -cfg is checked against -impr wherever it stands; neither list gives
    // -ni, yet this error is the one reported.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-cfg", path, "-impr", "-indir", "in"},
          std::vector<std::string>{"-impr", "-indir", "in", "-cfg", path}}) {
        reset_settings();
        const CommandLineOutcome outcome = run_parser(args);
        EXPECT_FALSE(outcome.proceed);
        EXPECT_EQ(outcome.exitStatus, 2);
        // Both orders give the same message and status 2.
        EXPECT_EQ(outcome.text, "Error: -impr cannot be used with -cfg\n");
    }
}

} // namespace
