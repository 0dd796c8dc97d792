// The library's interface (include/velkor/velkor.h): fingerprints made in memory
// equal the program's files pixel for pixel, synthesizers with different settings
// live side by side in one process, settings are checked with the command line's
// messages, and a named data directory must hold the data.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <cmath>
#include <cstring>
#include <sstream>

#include "program_runner.h"
#include "velkor/velkor.h"

namespace {

// Loads the data once, on first call, from the build directory named at compile time; every test
// shares this one Resources, so a load failure shows in whichever test first calls data().
const velkor::Resources& data()
{
    static const velkor::Resources resources = velkor::load_resources(VELKOR_BINARY_DIR);
    return resources;
}

// Settings matching the flags the tests pass to the program: two impressions, noise "1 1",
// scratches "1 3", rotation 10, translation 5, with minutiae and masks. Tests copy and adjust the
// result before comparing.
velkor::Settings labelled(uint32_t seed)
{
    velkor::Settings s;
    s.seed = seed;
    s.impressions = 2;
    s.noise = {1, 1};
    s.scratches = {1, 3};
    s.rotation = 10;
    s.translation = 5;
    s.minutiae = s.masks = true;
    return s;
}

// The file must be 8-bit single-channel and exactly the image's size. An empty Mat, which is what
// imread gives for a missing file, returns false, so a missing file fails the test instead of
// crashing it.
bool same_pixels(const velkor::Image& image, const cv::Mat& file)
{
    if (file.empty() || file.type() != CV_8UC1 || file.rows != image.rows || file.cols != image.cols)
        return false;
    // Compares row by row because a cv::Mat row may be padded past its width, while image.pixels
    // holds rows*cols bytes packed row after row.
    for (int r = 0; r < image.rows; ++r)
        if (std::memcmp(file.ptr<uint8_t>(r), image.pixels.data() + size_t(r) * image.cols, size_t(image.cols)) != 0)
            return false;
    return true;
}

// Equal only when both dimensions and every pixel value match.
bool same(const velkor::Image& a, const velkor::Image& b) { return a.rows == b.rows && a.cols == b.cols && a.pixels == b.pixels; }

// The minutiae as the .xyt file writes them (x, height - y, degrees, quality).
std::string xyt(const std::vector<velkor::Minutia>& minutiae, int height)
{
    // Rebuilds the text the program writes for each minutia, so the library's minutiae can be
    // compared with a .xyt file as whole text.
    std::ostringstream text;
    for (const velkor::Minutia& m : minutiae) {
        // Converts radians to whole degrees, using 180/π and rounding to the nearest degree.
        const int d = int(std::lround(m.direction * 57.29577951308232));
        // Folds negative angles into 0..359, then turns them by 180 degrees. For d = -90: -90 %
        // 360 is -90, plus 360 gives 270, plus 180 gives 450, and 450 % 360 is 90. For d = 0 the
        // result is 180.
        const int theta = ((d % 360 + 360) % 360 + 180) % 360;
        // x is truncated to an int and y is flipped against the image height. With height 400 and
        // y = 100, the file gets 300.
        text << int(m.x) << ' ' << height - int(m.y) << ' ' << theta << ' ' << m.quality << '\n';
    }
    return text.str();
}

} // namespace

