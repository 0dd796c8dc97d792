// Prints how well our ground-truth minutiae agree with an independent extractor:
// on masters, and on impressions of them at noise levels 0, 2 and 4 (the carried
// minutiae). For each: the share of ground-truth minutiae with a detected minutia
// within 8 pixels, the share of detected minutiae with a ground-truth one within 8
// pixels (both counted at least 10 pixels inside the inked region), and the median
// direction difference of the matched pairs.
//
//   minutiae_agreement [-masters n] [-seed s] [-rot deg] [-trans px] [-scratches n]
//                      [-each] [-draw existing-dir] [-ridges classic|natural]
//
// -each prints the figures of every master and its noise-0 impression; -draw writes
// each master and impression, twice enlarged, with both sides' minutiae drawn on it
// (ground truth: green endings, blue bifurcations, with their directions; detected:
// red crosses; the grey line bounds where minutiae count).
// Defaults: 20 masters from seed 1 with the natural class distribution, rotation 10
// degrees, translation 5 pixels, 2..4 scratches. Run it in a directory holding
// Filterbank/, Densitymaps/ and noise_blob/ (the build directory).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "generator.h"
#include "minutiae_agreement.h"
#include "tool_data.h"

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print_line(const char* what, const Agreement& a)
{
    std::printf("%-22s truth %4d/%4d = %5.1f %%   detected %4d/%4d = %5.1f %%   direction median %5.1f deg"
                "   kinds %5.1f %%\n",
                what, a.truthMatched, a.truthCounted, 100 * a.truth_share(), a.detectedMatched, a.detectedCounted,
                100 * a.detected_share(), median(a.directionDifferences), 100 * a.kind_share());
}

} // namespace

int main(int argc, char** argv)
{
    int masters = 20;
    uint32_t seed = 1;
    int rotation = 10, translation = 5, scratches = 4;
    bool perMaster = false, natural = false;
    std::string drawDir;
    for (int a = 1; a < argc; ++a) {
        const bool hasValue = a + 1 < argc;
        if (!std::strcmp(argv[a], "-masters") && hasValue)
            masters = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "-seed") && hasValue)
            seed = uint32_t(std::strtoul(argv[++a], nullptr, 10));
        else if (!std::strcmp(argv[a], "-rot") && hasValue)
            rotation = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "-trans") && hasValue)
            translation = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "-scratches") && hasValue)
            scratches = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "-draw") && hasValue)
            drawDir = argv[++a];
        else if (!std::strcmp(argv[a], "-ridges") && hasValue)
            natural = !std::strcmp(argv[++a], "natural");
        else if (!std::strcmp(argv[a], "-each"))
            perMaster = true;
        else {
            std::printf("usage: minutiae_agreement [-masters n] [-seed s] [-rot deg] [-trans px] [-scratches n] [-each]\n"
                        "                          [-draw existing-dir] [-ridges classic|natural]\n");
            return 2;
        }
    }
    velkor::GeneratorSettings settings;
    settings.impressions.rotation = rotation;
    settings.impressions.translation = translation;
    settings.impressions.scratches = {std::min(2, scratches), scratches};
    settings.ridges = natural ? velkor::RidgeSynthesis::Natural : velkor::RidgeSynthesis::Classic;
    const std::shared_ptr<const velkor::SynthesisResources> resources = load_build_directory_data();
    if (!resources)
        return 1;

    const std::vector<int> levels = {0, 2, 4};
    Agreement master;
    std::vector<Agreement> impressions(levels.size());
    velkor::Generator g(settings, resources);
    for (int k = 0; k < masters; ++k) {
        const uint32_t masterSeed = seed + uint32_t(k);
        const FingerprintAgreement f = measure_fingerprint(g, masterSeed, levels);
        if (f.impressions.size() != levels.size()) {
            std::printf("master %d could not be made\n", k + 1);
            return 1;
        }
        master += f.master.agreement;
        for (size_t i = 0; i < levels.size(); ++i)
            impressions[i] += f.impressions[i].agreement;
        if (perMaster) {
            const std::string name = "seed " + std::to_string(masterSeed) + " class " + std::to_string(g.fpClass);
            print_line(name.c_str(), f.master.agreement);
            print_line("  noise 0", f.impressions[0].agreement);
        }
        if (!drawDir.empty()) {
            const std::string stem = drawDir + "/" + std::to_string(masterSeed);
            bool written = cv::imwrite(stem + "_master.png", draw_view(f.master));
            for (size_t i = 0; i < levels.size(); ++i)
                written = cv::imwrite(stem + "_noise" + std::to_string(levels[i]) + ".png", draw_view(f.impressions[i])) &&
                          written;
            if (!written) {
                std::printf("cannot write the drawings into %s\n", drawDir.c_str());
                return 1;
            }
        }
    }
    std::printf("%d masters from seed %u, rotation %d, translation %d, scratches up to %d\n", masters, seed, rotation,
                translation, scratches);
    print_line("masters", master);
    for (size_t i = 0; i < levels.size(); ++i)
        print_line(("impressions noise " + std::to_string(levels[i])).c_str(), impressions[i]);
    return 0;
}
