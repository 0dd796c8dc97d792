// The windows' preview: what one redraw costs, the master and three impressions
// of the window's current settings (preview_synthesis.h), two-tone and with each
// sensor. A change of a setting is shown PreviewPane::settleMilliseconds plus this
// after the last change. Run from the build directory.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "preview_synthesis.h"
#include "program_resources.h"
#include "run_settings.h"

namespace {

void BM_PreviewFingerprint(benchmark::State& state)
{
    RunSettingsBlock s = RunSettings;
    s.ImprPerFinger = 3;
    s.Sensor = int(state.range(0));
    s.NoiseLevel = {0, 3};
    s.Rotation = 15;
    s.Translation = 20;
    uint32_t seed = 1;
    for (auto _ : state) {
        const PreviewPictures pictures = preview_fingerprint(s, seed++, 3);
        benchmark::DoNotOptimize(pictures.master.data);
    }
    state.SetLabel(s.Sensor == 0 ? "none" : s.Sensor == 1 ? "optical" : "capacitive");
}
BENCHMARK(BM_PreviewFingerprint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    set_defaults();
    const ResourceLoadStatus status = load_program_resources();
    if (status.failure != ResourceFailure::None) {
        std::printf("run from the build directory: %s\n", status.detail.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
