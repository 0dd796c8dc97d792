// The natural synthesis against the classic one, single-threaded, from the build
// directory (it reads the data):
// - BM_MasterSideBySide: master n made by the classic synthesis, then by the
//   natural one, on the same thread (so both meet the same load of a busy
//   machine), steps 1 to 7 of a master (no labels, no files); the counters are the
//   processor time of each in ms and their ratio.
// - BM_NaturalGrowth: the natural growth alone (coarse passes until settled, the
//   fine pass) by the reference form, the fast form summing every cell in every
//   pass, and the fast form summing after the first pass only the cells whose
//   window saw a change (the same pattern); counter: cells summed per master.
// - BM_ClassicIncrementalShare: for the classic growth's three full passes, the
//   share of the cells whose window saw a change in the pass before (what the same
//   trick would still have to sum there), as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "generator.h"
#include "natural_flow.h"
#include "natural_master.h"
#include "random_source.h"
#include "tool_data.h"

namespace {

double thread_ms()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

const std::shared_ptr<const velkor::SynthesisResources>& resources()
{
    static const std::shared_ptr<const velkor::SynthesisResources> loaded = load_build_directory_data();
    return loaded;
}

void start(velkor::Generator& g, int n)
{
    g.classRandomState = stream_seed(1, n, 0);
    g.randomState = stream_seed(1, n, 1);
}

void BM_MasterSideBySide(benchmark::State& state)
{
    if (!resources()) {
        state.SkipWithError("no data");
        return;
    }
    velkor::GeneratorSettings settings;
    velkor::Generator classic(settings, resources());
    settings.ridges = velkor::RidgeSynthesis::Natural;
    velkor::Generator natural(settings, resources());
    start(natural, 0);
    natural.make_master(); // the natural banks are made once per process
    double classicMs = 0, naturalMs = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        start(classic, n);
        double t = thread_ms();
        classic.make_master();
        classicMs += thread_ms() - t;
        start(natural, n);
        t = thread_ms();
        natural.make_master();
        naturalMs += thread_ms() - t;
    }
    state.counters["classic_ms"] = classicMs / n;
    state.counters["natural_ms"] = naturalMs / n;
    state.counters["natural_per_classic"] = naturalMs / classicMs;
}

// 0: reference, 1: fast summing every cell, 2: fast and incremental.
void BM_NaturalGrowth(benchmark::State& state)
{
    velkor::Generator g(velkor::GeneratorSettings{});
    velkor::NaturalMaster m(g.geometry().rows(), g.geometry().cols());
    const int form = int(state.range(0));
    for (velkor::NaturalRidges* r : {&m.coarse, &m.fine}) {
        r->form = form == 0 ? velkor::NaturalForm::Reference : velkor::NaturalForm::Fast;
        r->incremental = form == 2;
    }
    int n = 0;
    int64_t summed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        start(g, n);
        g.choose_class();
        velkor::draw_natural_layout(g, g.randomState);
        g.compute_orientation_map();
        velkor::turn_orientation(g, g.randomState, m.direction);
        velkor::draw_period_field(g, g.randomState, m.period);
        for (int i = 0; i < m.coarseDirection.rows(); ++i)
            for (int j = 0; j < m.coarseDirection.cols(); ++j) {
                m.coarseDirection[i][j] = m.direction[2 * i][2 * j];
                m.coarsePeriod[i][j] = 0.5f * m.period[2 * i][2 * j];
            }
        m.coarse.cellsComputed = m.fine.cellsComputed = 0;
        state.ResumeTiming();
        m.coarse.set_fields(m.coarseDirection, m.coarsePeriod);
        m.coarse.start_from_random(g.randomState, m.growth);
        m.coarse.grow(m.growth);
        m.fine.set_fields(m.direction, m.period);
        m.fine.start_from_coarse(m.coarse);
        m.fine.grow(m.fineGrowth);
        summed += m.coarse.cellsComputed + m.fine.cellsComputed;
    }
    if (form != 0)
        state.counters["cells_summed"] = double(summed) / n;
}

void BM_ClassicIncrementalShare(benchmark::State& state)
{
    if (!resources()) {
        state.SkipWithError("no data");
        return;
    }
    velkor::Generator g(velkor::GeneratorSettings{}, resources());
    const int rows = g.geometry().rows(), cols = g.geometry().cols();
    const int h = g.bank().maxFilterSize / 2;
    std::vector<int32_t> before(size_t(rows) * cols);
    std::vector<uint8_t> near(size_t(rows) * cols);
    double share[3] = {0, 0, 0};
    int n = 0;
    for (auto _ : state) {
        ++n;
        start(g, n);
        g.choose_class();
        g.place_singular_points();
        g.draw_correction_tables();
        g.plant_seeds();
        g.compute_orientation_map();
        g.load_density_map();
        g.compute_filter_indices();
        for (int k = 0; k < 3; ++k) {
            g.grow_mask();
            k == 0 ? g.filter_masked_first() : g.filter_masked();
        }
        g.grow_mask();
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < rows; ++i)
                std::copy_n(g.ridgeImage[i], cols, before.data() + size_t(i) * cols);
            g.filter_all();
            std::fill(near.begin(), near.end(), 0);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j)
                    if (before[size_t(i) * cols + j] != g.ridgeImage[i][j])
                        for (int a = std::max(0, i - h); a <= std::min(rows - 1, i + h); ++a)
                            std::fill_n(near.data() + size_t(a) * cols + std::max(0, j - h),
                                        std::min(cols - 1, j + h) - std::max(0, j - h) + 1, 1);
            share[pass] += double(std::count(near.begin(), near.end(), 1)) / near.size();
        }
    }
    for (int pass = 0; pass < 3; ++pass)
        state.counters["after_full_pass_" + std::to_string(pass + 1)] = share[pass] / n;
}

} // namespace

BENCHMARK(BM_MasterSideBySide)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_NaturalGrowth)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NaturalGrowth)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ClassicIncrementalShare)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
