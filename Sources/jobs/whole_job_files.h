#pragma once
// The files that cover a whole job: its manifest.jsonl (the lines of every
// fingerprint, from their Manifest parts), a packed job's shard index and manifest,
// and its comparison protocol's pair lists. A job run in one piece writes them when
// it ends; a job run in slices (each slice writes its own numbers' files) gets them
// from `velkor -finish <dir>` once every slice is done.

#include <string>
#include <vector>

#include "output_layout.h"

// Writes the whole job's files the layout asks for (none for a job that asks for
// none); the paths that could not be written or read are returned.
std::vector<std::string> write_whole_job_files(const JobLayout& s);

// How many of those files the layout asks for, and their paths.
int whole_job_file_count(const JobLayout& s);
std::vector<std::string> whole_job_file_paths(const JobLayout& s);
