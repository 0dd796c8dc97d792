#pragma once
// What a packed job (Pack tar) writes beside its shards when it ends:
//   Shards/shardindex.json   each shard of the job and its number of samples (one a
//                            picture: the master and each impression), in the form
//                            sample-per-key loaders index shards with:
//                            {"__kind__": "wids-shard-index-v1", "wids_version": 1,
//                             "shardlist": [{"url": "fp_000001.tar", "nsamples": 3000}, ...]}
//   manifest.jsonl           (with SaveManifest) every manifest line of the job, read
//                            from the shards' .manifest.jsonl members in order; the
//                            lines name shard members (output_layout.h).
// A slice of a larger job writes shardindex-<first>-<last>.json and its own
// manifest (manifest-<first>-<last>.jsonl) for its numbers.

#include <string>
#include <vector>

#include "output_layout.h"

std::string shard_index_path(const JobLayout& s);

// Writes both; the paths that could not be written or read are returned.
std::vector<std::string> write_packed_job_files(const JobLayout& s);
