#pragma once
// Where a run finds the data it only reads: the filter bank (Filterbank/), the
// density maps (Densitymaps/) and the noise blobs (noise_blob/).
//
// A directory given with -data, or else named by the environment variable
// VELKOR_DATA, is the one place looked in: when it does not hold the data, the
// run says so and looks nowhere else. Only when neither is given (no -data, an
// empty VELKOR_DATA) are these places searched, in this order, the first that
// holds the data winning:
//   1. the working directory,
//   2. the directory of the executable,
//   3. the installed data: share/velkor beside the executable's bin directory,
//   4. any further places the caller adds (a library its own installed data).
// A place holds the data when it has all three directories; which file inside
// them is missing or unreadable is then for the loaders to name.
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
    bool given = false;     // named by the user (-data, VELKOR_DATA): the only place looked in
};

struct DataSearch {
    bool found = false;
    DataPlace place;               // where the data is, when found
    std::vector<DataPlace> tried;  // every place looked in, in order
};

// The places in search order: the option's directory alone when it is given, else
// the environment's alone when that is given, else the working directory, the
// executable's directory and the installed data (these two when the executable's
// directory is known), then the extra places.
std::vector<DataPlace> data_places(const std::string& optionDirectory, const std::string& environmentDirectory,
                                   const std::string& executableDirectory,
                                   const std::vector<DataPlace>& extraPlaces = {});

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
// working directory, the executable's directory from /proc/self/exe, the
// installed data, then the extra places) and, when the data is found, points
// RunSettings at it. Needs no application object: a library can call it.
DataSearch locate_data(const std::string& optionDirectory, const std::vector<DataPlace>& extraPlaces = {});

// The message for data not found: for a place the user gave, one line naming it;
// else one line, then one line per place tried.
std::string data_not_found_text(const DataSearch& search);
