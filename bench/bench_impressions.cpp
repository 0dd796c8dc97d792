// Cost of one impression by step, single thread: the preparation of a master
// (scratches and the 5000 noise blobs, stamped from the blob pixel lists and, for
// comparison, by scanning the blob images), the fingertip outline and fill, the
// blobs by noise level, the edge dirt, clip and smoothing, the distortion and the
// encoding; a whole impression written to a file; and one master made with the
// fast ridge growth, to compare against.
//
// Run from the build directory (it reads Filterbank/, Densitymaps/, noise_blob/).
#include <benchmark/benchmark.h>

#include <QDir>
#include <cmath>
#include <cstdio>

#include "program_resources.h"
#include "file_output.h"
#include "generator.h"
#include "image_format.h"
#include "noise.h"
#include "random_source.h"
#include "run_settings.h"

namespace {

bool load_resources()
{
    static bool loaded = [] {
        set_defaults();
        RunSettings.NumScratches = {2, 4};
        const ResourceLoadStatus status = load_program_resources();
        if (status.failure != ResourceFailure::None) {
            std::fprintf(stderr, "cannot load the resources: %s\n", status.detail.c_str());
            return false;
        }
        return true;
    }();
    return loaded;
}

// A master of the ridge growth, made once, as the input of every impression.
const cv::Mat& sample_master()
{
    static cv::Mat master = [] {
        velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
        g.randomState = 11;
        g.classRandomState = 12;
        g.make_master();
        return g.masterImage.clone();
    }();
    return master;
}

// A Noise prepared as the master pipeline prepares it, with noise level `level`.
void prepare(noise::Noise& n, int level)
{
    n.rotationMax = noise::Noise::rotation_limit(10);
    n.rotationMin = -n.rotationMax;
    n.translationMax = 5;
    n.translationMin = -5;
    n.noiseLevelLow = n.noiseLevelHigh = level;
    cv::Mat master = sample_master().clone();
    n.add_scratches(master, 0.5);
    master.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);
    n.add_noise_blobs(n.workImage);
    n.workImage.copyTo(n.degradedMaster);
    noise::copy_grid(n.imageGrid, n.whiteGrid);
}

void restart_impression(noise::Noise& n)
{
    n.degradedMaster.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);
}

void BM_NoiseBlobs(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    for (auto _ : state) {
        sample_master().copyTo(n.workImage);
        n.add_noise_blobs(n.workImage);
        benchmark::DoNotOptimize(n.workImage.data);
    }
}
BENCHMARK(BM_NoiseBlobs)->Unit(benchmark::kMillisecond);

// The same 5000 stamps and restore, each stamp scanning the blob image.
void BM_NoiseBlobsScan(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    for (auto _ : state) {
        sample_master().copyTo(n.workImage);
        for (int round = 0; round < 5000; ++round) {
            const float u1 = n.draw_unit();
            const int x = int(std::floor(u1 * noise::impressionWidth));
            const float u2 = n.draw_unit();
            const int y = int(std::floor(u2 * noise::impressionHeight));
            const int index = 1 + int(n.draw_unit() * 100) % 2;
            n.stamp_blob_scan(noise::impressionOffset + x, noise::impressionOffset + y, index, n.workImage);
        }
        for (int r = 0; r < n.workImage.rows; ++r)
            for (int c = 0; c < n.workImage.cols; ++c)
                if (n.imageGrid[r][c] != 0)
                    noise::Noise::whiten(n.workImage, r, c);
        benchmark::DoNotOptimize(n.workImage.data);
    }
}
BENCHMARK(BM_NoiseBlobsScan)->Unit(benchmark::kMillisecond);

void BM_FingertipMask(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    for (auto _ : state)
        n.make_fingertip_mask();
}
BENCHMARK(BM_FingertipMask)->Unit(benchmark::kMillisecond);

