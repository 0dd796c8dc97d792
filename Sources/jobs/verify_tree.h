#pragma once
// Checking a finished job's tree: every file its settings call for (the files of
// fingerprint_files() for each of its numbers, or, for a packed job, the members of
// each directory's tar file) is there under its final name and whole.
//
// "Whole" by default means what can be told without decoding pixels: an image's
// header holds an 8-bit gray picture of the expected size and the file ends where its
// format says it ends (the image format's own checks, see image_format.h); a meta
// file parses line by line as the generator writes it. A deep check also decodes
// every image; a JPEG whose decoder warns of damaged data fails it. Images of types
// no format knows are checked for being non-empty; files of kinds this module does
// not know are checked for being there.

#include <cstdint>
#include <string>
#include <vector>

struct RunSettingsBlock;

struct TreeProblem {
    std::string path;   // the file, or "<tar file> member <name>"
    bool missing = false;
    std::string what;   // what is wrong with it (a missing tar file: how many files it holds)
};

struct TreeReport {
    int64_t fingerprints = 0;
    int64_t files = 0;
    int64_t missing = 0;
    int64_t damaged = 0;
    // Problems found (a missing or unreadable tar file is one), and the first of
    // them in fingerprint order (at most the number asked for).
    int64_t problemCount = 0;
    std::vector<TreeProblem> problems;
    double seconds = 0;

    bool complete() const { return problemCount == 0; }
};

// Checks the tree of the job whose settings s holds (OutDir is the tree), with
// `threads` threads, listing at most `listed` problems.
TreeReport verify_tree(const RunSettingsBlock& s, bool deep, int threads, int listed = 20);

// The report as the program prints it: one line per listed problem, a line with the
// count of those not listed, and one summary line ("Complete: ..." or
// "Incomplete: ...").
std::string verify_report_text(const TreeReport& report);

// What is wrong with the bytes of an image file of the given extension (without the
// dot) that should be width x height, 8-bit gray; empty when nothing is (width 0:
// any size). Deep also decodes the pixels.
std::string image_problem(const std::string& bytes, const std::string& extension, int width, int height, bool deep);

// What is wrong with the bytes of `path`, one of fingerprint_files(layout, n), as
// -verify judges it; empty when nothing is.
struct JobLayout;
std::string fingerprint_file_problem(const JobLayout& layout, int n, const std::string& path, const std::string& bytes,
                                     bool deep);

// What is wrong with a meta information file's text; empty when it parses.
std::string meta_problem(const std::string& text);
