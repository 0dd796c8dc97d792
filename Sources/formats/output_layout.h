#pragma once
// The layout of a job's output tree: which files a fingerprint (or an input file of
// an impressions-only job) has, and their names. The writer, the coordinator,
// -resume, -keep, -verify and the manifest all ask this one module.
//
// Names in the output tree of a fingerprint job: fingerprint n lies in the
// numbered sub-directory fp_d with d = ceil(n / FingerPerDir), as
//   Fingerprints/fp_d/n.<ImageType>        the master
//   Impression_k/fp_d/n.<ImageType>        its impressions, k = 1..ImprPerFinger
//   Manifest/fp_d/n.jsonl                  the manifest lines of the fingerprint
//                                          (SaveManifest)
// and the files of every label kind the job writes (label_kinds.h), e.g.
//   Meta Info/fp_d/n.txt                   its meta information (SaveMetaInfo)
//   Minutiae/fp_d/n.xyt, n.fmr             the master's minutiae (SaveMinutiae;
//                                          the ISO record with SaveMinutiae iso)
//   Impression_k/fp_d/n.xyt, n.fmr         each impression's minutiae, beside it
//   Masks_k/fp_d/n.png                     each impression's fingertip region (SaveMasks)
//   Orientation/fp_d/n.png, Period/fp_d/n.png        the master's orientation field
//   Orientation_k/fp_d/n.png, Period_k/fp_d/n.png    and ridge-period map, and each
//                                          impression's (SaveFields)
//   Clean_k/fp_d/n.png                     each impression's clean target (SaveClean)
// below the directories of the job's layout.
//
// A packed job (Pack tar) keeps no loose files: the files of the fingerprints of
// directory d go into one tar file, OutDir/Shards/fp_dddddd.tar (d in six digits
// at least), shaped as sample-per-key loaders (WebDataset) read them: one sample a
// picture, its key the fingerprint number in nine digits and the picture's number
// (_0 the master, _k impression k), its files <key>.<suffix> with the same suffixes
// in every sample: the picture's extension for the picture and for the labels
// lying beside it (.xyt, .fmr, .ids, ...), the label kind's name before the
// extension for the others (.mask.png, .clean.png, .meta.txt), and the
// fingerprint's manifest lines as .manifest.jsonl of its master, e.g.
//   000001234_0.png            Fingerprints/fp_2/1234.png
//   000001234_0.meta.txt       Meta Info/fp_2/1234.txt
//   000001234_0.xyt            Minutiae/fp_2/1234.xyt
//   000001234_1.png            Impression_1/fp_2/1234.png
//   000001234_1.xyt            Impression_1/fp_2/1234.xyt
//   000001234_1.mask.png       Masks_1/fp_2/1234.png
// When the job ends, Shards/shardindex.json gives each shard's number of samples
// and manifest.jsonl (as for a loose tree) holds every line, naming the members as
// "Shards/fp_000002.tar:000001234_1.png".
#include <optional>
#include <string>
#include <vector>

#include "drawn_values.h"
#include "label_kinds.h"
#include "run_settings.h"

// The job's own values for its tree, computed from the settings when it starts;
// the settings themselves are not changed.
struct JobLayout {
    // The root of the tree: OutDir as the job was given it.
    std::string root;
    // The top directories below it: Fingerprints, Meta Info, Impression (Impression_k
    // for impression k), Manifest.
    std::string fingerprintsDir;
    std::string metaInfoDir;
    std::string impressionDirBase;
    std::string manifestPartsDir;