// Fingerprints 4 and 5 of seed 7 with two impressions, against the files the
// program writes for the same settings in index mode: masters, impressions and
// masks pixel for pixel, minutiae line for line.
TEST(Library, EqualsTheProgramsFiles)
{
    // The temporary directory and the program's output are removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("job");
    // With -start 4 and -num 2 the program makes fingerprints 4 and 5. Every other flag mirrors
    // labelled(7), so both sides use the same settings.
    const RunResult run = run_program({"-seedmode", "index", "-seed", "7", "-start", "4", "-num", "2", "-ni", "2",
                                       "-noise", "1 1", "-scratch", "1 3", "-rot", "10", "-trans", "5", "-itype",
                                       "png", "-masks", "-minutiae", "-outdir", out});
    // On failure, the program's output is printed to show why it did not exit cleanly.
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    velkor::Synthesizer synthesis(labelled(7), data());
    for (int n : {4, 5}) {
        SCOPED_TRACE(n);
        const velkor::Fingerprint f = synthesis.make(n);
        // Both fingerprints' files lie under fp_1, named by their number.
        const std::string at = "/fp_1/" + std::to_string(n);
        EXPECT_TRUE(same_pixels(f.master, cv::imread((out + "/Fingerprints").toStdString() + at + ".png",
                                                     cv::IMREAD_UNCHANGED)));
        // The master's own row count is the height used to flip y.
        EXPECT_EQ(xyt(f.minutiae, f.master.rows),
                  file_bytes(out + "/Minutiae" + QString::fromStdString(at) + ".xyt").toStdString());
        // ASSERT stops this iteration before the indexing below if the count is wrong.
        ASSERT_EQ(f.impressions.size(), 2u);
        for (int k = 1; k <= 2; ++k) {
            const velkor::Impression& impression = f.impressions[size_t(k - 1)];
            // Output directories count impressions from 1, while the vector counts from 0.
            const std::string impressions = out.toStdString() + "/Impression_" + std::to_string(k);
            const std::string masks = out.toStdString() + "/Masks_" + std::to_string(k);
            EXPECT_TRUE(same_pixels(impression.image, cv::imread(impressions + at + ".png", cv::IMREAD_UNCHANGED)));
            EXPECT_TRUE(same_pixels(impression.mask, cv::imread(masks + at + ".png", cv::IMREAD_UNCHANGED)));
            EXPECT_EQ(xyt(impression.minutiae, impression.image.rows),
                      file_bytes(QString::fromStdString(impressions + at + ".xyt")).toStdString());
            // The impression's recorded noise level echoes settings.noise = {1, 1}.
            EXPECT_EQ(impression.parameters.noiseLevel.low, 1);
            // The geometry carries the master's loops as the labels did.
            ASSERT_FALSE(f.loops.empty());
            // carry maps a master loop into this impression's geometry. The comparison runs only
            // when carry returns a value and the impression lists loops.
            const auto carried = impression.carry(f.loops[0]);
            if (carried && !impression.loops.empty()) {
                EXPECT_DOUBLE_EQ(carried->position.x, impression.loops[0].x);
                EXPECT_DOUBLE_EQ(carried->position.y, impression.loops[0].y);
            }
        }
    }
}

