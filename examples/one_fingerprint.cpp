// one_fingerprint SEED N OUT.png
//
// Writes master fingerprint N of seed SEED to OUT.png: the same picture that
//     velkor -seedmode index -seed SEED -start N -num 1 -itype png
// writes, made in memory by the library. The data is found as the velkor program
// finds it (VELKOR_DATA, the working directory, the installed data).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <velkor/velkor.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::printf("usage: one_fingerprint SEED N OUT.png\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long seed = std::strtoul(argv[1], &end, 10);
    const bool seedRead = *end == '\0';
    const long long number = std::strtoll(argv[2], &end, 10);
    if (!seedRead || *end != '\0') {
        std::printf("SEED and N are whole numbers\n");
        return 2;
    }
    try {
        velkor::Settings settings;
        settings.seed = uint32_t(seed);
        settings.minutiae = false;
        settings.masks = false;
        velkor::Synthesizer synthesis(settings, velkor::load_resources());
        const velkor::Fingerprint fingerprint = synthesis.make(number);
        velkor::save_image(fingerprint.master, argv[3]);
        std::printf("fingerprint %lld of seed %lu (%s) written to %s\n", number, seed,
                    fingerprint.pattern_name().c_str(), argv[3]);
    } catch (const velkor::Error& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}
