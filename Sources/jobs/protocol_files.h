#pragma once
// The comparison protocol of a fingerprint job (Protocol fvc or all): which
// impressions a matcher compares, written beside the manifest when the job ends.
//
//   pairs-genuine.txt    every pair of impressions of one finger: for impressions
//                        j < k of fingerprint n, "probe gallery" with impression k
//                        as the probe and impression j as the gallery;
//   pairs-impostor.txt   fvc: impression 1 of fingerprint m against impression 1 of
//                        every earlier fingerprint n < m ("m_1 n_1"); all: every
//                        impression of m against every impression of each n < m;
//   correspondences.jsonl  (with minutiae) for every genuine pair, in the same
//                        order, the minutiae both impressions hold:
//                        {"probe": P, "gallery": G, "minutiae": [[i, j, id], ...]}
//                        with i and j the minutia's line (from 0) in the probe's and
//                        the gallery's .xyt file and id the master's number of it
//                        (the .ids files beside them, ascending id).
// Paths are relative to the job's root; in a packed job "Shards/fp_000001.tar:member".
// A slice of a larger job writes its own numbers' pairs, pairs-genuine-<first>-
// <last>.txt and so on (its impostor pairs do not cross into other slices).
//
// With F fingerprints of K impressions: fvc F K (K - 1) / 2 genuine and
// F (F - 1) / 2 impostor pairs; all the same genuine and K^2 F (F - 1) / 2
// impostor pairs. The lists are streamed to their files, not held.

#include <string>
#include <vector>

#include "output_layout.h"

// The files of the job's protocol: "genuine", "impostor", "correspondences".
std::string protocol_file_path(const JobLayout& s, const std::string& kind);

// The name of impression k of fingerprint n in the lists.
std::string pair_name(const JobLayout& s, int k, int n);

// Writes the job's pair lists (and correspondences when it writes minutiae ids);
// the paths that could not be written or read are returned.
std::vector<std::string> write_protocol_files(const JobLayout& s);