// A capacitive sensor on a frame of its own: the library's impressions, masks and
// minutiae equal the program's files, and the capture tells the frame.
TEST(Library, SensorImpressionsEqualTheProgramsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("job");
    // One fingerprint, number 4, on a 200x240 capacitive frame, with pressure drawn between 30 and
    // 70.
    const RunResult run = run_program({"-seedmode", "index", "-seed", "7", "-start", "4", "-num", "1", "-ni", "2",
                                       "-noise", "1 1", "-scratch", "1 3", "-rot", "10", "-trans", "5", "-itype",
                                       "png", "-masks", "-minutiae", "-sensor", "capacitive", "-pressure", "30 70",
                                       "-frame", "200x240", "-outdir", out});
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    velkor::Settings settings = labelled(7);
    settings.sensor = "capacitive";
    settings.pressure = {70, 30}; // either order, as the command line
    settings.frame = {200, 240};
    const velkor::Fingerprint f = velkor::Synthesizer(settings, data()).make(4);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const velkor::Impression& impression = f.impressions[size_t(k - 1)];
        const std::string at = "/fp_1/4";
        const std::string impressions = out.toStdString() + "/Impression_" + std::to_string(k);
        const std::string masks = out.toStdString() + "/Masks_" + std::to_string(k);
        EXPECT_TRUE(same_pixels(impression.image, cv::imread(impressions + at + ".png", cv::IMREAD_UNCHANGED)));
        EXPECT_TRUE(same_pixels(impression.mask, cv::imread(masks + at + ".png", cv::IMREAD_UNCHANGED)));
        // The frame height, 240, is used to flip y, because a frame-sized image is what
        // same_pixels has just accepted.
        EXPECT_EQ(xyt(impression.minutiae, 240), file_bytes(QString::fromStdString(impressions + at + ".xyt")).toStdString());
        EXPECT_TRUE(impression.capture.captured);
        EXPECT_EQ(impression.capture.sensor, "capacitive");
        EXPECT_EQ(impression.capture.frame.width, 200);
        EXPECT_EQ(impression.capture.frame.height, 240);
        // Pressure is given in percent and recorded as a fraction, so 30..70 reads back as
        // 0.3..0.7.
        EXPECT_GE(impression.capture.pressure, 0.3);
        EXPECT_LE(impression.capture.pressure, 0.7);
        // The geometry carries the master's minutiae into the frame as the labels did;
        // those that show lie inside the contact region.
        int visible = 0;
        for (const velkor::Minutia& m : impression.minutiae) {
            // Every minutia, shown or not, keeps at least 8 pixels from the frame's left and right
            // edges: 8 <= x < 192.
            EXPECT_GE(m.x, 8);
            EXPECT_LT(m.x, 200 - 8);
            if (m.visible) {
                // mask.at takes the row, then the column, so y comes first. Each visible minutia
                // must sit on a full-valued mask pixel.
                EXPECT_EQ(impression.mask.at(int(m.y), int(m.x)), 255);
                ++visible;
            }
        }
        // Requiring more than ten visible minutiae keeps the mask check above from passing on an
        // empty set.
        EXPECT_GT(visible, 10);
        // Unlike the first test, carry must succeed here whenever both sides have loops.
        if (!f.loops.empty() && !impression.loops.empty()) {
            const auto carried = impression.carry(f.loops[0]);
            ASSERT_TRUE(carried);
            EXPECT_DOUBLE_EQ(carried->position.x, impression.loops[0].x);
            EXPECT_DOUBLE_EQ(carried->position.y, impression.loops[0].y);
        }
    }
}

// The library's writers are the program's: each record format, the .xyt text and
// the masks, byte for byte the files of the same job (a capacitive frame, so the
// records are of the frame's size), the records' view numbers included.
TEST(Library, WritersMakeTheProgramsLabelFiles)
{
    // Each format gets its own program run and temporary directory, and the whole comparison is
    // repeated for it.
    for (const std::string format : {"iso", "iso2011", "ansi"}) {
        SCOPED_TRACE(format);
        QTemporaryDir dir;
        const QString out = dir.filePath("job");
        // The format word follows -minutiae. No -noise or -scratch is given, so the settings below
        // clear both to 0 0 to match the run.
        const RunResult run = run_program({"-seedmode", "index", "-seed", "7", "-start", "4", "-num", "1", "-ni", "3",
                                           "-rot", "10", "-trans", "5", "-itype", "png", "-masks", "-minutiae",
                                           QString::fromStdString(format), "-sensor", "capacitive", "-frame", "200x240",
                                           "-outdir", out});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        velkor::Settings settings = labelled(7);
        settings.impressions = 3;
        settings.noise = settings.scratches = {0, 0};
        settings.sensor = "capacitive";
        settings.frame = {200, 240};
        const velkor::Fingerprint f = velkor::Synthesizer(settings, data()).make(4);
        // Maps each format word to the extension the program gives its record files.
        const std::string extension = format == "iso" ? "fmr" : format == "iso2011" ? "fmr2011" : "ansi378";
        // The master's record is written with width 275 and height 400, while each impression's
        // record uses the 200x240 frame.
        EXPECT_EQ(velkor::minutiae_file(f.minutiae, 275, 400, format),
                  file_bytes(out + QString("/Minutiae/fp_1/4.%1").arg(extension.c_str())).toStdString());
        for (int k = 1; k <= 3; ++k) {
            const velkor::Impression& impression = f.impressions[size_t(k - 1)];
            const QString at = out + QString("/Impression_%1/fp_1/4.").arg(k);
            // The last argument is the view number, counted from 0, while the directories count
            // from 1.
            EXPECT_EQ(velkor::minutiae_file(impression.minutiae, 200, 240, format, k - 1),
                      file_bytes(at + extension.c_str()).toStdString()) << k;
            // The file is named with the record extension, but it is compared with the .xyt file.
            // This shows that the format argument, not the name, decides what save_minutiae
            // writes.
            const std::string written = (dir.filePath("written.") + extension.c_str()).toStdString();
            velkor::save_minutiae(impression.minutiae, 200, 240, written, "xyt");
            EXPECT_EQ(file_bytes(QString::fromStdString(written)), file_bytes(at + "xyt")) << k;
            // Re-saving the mask as PNG must give the program's bytes, not just its pixels.
            const std::string mask = dir.filePath("mask.png").toStdString();
            velkor::save_image(impression.mask, mask);
            EXPECT_EQ(file_bytes(QString::fromStdString(mask)),
                      file_bytes(out + QString("/Masks_%1/fp_1/4.png").arg(k))) << k;
        }
    }
    // "fmr" is an extension, not one of the format words iso, iso2011 or ansi, and it is refused
    // with velkor::Error.
    EXPECT_THROW(velkor::minutiae_file({}, 275, 400, "fmr"), velkor::Error);
}

