#pragma once
// The one writer of a job's files: turns what the synthesis made (a fingerprint
// with its impressions and labels, or the impressions of an input file) into the
// files the job's layout asks for, each written whole or not at all. In a packed
// job the worker catches these writes in memory for its tar file.
//
// Order of the files of a fingerprint: the master and its labels, then per
// impression the image and its labels, each in the order of the label table
// (label_kinds.h: mask, minutiae .xyt and .fmr, fields, clean target), then the
// meta-info file and the fingerprint's manifest lines (the master's first, then
// its impressions').

#include <string>
#include <vector>

#include "fingerprint_result.h"
#include "output_layout.h"

class fingerprint_writer {
public:
    // seedModeName: how the manifest names the job's seed mode ("worker", "index").
    fingerprint_writer(JobLayout layout, std::string seedModeName);

    // Writes the files of fingerprint f; returns the paths that could not be
    // written. A fingerprint that was not made is its master's path alone.
    std::vector<std::string> write(const velkor::FingerprintResult& f) const;

    // The impressions of the input file `file` of input entry `entry`, the index-th
    // of an impressions-only job with that seed, made from the input file the
    // manifest names inputName (with its minutiae where the input had them).
    // Returns the paths that could not be written: the impressions first, then the
    // labels.
    std::vector<std::string> write_input_impressions(const std::vector<velkor::ImpressionResult>& impressions,
                                                     const std::string& entry, const std::string& file,
                                                     const std::string& inputName, int64_t index,
                                                     uint32_t seed) const;

    const JobLayout& layout() const { return jobLayout; }

private:
    JobLayout jobLayout;
    std::string seedMode;
};
