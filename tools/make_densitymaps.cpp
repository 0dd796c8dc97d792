// Writes the 2000 installed density maps into <dir>/Densitymaps with the generator's
// own synthesis, from a fixed seed on one generator, so every build makes the same set.
#include <cstdio>
#include <filesystem>
#include <string>

#include "density_maps.h"
#include "run_settings.h"

int main(int argc, char** argv)
{
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
    set_defaults();
    std::error_code error;
    std::filesystem::create_directories(root / "Densitymaps", error);
    RunSettings.densityMapDir = (root / "Densitymaps").string();
    RunSettings.densityMapCount = 2000;

    velkor::DensityMaps generator;
    generator.randomState = 20261215u;
    for (int n = 1; n <= RunSettings.densityMapCount; ++n) {
        generator.fpNumber = n;
        generator.make_density_map();
    }
    std::string firstBad;
    if (!velkor::check_density_map_set(&firstBad)) {
        std::fprintf(stderr, "make_densitymaps: %s\n", firstBad.c_str());
        return 1;
    }
    return 0;
}