// Natural ridges: the library's master, its minutiae and an impression equal the
// program's files.
TEST(Library, NaturalMastersEqualTheProgramsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("job");
    // Number 3 alone, with one impression and natural ridges.
    const RunResult run = run_program({"-seedmode", "index", "-seed", "7", "-start", "3", "-num", "1", "-ni", "1",
                                       "-noise", "1 1", "-scratch", "1 3", "-rot", "10", "-trans", "5", "-itype",
                                       "png", "-masks", "-minutiae", "-ridges", "natural", "-outdir", out});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    velkor::Settings settings = labelled(7);
    settings.impressions = 1;
    // The "ridges" keyword stands for the -ridges option.
    settings.options["ridges"] = "natural";
    const velkor::Fingerprint f = velkor::Synthesizer(settings, data()).make(3);
    EXPECT_TRUE(same_pixels(f.master, cv::imread((out + "/Fingerprints/fp_1/3.png").toStdString(), cv::IMREAD_UNCHANGED)));
    EXPECT_EQ(xyt(f.minutiae, f.master.rows), file_bytes(out + "/Minutiae/fp_1/3.xyt").toStdString());
    ASSERT_EQ(f.impressions.size(), 1u);
    EXPECT_TRUE(same_pixels(f.impressions[0].image,
                            cv::imread((out + "/Impression_1/fp_1/3.png").toStdString(), cv::IMREAD_UNCHANGED)));
    // Switching to classic must change the master, which shows the keyword took effect and the
    // match above did not come from defaults.
    settings.options["ridges"] = "classic";
    EXPECT_NE(velkor::Synthesizer(settings, data()).make(3).master.pixels, f.master.pixels);
}

// Two synthesizers with different settings, called in turn, each give what a
// synthesizer of their own gives alone; a number gives the same fingerprint
// whatever was made before it.
TEST(Library, SynthesizersWithDifferentSettingsLiveSideBySide)
{
    // Built from a default Settings, with class 6, one impression, noise 4 4 and no minutiae, so
    // it differs from labelled(7) in most respects.
    velkor::Settings whorls;
    whorls.seed = 9;
    whorls.classes = 6;
    whorls.impressions = 1;
    whorls.noise = {4, 4};
    whorls.minutiae = false;
    // Both synthesizers share the one Resources from data().
    velkor::Synthesizer a(labelled(7), data()), b(whorls, data());
    std::vector<velkor::Fingerprint> interleaved;
    // Stores results as a1, b1, a2, b2, a3, b3, so a's result for n is at 2(n-1) and b's at
    // 2(n-1)+1. For n = 2, these are indices 2 and 3.
    for (int n : {1, 2, 3}) {
        interleaved.push_back(a.make(n));
        interleaved.push_back(b.make(n));
    }
    // The fresh synthesizers make the numbers in reverse order. Equal results then show that a
    // number's fingerprint does not depend on what was made before it.
    velkor::Synthesizer aloneA(labelled(7), data()), aloneB(whorls, data());
    for (int n : {3, 2, 1}) {
        SCOPED_TRACE(n);
        const velkor::Fingerprint fa = aloneA.make(n), fb = aloneB.make(n);
        const velkor::Fingerprint& ia = interleaved[size_t(2 * (n - 1))];
        const velkor::Fingerprint& ib = interleaved[size_t(2 * (n - 1) + 1)];
        EXPECT_TRUE(same(fa.master, ia.master));
        EXPECT_TRUE(same(fb.master, ib.master));
        // labelled(7) gives two impressions and whorls gives one, hence the indices 1 and 0.
        EXPECT_TRUE(same(fa.impressions[1].image, ia.impressions[1].image));
        EXPECT_TRUE(same(fb.impressions[0].image, ib.impressions[0].image));
        // Class 6 yields pattern 6, which is named "Whorl".
        EXPECT_EQ(ib.pattern, 6);
        EXPECT_EQ(ib.pattern_name(), "Whorl");
        EXPECT_TRUE(ib.minutiae.empty());
        EXPECT_FALSE(ia.minutiae.empty());
        EXPECT_FALSE(same(fa.master, fb.master));
    }
}

