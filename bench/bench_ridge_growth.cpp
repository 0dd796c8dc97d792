// Ridge growth, reference form against fast form, on the same fingerprints in one
// run, single-threaded. The time column is milliseconds per master: BM_RidgeGrowth
// times the growth (filter indices, four dilations, six passes), BM_WholeMaster
// steps 1 to 7 of a master (no files written). Compare the CPU column on a busy
// machine.
// Run from the build directory (it reads Filterbank/ and Densitymaps/).
//
// The memory of one generator is reported as counters: its grids and images, and
// the fast form's working buffers after a master.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "filter_bank.h"
#include "generator.h"
#include "noise.h"
#include "run_settings.h"

namespace {

bool load_resources()
{
    static bool loaded = [] {
        set_defaults();
        RunSettings.densityMapCount = 2000;
        const ResourceLoadStatus status = load_filter_bank_data();
        if (status.failure != ResourceFailure::None) {
            std::printf("cannot load the resources: %s\n", status.detail.c_str());
            return false;
        }
        return true;
    }();
    return loaded;
}

// Prepares fingerprint `index` of a fixed sequence up to the start of the growth.
void prepare(velkor::Generator& g, int index)
{
    RunSettings.ClassDistr = 1 + index % 6;
    g.randomState = 1000u + uint32_t(index);
    g.choose_class();
    g.place_singular_points();
    g.draw_correction_tables();
    g.plant_seeds();
    g.compute_orientation_map();
    g.load_density_map();
}

void BM_RidgeGrowth(benchmark::State& state, velkor::FilterForm form)
{
    if (!load_resources()) {
        state.SkipWithError("resources missing");
        return;
    }
    velkor::Generator g;
    g.filterForm = form;
    int index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(g, index++ % 12);
        state.ResumeTiming();
        g.grow_ridges();
        benchmark::DoNotOptimize(g.ridgeImage[200][130]);
    }
}

void BM_WholeMaster(benchmark::State& state, velkor::FilterForm form)
{
    if (!load_resources()) {
        state.SkipWithError("resources missing");
        return;
    }
    velkor::Generator g;
    g.filterForm = form;
    g.randomState = 4242u;
    RunSettings.ClassDistr = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g.make_master());

    // Memory of one generator besides the shared filter bank.
    const double grid = double(RunSettings.gridRows()) * RunSettings.gridCols() * 4.0;
    const double masterGrids = 8 * grid + g.masterImage.total() * g.masterImage.elemSize();
    const noise::Noise& n = *g.impressionNoise;
    const double impression = 3.0 * 400 * 275 * 4 + double(n.workImage.total() * n.workImage.elemSize()) +
                              double(n.degradedMaster.total() * n.degradedMaster.elemSize()) +
                              double(n.maskCanvas.total() * n.maskCanvas.elemSize());
    state.counters["generator_MB"] = (masterGrids + impression + double(g.fast_form_bytes())) / 1e6;
    state.counters["fast_buffers_MB"] = double(g.fast_form_bytes()) / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(BM_RidgeGrowth, reference, velkor::FilterForm::Reference)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK_CAPTURE(BM_RidgeGrowth, fast, velkor::FilterForm::Fast)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK_CAPTURE(BM_WholeMaster, reference, velkor::FilterForm::Reference)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK_CAPTURE(BM_WholeMaster, fast, velkor::FilterForm::Fast)->Unit(benchmark::kMillisecond)->Iterations(120);

BENCHMARK_MAIN();