    std::string imageType;
    // The size of the job's masters.
    int imageWidth = 275;
    int imageHeight = 400;
    // The size of its impressions: the sensor's frame, or the masters' size.
    int impressionWidth = 275;
    int impressionHeight = 400;
    // The job captures its impressions with a sensor or cuts them to a frame.
    bool captured = false;
    // The keys of what the job's impression steps draw (no values): a master's
    // manifest line holds them as null.
    DrawnValues parameterKeys;
    int fingerPerDir = 1000;
    int impressions = 0;
    bool manifest = false;
    // The label kinds the job writes, in the table's order.
    std::vector<const labels::LabelKind*> labels;
    PackFormat pack = PackFormat::None;
    // Flat names (Names flat): no numbered directories, impression k of fingerprint
    // n named n_k in the impressions' one directory (Impression/n_k.<ImageType>,
    // Masks/n_k.png, ...), the master n in its own (Fingerprints/n.<ImageType>).
    bool flat = false;
    // The comparison protocol (Protocol: 0 none, 1 fvc, 2 all; protocol_files.h).
    int protocol = 0;
    // The job's numbers, and whether it is one slice of a larger job (its manifest
    // then carries its numbers, so slices never share one).
    int first = 1;
    int count = 0;
    bool slice = false;
    bool impressionsOnly = false;

    // Whether the job writes the label kind of that name.
    bool writes(const char* kind) const;
};

// The layout of a job with these settings below root (a fingerprint job's tree,
// or the tree of an impressions-only job, whose impressions lie in
// root/Impression_k/<entry>/).
JobLayout job_layout(const RunSettingsBlock& s, const std::string& root);
// The same below s.OutDir.
JobLayout job_layout(const RunSettingsBlock& s);

// Number of the sub-directory of fingerprint n (whole-number arithmetic: exact for
// every int).
int directory_number(int n, int fingerPerDir);

std::string master_path(const JobLayout& s, int n);
std::string impression_path(const JobLayout& s, int k, int n);
std::string manifest_part_path(const JobLayout& s, int n);
// The file of a label kind of the master (k = 0) or of impression k.
std::string label_path(const JobLayout& s, const labels::LabelKind& kind, int k, int n);
// The top directory of a label kind's files of the master (k = 0) or impression k.
std::string label_directory(const JobLayout& s, const labels::LabelKind& kind, int k);
std::string meta_info_path(const JobLayout& s, int n);

// The job's manifest at the root of its tree: manifest.jsonl, or for a slice of a
// job (slice) manifest-<first>-<last>.jsonl, so slices never share a file.
std::string manifest_path(const JobLayout& s);

// The same file's name with another extension: "a/b.png" and "xyt" give "a/b.xyt".
std::string with_extension(const std::string& path, const std::string& extension);

// path relative to the job's root, or path itself when it lies
// elsewhere.
std::string relative_to_root(const JobLayout& s, const std::string& path);

// Every file a finished fingerprint n has under the job's settings.
std::vector<std::string> fingerprint_files(const JobLayout& s, int n);

// The directories that hold the files of directory number d (those of
// fingerprint_files); without d the directories above them.
std::vector<std::string> fingerprint_directories(const JobLayout& s, std::optional<int> d);

// An impressions-only job's files of input file `file` of input entry `entry`
// (entry "." holds the files lying directly in the input directory): impression k
// (Impression_k/<entry>/<file>, the entry written as it is), and without a level
// for ".": the label files of impression k (<directory>_k/<entry>/<name>.<extension>
// of its kind, <name> the file's name without its last extension) and the
// manifest's part (Manifest/<entry>/<file>.jsonl).
std::string input_impression_path(const JobLayout& s, int k, const std::string& entry, const std::string& file);
std::string input_label_path(const JobLayout& s, const labels::LabelKind& kind, int k, const std::string& entry,
                             const std::string& file);
std::string input_manifest_part_path(const JobLayout& s, const std::string& entry, const std::string& file);
// The impression's path as the manifest names it (no level for ".").
std::string input_impression_name(const JobLayout& s, int k, const std::string& entry, const std::string& file);

// The tar file of numbered directory d of a packed job, and the directory that
// holds them.
std::string shards_dir(const JobLayout& s);
std::string shard_path(const JobLayout& s, int d);

// The member name in its directory's tar file of path, one of fingerprint_files(s, n).
std::string shard_member_name(const JobLayout& s, const std::string& path, int n);

// How the manifest and the pair lists name file `path` of fingerprint n: relative
// to the root, or in a packed job its shard and member ("Shards/fp_000001.tar:m").
std::string manifest_name(const JobLayout& s, const std::string& path, int n);
