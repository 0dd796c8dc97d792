#pragma once
// Names in the output tree of a fingerprint job: fingerprint n lies in the
// numbered sub-directory fp_d with d = ceil(n / FingerPerDir), as
//   Fingerprints/fp_d/n.<ImageType>        the master
//   Meta Info/fp_d/n.txt                   its meta information (SaveMetaInfo)
//   Impression_k/fp_d/n.<ImageType>        its impressions, k = 1..ImprPerFinger
//   Minutiae/fp_d/n.xyt, n.fmr             the master's minutiae (SaveMinutiae;
//                                          the ISO record with SaveMinutiaeIso)
//   Impression_k/fp_d/n.xyt, n.fmr         each impression's minutiae, beside it
//   Masks_k/fp_d/n.png                     each impression's fingertip region (SaveMasks)
//   Manifest/fp_d/n.jsonl                  the manifest lines of the fingerprint
//                                          (SaveManifest)
// below the directories RunSettings holds for the running job. The ISO record's
// extension .fmr is the record's own format identifier ("FMR").
//
// A packed job (Pack tar) keeps no loose files: the files of the fingerprints of
// directory d go into one tar file, OutDir/Shards/fp_d.tar, whose members are named
// after the usual convention of sample-per-base-name loaders: the fingerprint number
// in nine digits, a tag for the file's place in the loose tree, and the rest of its
// name, e.g.
//   000001234.master.png    Fingerprints/fp_2/1234.png
//   000001234.impr1.png     Impression_1/fp_2/1234.png
//   000001234.meta.txt      Meta Info/fp_2/1234.txt

#include <optional>
#include <string>
#include <vector>

#include "run_settings.h"

// The job's top directories below OutDir: Fingerprints, Meta Info, Impression
// (Impression_k for impression k).
void set_output_directories(RunSettingsBlock& s);

// Number of the sub-directory of fingerprint n (whole-number arithmetic: exact for
// every int).
int directory_number(int n, int fingerPerDir);

std::string master_path(const RunSettingsBlock& s, int n);
std::string meta_info_path(const RunSettingsBlock& s, int n);
std::string impression_path(const RunSettingsBlock& s, int k, int n);
std::string minutiae_path(const RunSettingsBlock& s, int n);
std::string minutiae_record_path(const RunSettingsBlock& s, int n);
std::string impression_minutiae_path(const RunSettingsBlock& s, int k, int n);
std::string impression_record_path(const RunSettingsBlock& s, int k, int n);
std::string mask_path(const RunSettingsBlock& s, int k, int n);
std::string manifest_part_path(const RunSettingsBlock& s, int n);

// The job's manifest at the root of its tree: manifest.jsonl, or for a slice of a
// job (sliceJob) manifest-<first>-<last>.jsonl, so slices never share a file.
std::string manifest_path(const RunSettingsBlock& s);

// The same file's name with another extension: "a/b.png" and "xyt" give "a/b.xyt".
std::string with_extension(const std::string& path, const std::string& extension);

// path relative to the job's root (outputRoot), or path itself when it lies
// elsewhere.
std::string relative_to_root(const RunSettingsBlock& s, const std::string& path);

// Every file a finished fingerprint n has under the job's settings.
std::vector<std::string> fingerprint_files(const RunSettingsBlock& s, int n);

// The directories that hold the files of directory number d (those of
// fingerprint_files); without d the directories above them.
std::vector<std::string> fingerprint_directories(const RunSettingsBlock& s, std::optional<int> d);

// The tar file of numbered directory d of a packed job, and the directory that
// holds them.
std::string shards_dir(const RunSettingsBlock& s);
std::string shard_path(const RunSettingsBlock& s, int d);

// The member name in its directory's tar file of path, one of fingerprint_files(s, n).
// A file below another top directory than the three above is tagged with that
// directory's name in lower case without spaces.
std::string shard_member_name(const RunSettingsBlock& s, const std::string& path, int n);
