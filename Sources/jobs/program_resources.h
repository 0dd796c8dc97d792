#pragma once
// The synthesis's read-only data for this process, taken from the run settings
// (and, through synthesis_settings.h, the synthesis settings of a job).
//
// The program loads the resources once (a command-line run before its job, the
// windows at start-up) from the data directories RunSettings points at; every
// job's generators and impression models then share them.

#include <memory>

#include "generator_settings.h"
#include "synthesis_settings.h"
#include "run_settings.h"
#include "synthesis_resources.h"

// Loads the filter bank (unless the run makes impressions only) and the noise
// blobs from RunSettings' data directories; on success they become the process's
// resources. On failure the status names the set and the file; resources loaded by
// an earlier call stay.
ResourceLoadStatus load_program_resources(BankSource source = BankSource::PackWhenCurrent);

// The process's resources (null before a load succeeded).
std::shared_ptr<const velkor::SynthesisResources> program_resources();
void release_program_resources();

// Where RunSettings says the data lies.
velkor::ResourceLocation resource_location(const RunSettingsBlock& s);

