// The files of a master as the job's writer writes what the generator made: the
// image (8-bit gray in every format, 0 and 255 only in the lossless ones) and the
// meta-info file, at their paths, and the failures the worker reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "fingerprint_writer.h"
#include "generator.h"
#include "meta_info.h"
#include "master_test_support.h"
#include "settings_schema.h"

namespace fs = std::filesystem;
using velkor::Generator;

namespace {

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new MasterEnvironment);

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the generator's current fingerprint and writes it as a job of the run
// settings would; the paths that could not be written.
std::vector<std::string> make_and_write(Generator& g)
{
    g.generate_fingerprint();
    return fingerprint_writer(job_layout(RunSettings), seed_mode_name(RunSettings.SeedMode)).write(g.fingerprint);
}

class MasterOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_master_settings();
        root = fs::temp_directory_path() / ("velkor_master_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        RunSettings.OutDir = root.string();
        fs::create_directories(root / "Fingerprints" / "fp_1");
        fs::create_directories(root / "Meta Info" / "fp_1");
    }
    void TearDown() override
    {
        fs::remove_all(root);
        reset_master_settings();
    }
    fs::path root;
};

} // namespace

TEST_F(MasterOutputs, MasterAndMetaInfoAtTheirPaths)
{
    RunSettings.ClassDistr = 5;
    RunSettings.SaveMetaInfo = true;
    RunSettings.ImageType = "png";
    Generator g(job_settings(), test_resources());
    g.randomState = 11;
    g.fpNumber = 1;
    g.dirNumber = 1;
    EXPECT_TRUE(make_and_write(g).empty());

    const cv::Mat master = cv::imread((root / "Fingerprints" / "fp_1" / "1.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(master.empty());
    EXPECT_EQ(master.type(), CV_8UC1);
    EXPECT_EQ(master.cols, 275);
    EXPECT_EQ(master.rows, 400);
    // Black ridges on white, exactly where the grown pattern has them.
    for (int i = 0; i < master.rows; ++i)
        for (int j = 0; j < master.cols; ++j)
            ASSERT_EQ(int(master.at<uchar>(i, j)), g.ridgeImage[i][j] == 100 ? 0 : 255);

    // Seed 11 draws 267, 14, 937, 63, 973, 992, 421 and 619 (of 999) for the eight
    // coordinates; floor(lo + r (hi - lo)) in the double loop's ranges gives loops at
    // (104, 120) in 98..122 x 120..166 and (145, 177) in 122..147 x 175..222, deltas
    // at (59, 322) in 12..61 x 231..323 and (203, 285) in 183..232 x 240..314.
    EXPECT_EQ(read_file(root / "Meta Info" / "fp_1" / "1.txt"),
              "Type : Double Loop\nLoop  : 104\t120\nLoop  : 145\t177\nDelta : 59\t322\nDelta : 203\t285\n");
}

TEST_F(MasterOutputs, MetaInfoLinesOfEveryClass)
{
    velkor::FingerprintResult f;
    f.loops[0] = {147, 129};
    f.loops[1] = {122, 200};
    f.deltas[0] = {29, 301};
    f.deltas[1] = {215, 231};
    f.archAmplitude = 2.7f;
    const std::pair<int, std::string> cases[] = {
        {1, "Type : Arch\n2.7\n"},
        {2, "Type : Tented Arch\nLoop  : 147\t129\nDelta : 29\t301\n"},
        {3, "Type : Right Loop\nLoop  : 147\t129\nDelta : 29\t301\n"},
        {4, "Type : Left Loop\nLoop  : 147\t129\nDelta : 29\t301\n"},
        {5, "Type : Double Loop\nLoop  : 147\t129\nLoop  : 122\t200\nDelta : 29\t301\nDelta : 215\t231\n"},
        {6, "Type : Whorl\nLoop  : 147\t129\nLoop  : 122\t200\nDelta : 29\t301\nDelta : 215\t231\n"}};
    for (const auto& [fpClass, text] : cases) {
        f.fpClass = fpClass;
        EXPECT_EQ(velkor::meta_info_text(f), text);
    }
}

TEST_F(MasterOutputs, EveryImageTypeIsEightBitGray)
{
    RunSettings.ClassDistr = 1;
    Generator g(job_settings(), test_resources());
    g.dirNumber = 1;
    int number = 1;
    for (const char* type : {"jpg", "jpeg", "bmp", "png", "tif", "tiff"}) {
        RunSettings.ImageType = type;
        g.randomState = 3;
        g.fpNumber = number;
        EXPECT_TRUE(make_and_write(g).empty()) << type;
        const fs::path path = root / "Fingerprints" / "fp_1" / (std::to_string(number) + "." + type);
        const cv::Mat image = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(image.empty()) << type;
        EXPECT_EQ(image.type(), CV_8UC1) << type;
        EXPECT_EQ(image.size(), cv::Size(275, 400)) << type;
        const bool lossless = std::string(type) != "jpg" && std::string(type) != "jpeg";
        if (lossless) {
            const int zeros = cv::countNonZero(image == 0), whites = cv::countNonZero(image == 255);
            EXPECT_EQ(zeros + whites, int(image.total())) << type;
        }
        EXPECT_FALSE(fs::exists(root / "Meta Info" / "fp_1" / (std::to_string(number) + ".txt")));
        ++number;
    }
}

TEST_F(MasterOutputs, UnwritableFilesAreReported)
{
    RunSettings.ClassDistr = 3;
    RunSettings.SaveMetaInfo = true;
    RunSettings.ImageType = "bmp";
    Generator g(job_settings(), test_resources());
    g.randomState = 9;
    g.fpNumber = 2001; // in fp_3, which does not exist
    const JobLayout layout = job_layout(RunSettings);
    const std::vector<std::string> expected = {layout.fingerprintsDir + "/fp_3/2001.bmp",
                                               layout.metaInfoDir + "/fp_3/2001.txt"};
    EXPECT_EQ(make_and_write(g), expected);
    // The next fingerprint starts with a clean list.
    g.fpNumber = 1;
    EXPECT_TRUE(make_and_write(g).empty());
}

TEST_F(MasterOutputs, SameSeedsSameMaster)
{
    RunSettings.ImageType = "png";
    Generator a(job_settings(), test_resources()), b(job_settings(), test_resources());
    a.randomState = b.randomState = 2024;
    a.classRandomState = b.classRandomState = 7;
    a.dirNumber = b.dirNumber = 1;
    a.fpNumber = 1;
    b.fpNumber = 2;
    make_and_write(a);
    make_and_write(b);
    EXPECT_EQ(a.fpClass, b.fpClass);
    EXPECT_EQ(a.randomState, b.randomState);
    EXPECT_EQ(read_file(root / "Fingerprints" / "fp_1" / "1.png"), read_file(root / "Fingerprints" / "fp_1" / "2.png"));
}
