#pragma once
// Shared set-up of the master synthesis tests: default settings and the filter bank,
// noise blobs and density maps of the build directory (the tests' working directory).

#include <gtest/gtest.h>

#include "generator.h"
#include "program_resources.h"
#include "run_settings.h"

class MasterEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        set_defaults();
        const ResourceLoadStatus status = load_program_resources();
        ASSERT_EQ(status.failure, ResourceFailure::None) << status.detail;
    }
    void TearDown() override { release_program_resources(); }
};

// Puts back the settings a test may change.
inline void reset_master_settings()
{
    set_defaults();
    RunSettings.SaveMetaInfo = false;
}

// The settings a job of the current run settings gives its generators (seed 0
// unless given).
inline velkor::GeneratorSettings job_settings(uint32_t seed = 0) { return generator_settings(RunSettings, seed); }

// The resources the environment loaded.
inline std::shared_ptr<const velkor::SynthesisResources> test_resources() { return program_resources(); }
