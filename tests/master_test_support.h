#pragma once
// Shared set-up of the master synthesis tests: default settings and the filter bank
// and density maps of the build directory (the tests' working directory).

#include <gtest/gtest.h>

#include "filter_bank.h"
#include "run_settings.h"

class MasterEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        set_defaults();
        RunSettings.densityMapCount = 2000;
        const ResourceLoadStatus status = load_filter_bank_data();
        ASSERT_EQ(status.failure, ResourceFailure::None) << status.detail;
    }
    void TearDown() override { free_filter_bank(); }
};

// Puts back the settings a test may change.
inline void reset_master_settings()
{
    set_defaults();
    RunSettings.densityMapCount = 2000;
    RunSettings.SaveMetaInfo = false;
}
