// Writes the 2000 installed density maps into <dir>/Densitymaps with the generator's
// own synthesis, from a fixed seed on one generator.
#include <cstdio>
#include <filesystem>
#include <string>

#include "run_settings.h"

int main(int argc, char** argv)
{
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
    set_defaults();
    std::filesystem::create_directories(root / "Densitymaps");
    RunSettings.densityMapDir = (root / "Densitymaps").string();
    RunSettings.densityMapCount = 2000;
    // The density map synthesis lands with the master generator.
    std::fprintf(stderr, "make_densitymaps: density map synthesis is not available yet\n");
    return 0;
}
