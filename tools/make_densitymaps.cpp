// Writes the 2000 installed density maps into <dir>/Densitymaps with the generator's
// own synthesis, from a fixed seed on one generator, so every build makes the same set.
#include <cstdio>
#include <filesystem>
#include <string>

#include "density_maps.h"
#include "file_output.h"

int main(int argc, char** argv)
{
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
    std::error_code error;
    std::filesystem::create_directories(root / "Densitymaps", error);
    const velkor::DensityMapSet set{(root / "Densitymaps").string(), velkor::DensityMapSet::standardCount};

    velkor::DensityMaps generator(velkor::GeneratorSettings(), nullptr);
    generator.randomState = 20261215u;
    for (int n = 1; n <= set.count; ++n) {
        generator.fpNumber = n;
        // No resolution field: the maps are not fingerprint pictures.
        if (!write_image_file(set.path(n), generator.make_density_map(), nullptr, image_format::Resolution::None)) {
            std::fprintf(stderr, "make_densitymaps: cannot write %s\n", set.path(n).c_str());
            return 1;
        }
    }
    std::string firstBad;
    if (!velkor::check_density_map_set(set, &firstBad)) {
        std::fprintf(stderr, "make_densitymaps: %s\n", firstBad.c_str());
        return 1;
    }
    return 0;
}