// Blobs by noise level (level 0: 0..8000 stamps, 4000 on average; level 4: 16000..24000).
void BM_LevelBlobs(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        restart_impression(n);
        state.ResumeTiming();
        n.add_level_blobs(n.workImage);
    }
}
BENCHMARK(BM_LevelBlobs)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_EdgeDirt(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    n.make_fingertip_mask();
    for (auto _ : state) {
        state.PauseTiming();
        restart_impression(n);
        state.ResumeTiming();
        n.add_edge_dirt(n.workImage);
    }
}
BENCHMARK(BM_EdgeDirt)->Unit(benchmark::kMillisecond);

void BM_ClipSmoothRestore(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    n.make_fingertip_mask();
    for (auto _ : state) {
        state.PauseTiming();
        restart_impression(n);
        state.ResumeTiming();
        n.clip_to_fingertip(n.workImage);
        n.smooth_and_restore_white(n.workImage);
    }
}
BENCHMARK(BM_ClipSmoothRestore)->Unit(benchmark::kMillisecond);

void BM_Distortion(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    for (auto _ : state)
        n.distort();
}
BENCHMARK(BM_Distortion)->Unit(benchmark::kMillisecond);

// The reference form, every weight computed on the spot.
void BM_DistortionReference(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    for (auto _ : state)
        n.distort_reference();
}
BENCHMARK(BM_DistortionReference)->Unit(benchmark::kMillisecond);

// Encoding of the 8-bit impression, in memory, by file type, as the program
// encodes it (image_format.h).
void BM_Encoding(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    static const char* const types[] = {".png", ".jpg", ".bmp"};
    const char* type = types[state.range(0)];
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    n.distort();
    cv::Mat output(noise::impressionRows, noise::impressionCols, CV_8UC1);
    std::vector<uchar> bytes;
    noise::Noise::grid_to_image(n.imageGrid, output);
    for (auto _ : state) {
        image_format::encode_image(output, type + 1, image_format::Resolution::Ppi500, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel(type);
}
BENCHMARK(BM_Encoding)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One whole impression: restart from the degraded master, fingertip, distortion,
// PNG or JPEG file.
void BM_Impression(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    const std::string path = QDir::tempPath().toStdString() + (state.range(0) ? "/bench_impression.jpg" : "/bench_impression.png");
    noise::Noise n(impression_settings(RunSettings), program_resources()->noiseBlobs);
    prepare(n, 0);
    for (auto _ : state) {
        restart_impression(n);
        n.shape_fingertip(n.workImage);
        n.distort();
        n.render_impression();
        write_image_file(path, n.impression, nullptr);
    }
    std::remove(path.c_str());
    state.SetLabel(state.range(0) ? "jpg" : "png");
}
BENCHMARK(BM_Impression)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One master with the fast ridge growth (no file), for the ratio.
void BM_Master(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
    g.randomState = 21;
    g.classRandomState = 22;
    for (auto _ : state)
        g.make_master();
}
BENCHMARK(BM_Master)->Unit(benchmark::kMillisecond);

// The orientation map of a whorl (two pairs of singular points): the fast form
// (corrections looked up per offset) and, with argument 1, every cell by
// orientation_at (the reference).
void BM_OrientationMap(benchmark::State& state)
{
    if (!load_resources())
        return state.SkipWithError("resources");
    const velkor::GeneratorSettings settings = generator_settings(RunSettings, 0);
    velkor::Generator g(settings, program_resources());
    g.randomState = 21;
    g.classRandomState = 22;
    g.fpClass = 6;
    g.place_singular_points();
    g.draw_correction_tables();
    const int rows = g.orientationMap.rows(), cols = g.orientationMap.cols();
    const int offset = settings.geometry.offset;
    for (auto _ : state) {
        if (state.range(0) == 0)
            g.compute_orientation_map();
        else
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j)
                    g.orientationMap[i][j] = g.orientation_at(i - offset, j - offset, 6);
        benchmark::DoNotOptimize(g.orientationMap[0]);
    }
    state.SetLabel(state.range(0) == 0 ? "fast" : "reference");
}
BENCHMARK(BM_OrientationMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
