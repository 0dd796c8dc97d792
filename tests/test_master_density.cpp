// Density maps: making a map, loading two or three of them, and the check of the
// installed set a fingerprint job makes before it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "density_maps.h"
#include "master_test_support.h"
#include "random_source.h"
#include "synthesis_resources.h"

namespace fs = std::filesystem;
using velkor::DensityMaps;

namespace {

// Each test gets a directory of its own under the system temp path, named from the process id and
// the test name, so tests running in parallel processes never share their map files.
class DensityMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_defaults();
        dir = fs::temp_directory_path() / ("velkor_density_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that had the same process id and test name before
        // the directory is made again.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // set_defaults is called in both SetUp and TearDown, so each test starts and ends with the
        // same run settings.
        set_defaults();
    }
    // Resources holding only a density map set.
    static std::shared_ptr<const velkor::SynthesisResources> maps_in(const std::string& directory, int count)
    {
        auto resources = std::make_shared<velkor::SynthesisResources>();
        // The pair is the set's directory and its map count, the same shape as the DensityMapSet
        // built in SetCheckNamesTheFirstBadFile.
        resources->densityMaps = {directory, count};
        return resources;
    }
    fs::path dir;
};

} // namespace

TEST_F(DensityMapTest, MadeMapsAreSmallReproducibleAndSparserInTheCaps)
{
    DensityMaps maps(job_settings(), nullptr);
    double capSum = 0, middleSum = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        maps.randomState = seed;
        maps.fpNumber = 17;
        // Both maps start from the same randomState but use different fpNumber values, so the zero
        // difference below shows that only the state decides the map.
        const cv::Mat first = maps.make_density_map();
        maps.randomState = seed;
        maps.fpNumber = 18;
        EXPECT_EQ(cv::norm(maps.make_density_map(), first, cv::NORM_INF), 0.0);

        // The map is checked after a JPEG round trip, so the size, type and brightness limits hold
        // for the lossy file as stored.
        ASSERT_TRUE(cv::imwrite((dir / "17.jpeg").string(), first));
        const cv::Mat map = cv::imread((dir / "17.jpeg").string(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(map.type(), CV_8UC1);
        EXPECT_EQ(map.cols, 18);
        EXPECT_EQ(map.rows, 26);
        // Rows 2..4 lie in the top cap (grid rows 30..75), rows 11..14 in the middle.
        capSum += cv::mean(map.rowRange(2, 5))[0];
        middleSum += cv::mean(map.rowRange(11, 15))[0];
        double lo, hi;
        cv::minMaxLoc(map, &lo, &hi);
        // No pixel may be brighter than 216.75, which is 0.85 of full scale.
        EXPECT_LE(hi, 0.85 * 255);
    }
    // The sums cover all six seeds, so one sparse middle or one dense cap cannot decide the
    // comparison alone.
    EXPECT_GT(capSum, 1.8 * middleSum);
}

TEST_F(DensityMapTest, LoadingTakesThreeOrFourDrawsAndAveragesTheMaps)
{
    // The installed set of the build directory.
    DensityMaps maps(job_settings(), maps_in(RunSettings.densityMapDir, 2000));
    const int rows = RunSettings.gridRows(), cols = RunSettings.gridCols();
    int three = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        uint32_t state = seed;
        // A unit draw r becomes a map number through int(r * 1999 + 1): r = 0 gives 1 and r = 1
        // gives 2000.
        const int a = int(random_unit(state) * 1999 + 1);
        const int b = int(random_unit(state) * 1999 + 1);
        const bool third = random_unit(state) > 0.5;
        const int c = third ? int(random_unit(state) * 1999 + 1) : 0;
        maps.randomState = seed;
        ASSERT_TRUE(maps.load_density_map());
        // The state after loading must equal the replayed state, so the load takes exactly these
        // three or four draws, in this order.
        EXPECT_EQ(maps.randomState, state) << seed;
        three += third;

        // The corner cell of the stretched field is the corner pixel of the mean
        // (the library's bilinear stretch may move it by an ulp or two).
        auto corner = [](int n) {
            return double(cv::imread(RunSettings.densityMapDir + "/" + std::to_string(n) + ".jpeg",
                                     cv::IMREAD_GRAYSCALE).at<uchar>(0, 0));
        };
        const float mean = third ? float((corner(a) + corner(b) + corner(c)) / 3.0) : float((corner(a) + corner(b)) * 0.5);
        // The stored field holds the mean grey level divided by 255.
        EXPECT_NEAR(maps.densityMap[0][0], float(double(mean) / 255.0), 5e-8);
        for (int i = 0; i < rows; i += 9)
            for (int j = 0; j < cols; j += 9) {
                // Every ninth cell in each direction must lie in [0.01, 1).
                ASSERT_GE(maps.densityMap[i][j], 0.01f);
                ASSERT_LT(maps.densityMap[i][j], 1.0f);
            }
    }
    // About half of the 40 seeds should take a third map, so these bounds catch a coin that always
    // or never lands on one side.
    EXPECT_GT(three, 5);
    EXPECT_LT(three, 35);
}

TEST_F(DensityMapTest, SetCheckNamesTheFirstBadFile)
{
    const velkor::DensityMapSet set{dir.string(), 3};
    // 26 rows by 18 columns is the size of a made map, so only the maps changed later should fail
    // the check.
    const cv::Mat good(26, 18, CV_8UC1, cv::Scalar(60));
    for (int n = 1; n <= 3; ++n)
        cv::imwrite((dir / (std::to_string(n) + ".jpeg")).string(), good);
    std::string firstBad;
    EXPECT_TRUE(velkor::check_density_map_set(set, &firstBad));

    cv::imwrite((dir / "2.jpeg").string(), cv::Mat(20, 18, CV_8UC1, cv::Scalar(60)));
    EXPECT_FALSE(velkor::check_density_map_set(set, &firstBad));
    EXPECT_NE(firstBad.find(set.directory + "/2.jpeg"), std::string::npos) << firstBad;

    // With 1.jpeg missing and 2.jpeg the wrong size, the report names 1.jpeg, the first bad file
    // in number order.
    fs::remove(dir / "1.jpeg");
    EXPECT_FALSE(velkor::check_density_map_set(set, &firstBad));
    EXPECT_NE(firstBad.find(set.directory + "/1.jpeg"), std::string::npos) << firstBad;

    std::ofstream(dir / "1.jpeg") << "not an image";
    EXPECT_FALSE(velkor::check_density_map_set(set, &firstBad));
    EXPECT_NE(firstBad.find("/1.jpeg"), std::string::npos) << firstBad;

    // A map that vanished after the check leaves the field unmade, never half made.
    DensityMaps maps(job_settings(), maps_in(dir.string(), 3));
    fs::remove(dir / "1.jpeg");
    fs::remove(dir / "2.jpeg");
    fs::remove(dir / "3.jpeg");
    maps.randomState = 1;
    EXPECT_FALSE(maps.load_density_map());
}
