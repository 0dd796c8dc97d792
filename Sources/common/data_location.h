#pragma once
// Where a run finds the data it only reads: the filter bank (Filterbank/), the
// density maps (Densitymaps/) and the noise blobs (noise_blob/).
//
// The places, in this order; the first that holds the data wins:
//   1. the directory given with -data,
//   2. the directory named by the environment variable VELKOR_DATA,
//   3. the working directory,
//   4. the directory of the executable,
//   5. the installed data: share/velkor beside the executable's bin directory.
// A place holds the data when it has all three directories; which file inside
// them is missing or unreadable is then for the loaders to name. A place that is
// not given (no -data, an empty VELKOR_DATA) is not tried.
//
// In the working directory the paths stay as they always were ("./Filterbank",
// "./Densitymaps", "noise_blob"), so a run from the build directory reads and
// reports exactly the same paths as before; elsewhere they are <place>/Filterbank
// and so on.

#include <string>
#include <vector>

struct DataPlace {
    std::string name;       // what the place is, for the message: "-data", "VELKOR_DATA", ...
    std::string directory;  // "." for the working directory
};

struct DataSearch {
    bool found = false;
    DataPlace place;               // where the data is, when found
    std::vector<DataPlace> tried;  // every place looked in, in order
};

// The places in search order. Empty option or environment values are left out.
std::vector<DataPlace> data_places(const std::string& optionDirectory, const std::string& environmentDirectory,
                                   const std::string& executableDirectory);

// Whether the directory has Filterbank/, Densitymaps/ and noise_blob/.
bool holds_data(const std::string& directory);

// The first place that holds the data.
DataSearch search_data(const std::vector<DataPlace>& places);

// Points filterBankDir, densityMapDir and noiseBlobDir of RunSettings at the data
// in `directory` ("." keeps the working directory's paths).
void use_data_directory(const std::string& directory);

// The directory of the running program (from /proc/self/exe), "" when it cannot
// be told.
std::string executable_directory();

// Searches the places of this process (the -data value given, VELKOR_DATA, the
// executable's directory) and, when the data is found, points RunSettings at it.
// Needs no application object.
DataSearch locate_data(const std::string& optionDirectory);

// The message for data found nowhere: one line, then one line per place tried.
std::string data_not_found_text(const DataSearch& search);
