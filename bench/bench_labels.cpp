// Cost of the labels, single thread, beside what they label: a master with two
// impressions (ridge growth, the degraded master, two fingertips and distortions,
// no files), the ground-truth minutiae of a master, the labels of one impression
// (the moved fingertip region and the carried minutiae), the minutiae files' text
// and record, and setting 500 ppi in an encoded PNG and JPEG.
//
// LabelsOfMasterWithTwoImpressions is MasterMinutiae + 2 x ImpressionLabels + the
// .xyt texts: compare it with MasterWithTwoImpressions of the same run.
//
// Run from the build directory (it reads Filterbank/, Densitymaps/, noise_blob/).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "program_resources.h"
#include "generator.h"
#include "impression_minutiae.h"
#include "minutiae.h"
#include "minutiae_files.h"
#include "noise.h"
#include "point_mapping.h"
#include "random_source.h"
#include "run_settings.h"

namespace {

bool load_resources()
{
    static bool loaded = [] {
        set_defaults();
        RunSettings.NumScratches = {2, 4};
        RunSettings.Rotation = 10;
        RunSettings.Translation = 5;
        const ResourceLoadStatus status = load_program_resources();
        if (status.failure != ResourceFailure::None) {
            std::fprintf(stderr, "cannot load the resources: %s\n", status.detail.c_str());
            return false;
        }
        return true;
    }();
    return loaded;
}

// A generator holding one master, its degraded copy and one impression made.
velkor::Generator& sample()
{
    static velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
    static bool made = [] {
        g.randomState = 11;
        g.classRandomState = 12;
        if (!g.make_master())
            return false;
        noise::Noise& n = *g.impressionNoise;
        n.set_ranges_from_settings();
        n.add_scratches(g.masterImage, random_unit(g.randomState));
        g.masterImage.copyTo(n.workImage);
        noise::Noise::image_to_grid(n.workImage, n.imageGrid);
        noise::Noise::binarize_grid(n.imageGrid);
        n.make_degraded_master();
        n.degradedMaster.copyTo(n.workImage);
        noise::Noise::image_to_grid(n.workImage, n.imageGrid);
        noise::Noise::binarize_grid(n.imageGrid);
        n.shape_fingertip(n.workImage);
        n.distort();
        return true;
    }();
    (void)made;
    return g;
}

void BM_MasterWithTwoImpressions(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
    g.randomState = 21;
    g.classRandomState = 22;
    noise::Noise& n = *g.impressionNoise;
    for (auto _ : state) {
        g.make_master();
        n.set_ranges_from_settings();
        n.add_scratches(g.masterImage, random_unit(g.randomState));
        g.masterImage.copyTo(n.workImage);
        noise::Noise::image_to_grid(n.workImage, n.imageGrid);
        noise::Noise::binarize_grid(n.imageGrid);
        n.make_degraded_master();
        for (int k = 0; k < 2; ++k) {
            n.degradedMaster.copyTo(n.workImage);
            noise::Noise::image_to_grid(n.workImage, n.imageGrid);
            noise::Noise::binarize_grid(n.imageGrid);
            n.shape_fingertip(n.workImage);
            n.distort();
        }
    }
}
BENCHMARK(BM_MasterWithTwoImpressions)->Unit(benchmark::kMillisecond);

void BM_MasterMinutiae(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    velkor::Generator& g = sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            minutiae::master_minutiae(g.ridgeImage, g.geometry().rows(), g.geometry().cols()));
}
BENCHMARK(BM_MasterMinutiae)->Unit(benchmark::kMillisecond);

void BM_ImpressionLabels(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    velkor::Generator& g = sample();
    const std::vector<minutiae::Minutia> truth =
        minutiae::master_minutiae(g.ridgeImage, g.geometry().rows(), g.geometry().cols());
    const noise::Noise& n = *g.impressionNoise;
    for (auto _ : state) {
        const cv::Mat region = noise::distorted_fingertip_mask(n.fingerMask, n.distortion);
        benchmark::DoNotOptimize(minutiae::carry_minutiae(truth, n.distortion, region));
    }
}
BENCHMARK(BM_ImpressionLabels)->Unit(benchmark::kMillisecond);

// Everything the labels add to a master with two impressions, files' contents
// included (the files themselves are a few hundred bytes).
void BM_LabelsOfMasterWithTwoImpressions(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    velkor::Generator& g = sample();
    const noise::Noise& n = *g.impressionNoise;
    for (auto _ : state) {
        const std::vector<minutiae::Minutia> truth =
            minutiae::master_minutiae(g.ridgeImage, g.geometry().rows(), g.geometry().cols());
        benchmark::DoNotOptimize(minutiae::xyt_text(truth, 400));
        for (int k = 0; k < 2; ++k) {
            const cv::Mat region = noise::distorted_fingertip_mask(n.fingerMask, n.distortion);
            benchmark::DoNotOptimize(minutiae::xyt_text(minutiae::carry_minutiae(truth, n.distortion, region), 400));
        }
    }
}
BENCHMARK(BM_LabelsOfMasterWithTwoImpressions)->Unit(benchmark::kMillisecond);

void BM_MinutiaeFileContents(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    velkor::Generator& g = sample();
    const std::vector<minutiae::Minutia> truth =
        minutiae::master_minutiae(g.ridgeImage, g.geometry().rows(), g.geometry().cols());
    for (auto _ : state) {
        benchmark::DoNotOptimize(minutiae::xyt_text(truth, 400));
        benchmark::DoNotOptimize(minutiae::iso_record(truth, 275, 400, {}));
    }
}
BENCHMARK(BM_MinutiaeFileContents)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
