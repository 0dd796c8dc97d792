// Writes <dir>/Filterbank/bank.pack: the filter bank as the image loader reads it,
// with the size and time of every image file, so that a start-up can skip decoding
// while the images are unchanged (see Sources/master/filter_bank_pack.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "filter_bank.h"
#include "filter_bank_pack.h"
#include "run_settings.h"

int main(int argc, char** argv)
{
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
    set_defaults();
    RunSettings.impressionsOnly = false;
    RunSettings.filterBankDir = (root / "Filterbank").string();
    // The blobs are read relative to the working directory.
    std::error_code error;
    std::filesystem::current_path(root, error);
    const ResourceLoadStatus status = load_filter_bank_data(BankSource::ImageFiles);
    if (status.failure == ResourceFailure::FilterBank) {
        std::fprintf(stderr, "pack_bank: %s\n", status.detail.c_str());
        return 1;
    }
    const std::string problem = velkor::write_filter_bank_pack();
    if (!problem.empty()) {
        std::fprintf(stderr, "pack_bank: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
