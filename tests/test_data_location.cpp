// Where the data is looked for: a directory given with -data or VELKOR_DATA is the
// one place; else the working directory, the program's directory, the installed
// share/velkor and any extra places, the first that holds all three data
// directories winning; and the paths the loaders then read.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data_location.h"
#include "run_settings.h"

namespace fs = std::filesystem;

namespace {

// A tree with one directory per place: option/, environment/, work/ (the working
// directory during the test), prefix/bin/ (the program's), prefix/share/velkor/
// and extra/ (a place a library adds).
class DataSearchOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path().toStdString();
        for (const char* dir : {"option", "environment", "work", "prefix/bin", "prefix/share/velkor", "extra"})
            fs::create_directories(root + "/" + dir);
        previous = fs::current_path();
        fs::current_path(root + "/work");
        if (const char* value = std::getenv("VELKOR_DATA"))
            previousVariable = value;
        unsetenv("VELKOR_DATA");
    }
    void TearDown() override
    {
        fs::current_path(previous);
        if (previousVariable)
            setenv("VELKOR_DATA", previousVariable->c_str(), 1);
        else
            unsetenv("VELKOR_DATA");
        set_defaults();
    }
    static void give_data(const std::string& dir, bool complete = true)
    {
        fs::create_directories(dir + "/Filterbank");
        fs::create_directories(dir + "/noise_blob");
        if (complete)
            fs::create_directories(dir + "/Densitymaps");
    }
    std::vector<DataPlace> searched_places() const
    {
        return data_places("", "", root + "/prefix/bin", {{"extra data", root + "/extra"}});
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
    std::optional<std::string> previousVariable;
};

TEST_F(DataSearchOrder, FirstPlaceHoldingTheDataWins)
{
    const std::vector<std::string> all = {"working directory", "directory of the program", "installed data",
                                          "extra data"};
    const std::vector<std::string> dirs = {"work", "prefix/bin", "prefix/share/velkor", "extra"};
    // From the last place to the first: each added place takes over.
    for (int first = 3; first >= 0; --first) {
        SCOPED_TRACE(all[first]);
        give_data(root + "/" + dirs[first]);
        const DataSearch search = search_data(searched_places());
        ASSERT_TRUE(search.found);
        EXPECT_EQ(search.place.name, all[first]);
        EXPECT_EQ(search.tried.size(), size_t(first + 1));
    }
    // The installed data is found from the program's bin directory.
    EXPECT_EQ(searched_places()[2].directory, root + "/prefix/share/velkor");
}

TEST_F(DataSearchOrder, NowhereListsEveryPlaceTried)
{
    give_data(root + "/work", false); // two of the three directories do not hold the data
    const DataSearch search = search_data(searched_places());
    EXPECT_FALSE(search.found);
    EXPECT_EQ(names(search.tried),
              std::vector<std::string>({"working directory", "directory of the program", "installed data", "extra data"}));
    EXPECT_EQ(data_not_found_text(search),
              "Error: Not able to find the data (Filterbank, Densitymaps, noise_blob). Places tried:\n"
              "   " + root + "/work (working directory)\n"
              "   " + root + "/prefix/bin (directory of the program)\n"
              "   " + root + "/prefix/share/velkor (installed data)\n"
              "   " + root + "/extra (extra data)\n");
}

// A directory the user names is the one place: the data elsewhere is not taken.
TEST_F(DataSearchOrder, GivenDirectoryIsTheOnlyPlace)
{
    for (const char* dir : {"environment", "work", "prefix/bin", "prefix/share/velkor", "extra"})
        give_data(root + "/" + dir);
    const struct {
        std::string option, environment, name, directory;
    } cases[] = {
        {root + "/option", root + "/environment", "-data", root + "/option"},
        {"../option", "", "-data", root + "/option"},
        {"", root + "/option/", "VELKOR_DATA", root + "/option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.option + c.environment);
        const std::vector<DataPlace> places =
            data_places(c.option, c.environment, root + "/prefix/bin", {{"extra data", root + "/extra"}});
        EXPECT_EQ(names(places), std::vector<std::string>({c.name}));
        const DataSearch search = search_data(places);
        EXPECT_FALSE(search.found);
        EXPECT_EQ(data_not_found_text(search),
                  "Error: Not able to find the data (Filterbank, Densitymaps, noise_blob) in " + c.directory + " (" +
                      c.name + ")\n");
    }
    give_data(root + "/option");
    const DataSearch search = search_data(data_places("../option", root + "/environment", ""));
    ASSERT_TRUE(search.found);
    EXPECT_EQ(search.place.directory, "../option");
}

TEST_F(DataSearchOrder, PlacesNotKnownAreNotTried)
{
    EXPECT_EQ(names(data_places("", "", "")), std::vector<std::string>({"working directory"}));
    EXPECT_EQ(names(data_places("", "", "", {{"extra data", root}})),
              std::vector<std::string>({"working directory", "extra data"}));
}

// The process's own search needs no application object: the program's directory
// comes from /proc/self/exe, VELKOR_DATA from the environment.
TEST_F(DataSearchOrder, ProcessSearchWithoutAnApplicationObject)
{
    EXPECT_EQ(fs::path(executable_directory()), fs::canonical(VELKOR_BINARY_DIR "/tests"));

    give_data(root + "/work");
    DataSearch search = locate_data("", {{"extra data", root + "/extra"}});
    ASSERT_TRUE(search.found);
    EXPECT_EQ(search.place.name, "working directory");
    EXPECT_EQ(RunSettings.filterBankDir, "./Filterbank");

    // VELKOR_DATA without the data ends the search, the working directory's data
    // notwithstanding; -data goes before it.
    setenv("VELKOR_DATA", (root + "/environment").c_str(), 1);
    search = locate_data("");
    EXPECT_FALSE(search.found);
    EXPECT_EQ(names(search.tried), std::vector<std::string>({"VELKOR_DATA"}));
    give_data(root + "/option");
    search = locate_data(root + "/option");
    ASSERT_TRUE(search.found);
    EXPECT_EQ(names(search.tried), std::vector<std::string>({"-data"}));
    EXPECT_EQ(RunSettings.noiseBlobDir, root + "/option/noise_blob");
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
