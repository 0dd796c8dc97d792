// PNG encoding settings compared in one run, on the two pictures Velkor writes
// most: a master (two-level, black ridges on white) and an impression (mostly
// two-level, with the smoothed grey of its fingertip edge). Each setting is a zlib
// level and strategy and the row filters libpng may use; the label gives the file
// size in bytes. The setting the encoder uses is the one marked "in use"; every
// setting decodes to the same pixels (tests/test_image_resolution.cpp checks the
// one in use).
//
// Run from the build directory (it reads Filterbank/, Densitymaps/, noise_blob/).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <png.h>
#include <zlib.h>

#include "generator.h"
#include "image_format.h"
#include "image_format_detail.h"
#include "noise.h"
#include "program_resources.h"
#include "run_settings.h"

namespace {

using image_format::detail::PngCompression;

struct NamedSetting {
    const char* name;
    PngCompression compression;
};

const NamedSetting settings[] = {
    {"level 1, rle, sub", {Z_BEST_SPEED, Z_RLE, PNG_FILTER_SUB}},
    {"level 1, rle, none", {Z_BEST_SPEED, Z_RLE, PNG_FILTER_NONE}},
    {"level 1, rle, up", {Z_BEST_SPEED, Z_RLE, PNG_FILTER_UP}},
    {"level 1, default, none", {Z_BEST_SPEED, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE}},
    {"level 1, default, sub", {Z_BEST_SPEED, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB}},
    {"level 3, default, none", {3, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE}},
    {"level 6, default, none", {6, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE}},
    {"level 6, default, all", {6, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS}},
    {"huffman only, none", {Z_BEST_SPEED, Z_HUFFMAN_ONLY, PNG_FILTER_NONE}},
    {"libdeflate 1, none", {Z_BEST_SPEED, Z_RLE, PNG_FILTER_NONE, 1}},
    {"libdeflate 2, none", {Z_BEST_SPEED, Z_RLE, PNG_FILTER_NONE, 2}},
    {"libdeflate 4, none", {Z_BEST_SPEED, Z_RLE, PNG_FILTER_NONE, 4}},
    {"libdeflate 6, none", {Z_BEST_SPEED, Z_RLE, PNG_FILTER_NONE, 6}},
};
constexpr int settingCount = int(sizeof settings / sizeof settings[0]);

bool load_resources()
{
    static bool loaded = [] {
        set_defaults();
        const ResourceLoadStatus status = load_program_resources();
        if (status.failure != ResourceFailure::None) {
            std::fprintf(stderr, "cannot load the resources: %s\n", status.detail.c_str());
            return false;
        }
        return true;
    }();
    return loaded;
}

// A master and one of its impressions, made once with the default settings.
struct Pictures {
    cv::Mat master;
    cv::Mat impression;
};

const Pictures& pictures()
{
    static Pictures made = [] {
        velkor::GeneratorSettings synthesis = generator_settings(RunSettings, 0);
        synthesis.impressionsPerFinger = 1;
        velkor::Generator g(synthesis, program_resources());
        g.randomState = 31;
        g.classRandomState = 32;
        const velkor::FingerprintResult fingerprint = g.make_fingerprint(0);
        return Pictures{fingerprint.master, fingerprint.impressions.at(0).image};
    }();
    return made;
}

// Arguments: picture (0 master, 1 impression), setting (index into settings).
void BM_PngSettings(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    const cv::Mat& picture = state.range(0) ? pictures().impression : pictures().master;
    const NamedSetting& setting = settings[state.range(1)];
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        image_format::detail::encode_png(picture, image_format::Resolution::Ppi500, setting.compression, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    const PngCompression used = image_format::detail::png_compression();
    const bool inUse = used.level == setting.compression.level && used.strategy == setting.compression.strategy &&
                       used.filters == setting.compression.filters &&
                       used.deflateLevel == setting.compression.deflateLevel;
    state.SetLabel(std::string(state.range(0) ? "impression: " : "master: ") + setting.name + ", " +
                   std::to_string(bytes.size()) + " bytes" + (inUse ? " (in use)" : ""));
}

void png_arguments(benchmark::internal::Benchmark* b)
{
    for (int picture = 0; picture < 2; ++picture)
        for (int setting = 0; setting < settingCount; ++setting)
            b->Args({picture, setting});
}
BENCHMARK(BM_PngSettings)->Apply(png_arguments)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
