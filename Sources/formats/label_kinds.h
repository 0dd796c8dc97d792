#pragma once
// What a job can write beside its images: one row per kind of label file. The
// output layout (file names, directories, -resume, -keep, -verify, tar members),
// the writer, the manifest, the library and the Python module loop over these
// rows, so a new kind of label is one row here, the function that makes it, and
// the row of the settings table that switches it on.
//
// A kind labels the master (in <masterDirectory>/fp_d/n.<extension>), each
// impression k (in <impressionDirectory>_k/fp_d/n.<extension>; in an
// impressions-only job <impressionDirectory>_k/<entry>/<name>.<extension>), or
// both, and is written in the order of the rows: the master, then its labels;
// each impression, then its labels; last the rows marked `last` (the meta-info
// file).

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fingerprint_result.h"
#include "generator_settings.h"
#include "run_settings.h"

namespace labels {

// What a label is made from: the fingerprint (absent in an impressions-only job,
// whose input has no master result) and the impression it labels (absent for the
// master's own labels).
struct LabelSource {
    const velkor::FingerprintResult* fingerprint = nullptr;
    const velkor::ImpressionResult* impression = nullptr;
    // The size of the image the label belongs to.
    int width = 0;
    int height = 0;
    // The impression's number k (1, 2, ...; 0 for the master's labels): its view in
    // the minutiae records.
    int impressionNumber = 0;
};

// One label file as its kind makes it: an 8-bit picture (written in the format of
// the file's extension) or bytes. Nothing (nullopt) when the image has no such
// label (the minutiae of an input image that came without them).
struct LabelFile {
    cv::Mat picture;
    std::string bytes;
};

struct LabelKind {
    // The kind's name, as the library's and Python's label maps hold it.
    const char* name;
    // The settings element (and attribute) of the flag that switches it on, and a
    // further flag it needs besides (nullptr: none).
    const char* setting;
    const char* settingAttribute = "value";
    const char* alsoNeeds = nullptr;
    // The images it labels, and the top directories of its files (the
    // impressions' with _k appended; nullptr where it does not label them).
    const char* masterDirectory = nullptr;
    const char* impressionDirectory = nullptr;
    const char* extension = "png";
    // Written also in an impressions-only job (for its impressions).
    bool impressionsOnlyJobs = false;
    // Written after the impressions (the meta-info file), not with its image.
    bool last = false;
    // The manifest's key for the file's path (nullptr: none), its place among the
    // label keys (lower first) and whether every line of every job holds it (null
    // where the job does not write it) or only the lines of jobs that write it.
    const char* manifestKey = nullptr;
    int manifestOrder = 0;
    bool keyOnEveryLine = false;
    // A further key with a count of the label's contents (the minutiae's), its place.
    const char* countKey = nullptr;
    int countOrder = 0;
    int (*count)(const LabelSource& source) = nullptr;
    // What the synthesis must hand over for the label (the settings of the
    // generator are widened accordingly).
    bool needsMinutiae = false;
    bool needsFingertipRegion = false;
    bool needsFields = false;
    bool needsClean = false;
    // Whether the library's types hold the label in a field of its own (else in
    // their `labels` map, under the kind's name).
    bool ownLibraryField = false;
    // Outside the sensor's frame and the contact region the label holds this value
    // (pictures; documentation of the kind).
    int outside = 0;
    std::optional<LabelFile> (*make)(const LabelSource& source);
};

// Every kind, in the order the writer writes them.
const std::vector<LabelKind>& label_kinds();

// The kind of that name (nullptr when there is none).
const LabelKind* label_kind(const std::string& name);

// Whether a job with these settings writes the kind.
bool wanted(const LabelKind& kind, const RunSettingsBlock& settings);

// The generator's settings widened so that it hands over what the wanted kinds
// need.
void add_label_needs(const RunSettingsBlock& settings, velkor::GeneratorSettings& generator);

} // namespace labels
