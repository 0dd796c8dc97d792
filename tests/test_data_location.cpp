// Where the data is looked for: -data, VELKOR_DATA, the working directory, the
// program's directory and the installed share/velkor, the first that holds all
// three data directories winning; and the paths the loaders then read.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "data_location.h"
#include "run_settings.h"

namespace fs = std::filesystem;

namespace {

// A tree with one directory per place: option/, environment/, work/ (the working
// directory during the test), prefix/bin/ (the program's) and prefix/share/velkor/.
class DataSearchOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path().toStdString();
        for (const char* dir : {"option", "environment", "work", "prefix/bin", "prefix/share/velkor"})
            fs::create_directories(root + "/" + dir);
        previous = fs::current_path();
        fs::current_path(root + "/work");
    }
    void TearDown() override
    {
        fs::current_path(previous);
        set_defaults();
    }
    static void give_data(const std::string& dir, bool complete = true)
    {
        fs::create_directories(dir + "/Filterbank");
        fs::create_directories(dir + "/noise_blob");
        if (complete)
            fs::create_directories(dir + "/Densitymaps");
    }
    std::vector<DataPlace> places() const
    {
        return data_places(root + "/option", root + "/environment", root + "/prefix/bin");
    }
    static std::vector<std::string> names(const std::vector<DataPlace>& places)
    {
        std::vector<std::string> result;
        for (const DataPlace& p : places)
            result.push_back(p.name);
        return result;
    }

    QTemporaryDir temp;
    std::string root;
    fs::path previous;
};

TEST_F(DataSearchOrder, FirstPlaceHoldingTheDataWins)
{
    const std::vector<std::string> all = {"-data", "VELKOR_DATA", "working directory", "directory of the program",
                                          "installed data"};
    const std::vector<std::string> dirs = {"option", "environment", "work", "prefix/bin", "prefix/share/velkor"};
    // From the last place to the first: each added place takes over.
    for (int first = 4; first >= 0; --first) {
        SCOPED_TRACE(all[first]);
        give_data(root + "/" + dirs[first]);
        const DataSearch search = search_data(places());
        ASSERT_TRUE(search.found);
        EXPECT_EQ(search.place.name, all[first]);
        EXPECT_EQ(search.tried.size(), size_t(first + 1));
    }
    // The installed data is found from the program's bin directory.
    EXPECT_EQ(places()[4].directory, root + "/prefix/share/velkor");
}

TEST_F(DataSearchOrder, NowhereListsEveryPlaceTried)
{
    give_data(root + "/option", false); // two of the three directories do not hold the data
    const DataSearch search = search_data(places());
    EXPECT_FALSE(search.found);
    EXPECT_EQ(names(search.tried), std::vector<std::string>({"-data", "VELKOR_DATA", "working directory",
                                                             "directory of the program", "installed data"}));
    EXPECT_EQ(data_not_found_text(search),
              "Error: Not able to find the data (Filterbank, Densitymaps, noise_blob). Places tried:\n"
              "   " + root + "/option (-data)\n"
              "   " + root + "/environment (VELKOR_DATA)\n"
              "   " + root + "/work (working directory)\n"
              "   " + root + "/prefix/bin (directory of the program)\n"
              "   " + root + "/prefix/share/velkor (installed data)\n");
}

TEST_F(DataSearchOrder, PlacesNotGivenAreNotTried)
{
    EXPECT_EQ(names(data_places("", "", root + "/prefix/bin")),
              std::vector<std::string>({"working directory", "directory of the program", "installed data"}));
    EXPECT_EQ(names(data_places("", root, "")), std::vector<std::string>({"VELKOR_DATA", "working directory"}));
}

// The working directory keeps the paths a run from the build directory always
// read and reported; any other place prefixes them.
TEST(DataDirectory, PathsTheLoadersRead)
{
    const struct {
        std::string directory, filterBank, densityMaps, noiseBlobs;
    } cases[] = {
        {".", "./Filterbank", "./Densitymaps", "noise_blob"},
        {"/opt/v", "/opt/v/Filterbank", "/opt/v/Densitymaps", "/opt/v/noise_blob"},
        {"/opt/v/", "/opt/v/Filterbank", "/opt/v/Densitymaps", "/opt/v/noise_blob"},
        {"data", "data/Filterbank", "data/Densitymaps", "data/noise_blob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        use_data_directory(c.directory);
        EXPECT_EQ(RunSettings.filterBankDir, c.filterBank);
        EXPECT_EQ(RunSettings.densityMapDir, c.densityMaps);
        EXPECT_EQ(RunSettings.noiseBlobDir, c.noiseBlobs);
    }
    set_defaults();
    EXPECT_EQ(RunSettings.noiseBlobDir, "noise_blob");
}

} // namespace
