#pragma once
// Which job a tree holds. A job never writes into a directory that holds another
// job's files unless told to replace them (-replace): the tree's settings files
// (Velkor.conf, and the slices' Velkor-<first>-<last>.conf) say which job made it.
//
// The same job is one whose settings file holds the same settings but for those
// that do not change the files: the output directory, the number of threads of an
// index-seeded job, and which numbers it makes. A slice (-start) may make any
// numbers within the job's Velkor.conf; any other job's numbers must include those
// of the job that is there (so a job may be made larger, never smaller: the tree
// would hold fingerprints its Velkor.conf does not name). A tree without settings
// files (or with files that are no settings documents) is no other job's.

#include <optional>
#include <string>

#include "settings_schema.h"

struct RunSettingsBlock;

// Why the tree at dir holds another job than `job` (a job of the section's kind),
// in one line: the settings file, the first setting that differs and its values
// ("Velkor.conf: customSeed seedValue 5 there, 77 here"); nothing when it holds
// none. ownFile: the name of the job's own settings file, left out (a slice that
// has just written it).
std::optional<std::string> other_job_in_tree(const std::string& dir, SettingSection section,
                                             const RunSettingsBlock& job, const std::string& ownFile = {});

// The line a job that will not write into such a tree prints (without "Error: ").
std::string other_job_text(const std::string& dir, const std::string& why);

// Removes the files of every job whose settings files lie in dir (-replace): the
// top directories of their layouts (Fingerprints, Impression_k, the label and
// manifest directories, Shards), the manifests, pair lists and settings files at
// the root. False, with the reason, when something could not be removed.
bool remove_jobs_in_tree(const std::string& dir, std::string* reason);