// Each case changes labelled(1) in one way and expects settings_problem's exact text. An empty
// text means the settings are accepted. Any other text must also make the Synthesizer constructor
// throw.
TEST(Library, SettingsAreCheckedWithTheCommandLinesWords)
{
    // A plain function pointer suffices because none of the lambdas capture anything.
    struct Case {
        void (*change)(velkor::Settings&);
        std::string problem;
    };
    // The "Optical" and "Natural" cases show that words are accepted whatever their case. A frame
    // must be 0x0 or have both sides within 32..1000, so {192, 0} is refused. A keyword is read as
    // its option reads it, which is why "3 21" gets the two-number message.
    const Case cases[] = {
        {[](velkor::Settings&) {}, ""},
        {[](velkor::Settings& s) { s.noise = {0, 21}; }, "-noise takes a whole number from 0 to 20"},
        {[](velkor::Settings& s) { s.scratches = {-1, 2}; }, "-scratch takes a whole number from 0 to 100"},
        {[](velkor::Settings& s) { s.seed = 2147483648u; }, "-seed takes a whole number from 0 to 2147483647"},
        {[](velkor::Settings& s) { s.classes = 7; }, "-cdist takes a whole number from 0 to 6"},
        {[](velkor::Settings& s) { s.rotation = 181; }, "-rot takes a whole number from 0 to 180"},
        {[](velkor::Settings& s) { s.translation = -1; }, "-trans takes a whole number from 0 to 400"},
        {[](velkor::Settings& s) { s.sensor = "thermal"; }, "-sensor takes none, optical or capacitive"},
        {[](velkor::Settings& s) { s.sensor = "Optical"; }, ""},
        {[](velkor::Settings& s) { s.pressure = {0, 101}; }, "-pressure takes a whole number from 0 to 100"},
        {[](velkor::Settings& s) { s.moisture = {-1, 50}; }, "-moisture takes a whole number from 0 to 100"},
        {[](velkor::Settings& s) { s.frame = {192, 0}; },
         "-frame takes WxH: 0x0 (the sensor's own frame) or a width and a height from 32 to 1000"},
        {[](velkor::Settings& s) { s.frame = {1001, 400}; },
         "-frame takes WxH: 0x0 (the sensor's own frame) or a width and a height from 32 to 1000"},
        // Settings by keyword, read as their options read them.
        {[](velkor::Settings& s) { s.options["noise"] = "3 21"; }, "-noise takes one or two whole numbers from 0 to 20"},
        {[](velkor::Settings& s) { s.options["sensor"] = "thermal"; }, "-sensor takes none, optical or capacitive"},
        {[](velkor::Settings& s) { s.options["ridges"] = "smooth"; }, "-ridges takes classic or natural"},
        {[](velkor::Settings& s) { s.options["ridges"] = "Natural"; }, ""},
        {[](velkor::Settings& s) { s.options["ripples"] = "1"; }, "there is no setting ripples"},
        {[](velkor::Settings& s) { s.labels = {"ridge map"}; }, "there is no label kind ridge map"},
    };
    for (const Case& c : cases) {
        velkor::Settings s = labelled(1);
        c.change(s);
        EXPECT_EQ(velkor::settings_problem(s), c.problem);
        // Accepted settings are not built into a synthesizer in this loop.
        if (!c.problem.empty()) {
            EXPECT_THROW(velkor::Synthesizer(s, data()), velkor::Error);
        }
    }
    velkor::Synthesizer synthesis(labelled(1), data());
    // Numbers start at 1. 2147483648 is one past the seed limit given in the messages, written as
    // a long long literal because it exceeds int.
    EXPECT_THROW(synthesis.make(0), velkor::Error);
    EXPECT_THROW(synthesis.make(2147483648LL), velkor::Error);
}

