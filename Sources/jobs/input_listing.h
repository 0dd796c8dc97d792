#pragma once
// The inputs of an impressions-only job, listed once by the coordinator and dealt
// to the workers from that one list, so the job's total and the workers' shares
// always agree.
//
// The input directory's entries are "." (the directory itself) and its
// sub-directories, not hidden, by name ignoring letter case; in each, the image
// files: regular, not hidden, named *.jpg, *.jpeg, *.png, *.bmp, *.tif or *.tiff
// (letter case ignored), by name with letter case significant. Names are the
// bytes the file system holds, used as they are.
//
// Left out:
// - the job's own output tree (its output directory and the Impression_<k>
//   directories below it), so a job run again on its own output makes no
//   impressions of impressions;
// - links that lead nowhere or into a loop, and links to directories inside the
//   input directory (which would give every image there twice): each is named in
//   a "Skipped ..." line like an input that cannot be read.

#include <cstdint>
#include <string>
#include <vector>

struct InputDirectory {
    std::string entry;              // "." or the sub-directory's name
    std::vector<std::string> files; // image file names
};

struct InputListing {
    std::vector<InputDirectory> directories;
    std::vector<std::string> skipped; // one line per left-out link
    int64_t total() const;
};

// Lists the inputs below inputDir for a job writing into outputDir (both as given
// on the command line or in the window; relative to the working directory).
InputListing list_inputs(const std::string& inputDir, const std::string& outputDir);

// The listing orders, exposed for tests: entries by name ignoring letter case,
// files by name with letter case significant (both as the Qt directory listing
// compares names; names that are not UTF-8 fall back to their bytes).
bool entry_name_before(const std::string& a, const std::string& b);
bool file_name_before(const std::string& a, const std::string& b);
