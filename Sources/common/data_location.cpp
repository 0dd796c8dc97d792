#include "data_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "run_settings.h"

#ifndef VELKOR_INSTALLED_DATA_FROM_BIN
#define VELKOR_INSTALLED_DATA_FROM_BIN "../share/velkor"
#endif

namespace {

namespace fs = std::filesystem;

// The path without "." and ".." steps, doubled or trailing slashes (a relative
// path keeps its leading ".." steps). Paths are bytes: nothing is decoded.
std::string clean_path(const std::string& path)
{
    std::string clean = fs::path(path).lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean.empty() ? "." : clean;
}

// The path made absolute against the working directory, cleaned; symbolic links
// are left as they are.
std::string absolute_path(const std::string& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return clean_path(error ? path : absolute.string());
}

} // namespace

std::vector<DataPlace> data_places(const std::string& optionDirectory, const std::string& environmentDirectory,
                                   const std::string& executableDirectory, const std::vector<DataPlace>& extraPlaces)
{
    // A directory the user names is meant: data found elsewhere would be data the
    // user did not ask for, so it is the one place.
    if (!optionDirectory.empty())
        return {{"-data", optionDirectory, true}};
    if (!environmentDirectory.empty())
        return {{"VELKOR_DATA", environmentDirectory, true}};
    std::vector<DataPlace> places;
    places.push_back({"working directory", "."});
    if (!executableDirectory.empty()) {
        places.push_back({"directory of the program", executableDirectory});
        // The installed layout: <prefix>/bin/velkor and <prefix>/share/velkor, so an
        // installation into any prefix finds its own data.
        places.push_back({"installed data", clean_path(executableDirectory + "/" + VELKOR_INSTALLED_DATA_FROM_BIN)});
    }
    places.insert(places.end(), extraPlaces.begin(), extraPlaces.end());
    return places;
}

bool holds_data(const std::string& directory)
{
    for (const char* folder : {"Filterbank", "Densitymaps", "noise_blob"}) {
        std::error_code error;
        if (!fs::is_directory(fs::path(directory) / folder, error))
            return false;
    }
    return true;
}

DataSearch search_data(const std::vector<DataPlace>& places)
{
    DataSearch search;
    for (const DataPlace& place : places) {
        search.tried.push_back(place);
        if (holds_data(place.directory)) {
            search.found = true;
            search.place = place;
            break;
        }
    }
    return search;
}

void use_data_directory(const std::string& directory)
{
    RunSettingsBlock& s = RunSettings;
    if (directory.empty() || directory == ".") {
        s.filterBankDir = "./Filterbank";
        s.densityMapDir = "./Densitymaps";
        s.noiseBlobDir = "noise_blob";
        return;
    }
    const std::string root = directory.back() == '/' ? directory : directory + "/";
    s.filterBankDir = root + "Filterbank";
    s.densityMapDir = root + "Densitymaps";
    s.noiseBlobDir = root + "noise_blob";
}

std::string executable_directory()
{
    // The link names the running program's file, its symbolic links resolved.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

DataSearch locate_data(const std::string& optionDirectory, const std::vector<DataPlace>& extraPlaces)
{
    const char* environment = std::getenv("VELKOR_DATA");
    DataSearch search = search_data(
        data_places(optionDirectory, environment ? environment : "", executable_directory(), extraPlaces));
    if (search.found)
        use_data_directory(search.place.directory);
    return search;
}

std::string data_not_found_text(const DataSearch& search)
{
    const std::string first = "Error: Not able to find the data (Filterbank, Densitymaps, noise_blob)";
    if (search.tried.size() == 1 && search.tried[0].given)
        return first + " in " + absolute_path(search.tried[0].directory) + " (" + search.tried[0].name + ")\n";
    std::string text = first + ". Places tried:\n";
    for (const DataPlace& place : search.tried)
        text += "   " + absolute_path(place.directory) + " (" + place.name + ")\n";
    return text;
}