// A new Settings holds the program's defaults, every setting with a keyword is
// listed with its own, and a setting given by keyword makes what its field makes.
TEST(Library, SettingsStartAtTheProgramsDefaultsAndTakeKeywords)
{
    // The expected defaults include a 5..95 pressure range and a 15..85 moisture range.
    const velkor::Settings defaults;
    EXPECT_EQ(defaults.seed, 0u);
    EXPECT_EQ(defaults.impressions, 0);
    EXPECT_FALSE(defaults.minutiae || defaults.masks || defaults.fields || defaults.clean);
    EXPECT_EQ(defaults.sensor, "none");
    EXPECT_EQ(defaults.pressure.low, 5);
    EXPECT_EQ(defaults.pressure.high, 95);
    EXPECT_EQ(defaults.moisture.low, 15);
    EXPECT_EQ(defaults.moisture.high, 85);

    // Indexes the list by keyword. at() throws if a keyword is missing, which fails the test.
    std::map<std::string, velkor::SettingInfo> listed;
    for (const velkor::SettingInfo& info : velkor::setting_list())
        listed[info.keyword] = info;
    EXPECT_EQ(listed.at("noise").option, "-noise");
    EXPECT_EQ(listed.at("noise").kind, "pair");
    EXPECT_EQ(listed.at("pressure").defaultValue, "5 95");
    EXPECT_EQ(listed.at("frame").defaultValue, "0x0");
    EXPECT_EQ(listed.at("frame").kind, "size");
    EXPECT_EQ(listed.at("masks").kind, "switch");
    // The first word accepted for classes is "natural".
    EXPECT_EQ(listed.at("classes").words.front(), "natural");

    velkor::Settings fields = labelled(3), keywords = labelled(3);
    fields.noise = {2, 4};
    fields.sensor = "optical";
    // The noise keyword is given as "4 2", the reverse of the fields' {2, 4}, so equal impressions
    // also show that the pair's order does not matter.
    keywords.options = {{"noise", "4 2"}, {"sensor", "optical"}};
    const velkor::Fingerprint a = velkor::Synthesizer(fields, data()).make(2);
    const velkor::Fingerprint b = velkor::Synthesizer(keywords, data()).make(2);
    ASSERT_EQ(a.impressions.size(), b.impressions.size());
    for (size_t k = 0; k < a.impressions.size(); ++k)
        EXPECT_EQ(a.impressions[k].image.pixels, b.impressions[k].image.pixels);
}

