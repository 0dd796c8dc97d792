#pragma once
// Checking a finished job's tree: every file its settings call for is there under
// its final name and whole: the files of fingerprint_files() for each of its
// numbers (for a packed job, the members of each directory's tar file), its
// manifests (the whole job's, or each slice's) and its pair lists; and nothing else
// is there (a file or directory the job does not make is named as not the job's;
// temporary files of writers are counted apart and fail nothing).
//
// "Whole" by default means what can be told without decoding pixels: an image's
// header holds an 8-bit gray picture of its size (a label picture the size of the
// image it labels) and the file ends where its format says it ends (the image
// format's own checks, see image_format.h); a meta file parses line by line as the
// generator writes it; a master's .xyt file holds minutiae, an ISO record as many
// as its .xyt file (at most 255) and its own length, an ids file a line per minutia;
// a manifest the lines of its parts. A deep check also decodes every image; a JPEG
// whose decoder warns of damaged data fails it.
//
// The numbered directories are listed, not their files looked up one by one: a
// directory that is not there makes its files missing at once, so the check of a
// tree follows the files it holds, not the numbers its settings name.

#include <cstdint>
#include <string>
#include <vector>

struct JobLayout;
struct RunSettingsBlock;

struct TreeProblem {
    enum class Kind { Missing, Damaged, Extra };
    std::string path;   // the file, or "<tar file> member <name>"
    Kind kind = Kind::Missing;
    std::string what;   // what is wrong with it (a missing tar file: how many files it holds)
};

// The file in a tree's root that records the job array that makes it
// (scripts/slurm/submit.sh): lines "tasks T", "unit U", "first F", "total N".
constexpr const char* jobArrayFileName = "Velkor-array.conf";

struct TreeReport {
    std::string root;
    int64_t fingerprints = 0;
    int64_t files = 0;
    int64_t missing = 0;
    int64_t damaged = 0;
    int64_t extra = 0;     // files and directories that are not the job's
    int64_t temporary = 0; // temporary files of writers (fail nothing)
    // Problems found (a missing or unreadable tar file is one), and the first of
    // them in fingerprint order (at most the number asked for).
    int64_t problemCount = 0;
    std::vector<TreeProblem> problems;
    // The fingerprints with a file missing or damaged, as ranges in order, and the
    // tasks of the tree's job array that made them (numbered from 0).
    std::vector<std::pair<int64_t, int64_t>> notWhole;
    std::vector<int64_t> tasks;
    int64_t arrayTasks = 0;
    double seconds = 0;

    bool complete() const { return problemCount == 0; }
};

// Checks the tree of the job whose settings s holds (OutDir is the tree), with
// `threads` threads, listing at most `listed` problems.
TreeReport verify_tree(const RunSettingsBlock& s, bool deep, int threads, int listed = 20);

// Which of fingerprints first..last have every file there and whole, by number -
// first, as the check above finds them without decoding (-resume, -keep).
std::vector<char> whole_fingerprints(const JobLayout& layout, int first, int last, int threads);

// The report as the program prints it: one line per listed problem, a line with the
// count of those not listed, the fingerprints not whole as ranges ("17, 151-200")
// and the array tasks that made them, the count of temporary files, and one summary
// line ("Complete: ..." or "Incomplete: ...").
std::string verify_report_text(const TreeReport& report);

// What is wrong with the bytes of an image file of the given extension (without the
// dot) that should be width x height, 8-bit gray; empty when nothing is (width 0:
// any size). Deep also decodes the pixels.
std::string image_problem(const std::string& bytes, const std::string& extension, int width, int height, bool deep);

// What is wrong with the bytes of `path`, one of fingerprint_files(layout, n), as
// -verify judges it on its own (without the checks across files); empty when
// nothing is.
std::string fingerprint_file_problem(const JobLayout& layout, int n, const std::string& path, const std::string& bytes,
                                     bool deep);

// What is wrong with a meta information file's text; empty when it parses.
std::string meta_problem(const std::string& text);
