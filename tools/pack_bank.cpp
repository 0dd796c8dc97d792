// Writes <dir>/Filterbank/bank.pack: the filter bank as the image loader reads it,
// with the size and time of every image file, so that a start-up can skip decoding
// while the images are unchanged (see Sources/master/filter_bank_pack.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "filter_bank.h"
#include "filter_bank_pack.h"

int main(int argc, char** argv)
{
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
    const std::string directory = (root / "Filterbank").string();
    velkor::FilterBank bank;
    const ResourceLoadStatus status =
        velkor::load_filter_bank(directory, velkor::FilterBank::standardFrequencies,
                                 velkor::FilterBank::standardOrientations, BankSource::ImageFiles, bank);
    if (status.failure != ResourceFailure::None) {
        std::fprintf(stderr, "pack_bank: %s\n", status.detail.c_str());
        return 1;
    }
    const std::string problem = velkor::write_filter_bank_pack(directory, bank);
    if (!problem.empty()) {
        std::fprintf(stderr, "pack_bank: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