// write() puts a fingerprint's files into a tree as the program's job writes them:
// the same names and bytes, its manifest part included.
TEST(Library, WritesTheProgramsFiles)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString program = temp.filePath("program"), library = temp.filePath("library");
    // Numbers 2 to 5, three per directory (-npd 3), each with an ISO record, masks, fields, a
    // manifest and meta files.
    const RunResult run = run_program({"-seedmode", "index", "-seed", "7", "-start", "2", "-num", "4", "-npd", "3",
                                       "-ni", "2", "-noise", "1 1", "-scratch", "1 3", "-rot", "10", "-trans", "5",
                                       "-minutiae", "iso", "-masks", "-fields", "-manifest", "-meta", "-itype", "png",
                                       "-outdir", program});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    velkor::Settings settings = labelled(7);
    settings.fields = true;
    // Each option keyword mirrors one of the flags above.
    settings.options = {{"image_type", "png"}, {"per_directory", "3"}, {"manifest", "1"}, {"meta", "1"}, {"minutiae", "iso"}};
    velkor::Synthesizer synthesis(settings, data());
    // Writes each number separately into the library's own tree.
    for (int n = 2; n <= 5; ++n)
        synthesis.write(n, library.toStdString());
    QStringList files = job_files(program);
    files.removeAll("manifest-2-5.jsonl"); // the job's (a slice's), of all its parts
    // A fingerprint: master, meta file, its minutiae (.xyt, .fmr) and fields; two
    // impressions with minutiae, mask and fields each; its manifest part.
    ASSERT_EQ(files.size(), 4 * (1 + 1 + 2 + 2 + 2 * 6 + 1)) << files.join(" ").toStdString();
    // Each relative name that job_files gives is read under both roots and compared byte for byte.
    for (const QString& file : files)
        EXPECT_EQ(file_bytes(library + "/" + file), file_bytes(program + "/" + file)) << file.toStdString();
    // An equal count shows the library wrote no file beyond the program's, including no job-wide
    // manifest.
    EXPECT_EQ(job_files(library).size(), files.size());
    // A tree under /proc cannot be created, so write must report it as velkor::Error.
    EXPECT_THROW(synthesis.write(2, "/proc/no such tree"), velkor::Error);
}

// Loading from an empty directory must fail with an error message that names that directory.
TEST(Library, ANamedDataDirectoryMustHoldTheData)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    try {
        velkor::load_resources(empty.path().toStdString());
        // Reached only if load_resources returns instead of throwing.
        FAIL() << "no error";
    } catch (const velkor::Error& e) {
        EXPECT_NE(std::string(e.what()).find(empty.path().toStdString()), std::string::npos) << e.what();
    }
    // The shared Resources records the directory it was loaded from.
    EXPECT_EQ(data().directory(), VELKOR_BINARY_DIR);
}

// Every failure comes as velkor::Error, in words: images whose size and pixels
// disagree (the image library would throw its own exception for a negative
// size), files that cannot be written, a Synthesizer that was moved from.
TEST(Library, FailuresAreErrorsInWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("a.png").toStdString();
    // Its pixel vector stays empty, so the message below reports 0 values.
    velkor::Image negative;
    negative.rows = -4;
    negative.cols = 4;
    velkor::Image short_of_pixels;
    short_of_pixels.rows = short_of_pixels.cols = 4;
    // 15 values for a 4 by 4 image that needs 16.
    short_of_pixels.pixels.assign(15, 0);
    velkor::Image fine;
    fine.rows = fine.cols = 4;
    fine.pixels.assign(16, 128);
    velkor::Settings settings;
    settings.seed = 3;
    velkor::Synthesizer first(settings, data());
    // first is left moved-from. The cases below check that its use is refused in words, and the
    // last line checks that second still works.
    velkor::Synthesizer second(std::move(first));
    // std::function holds the lambdas because they capture the images, path and synthesizers by
    // reference.
    const struct {
        const char* name;
        std::function<void()> call;
        std::string words;
    } cases[] = {
        {"a negative size", [&] { velkor::save_image(negative, path); },
         "Cannot write " + path + ": the image is 4 x -4 pixels with 0 values"},
        {"pixels short of the size", [&] { velkor::save_image(short_of_pixels, path); },
         "Cannot write " + path + ": the image is 4 x 4 pixels with 15 values"},
        {"a directory that is not there", [&] { velkor::save_image(fine, dir.filePath("no/a.png").toStdString()); },
         "Cannot write " + dir.filePath("no/a.png").toStdString() + ": No such file or directory"},
        {"make after a move", [&] { first.make(1); }, "this Synthesizer was moved from; use the one it was moved to"},
        {"settings after a move", [&] { first.settings(); },
         "this Synthesizer was moved from; use the one it was moved to"},
    };
    // The messages give width before height, as "4 x -4" shows for 4 columns and -4 rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const velkor::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.words);
        } catch (...) {
            ADD_FAILURE() << "not a velkor::Error";
        }
    }
    // The synthesizer moved to makes fingerprint 1 as normal.
    EXPECT_EQ(second.make(1).number, 1);
}
