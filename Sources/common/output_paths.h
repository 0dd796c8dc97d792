#pragma once
// Names in the output tree of a fingerprint job: fingerprint n lies in the
// numbered sub-directory fp_d with d = ceil(n / FingerPerDir), as
//   Fingerprints/fp_d/n.<ImageType>        the master
//   Meta Info/fp_d/n.txt                   its meta information (SaveMetaInfo)
//   Impression_k/fp_d/n.<ImageType>        its impressions, k = 1..ImprPerFinger
// below the directories RunSettings holds for the running job.

#include <optional>
#include <string>
#include <vector>

#include "run_settings.h"

// Number of the sub-directory of fingerprint n (whole-number arithmetic: exact for
// every int).
int directory_number(int n, int fingerPerDir);

std::string master_path(const RunSettingsBlock& s, int n);
std::string meta_info_path(const RunSettingsBlock& s, int n);
std::string impression_path(const RunSettingsBlock& s, int k, int n);

// Every file a finished fingerprint n has under the job's settings.
std::vector<std::string> fingerprint_files(const RunSettingsBlock& s, int n);

// The directories that hold the files of directory number d: Fingerprints/fp_d,
// Meta Info/fp_d (SaveMetaInfo) and Impression_k/fp_d; without d the directories
// above them.
std::vector<std::string> fingerprint_directories(const RunSettingsBlock& s, std::optional<int> d);
