// Ridge growth, reference form against the fast form with each kernel this
// processor has, on the same fingerprints in one run, single-threaded. The time
// column is milliseconds per master: BM_RidgeGrowth times the growth (filter
// indices, four dilations, six passes), BM_WholeMaster steps 1 to 7 of a master (no
// files written). BM_RidgeGrowthSideBySide grows each fingerprint with every form
// in turn, so that all forms meet the same load of a busy machine, and times each
// in processor time of the thread. At the end the run prints each fast form's
// speed-up over the reference, from both.
// Run from the build directory (it reads Filterbank/ and Densitymaps/).
//
// The memory of one generator is reported as counters: its grids and images, and
// the fast form's working buffers after a master; the packed bank is shared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "program_resources.h"
#include "generator.h"
#include "noise.h"
#include "packed_filter_bank.h"
#include "run_settings.h"

namespace {

bool load_resources()
{
    static bool loaded = [] {
        set_defaults();
        const ResourceLoadStatus status = load_program_resources();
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
    // A fixed class takes no draw (as choose_class does for a fixed class).
    g.fpClass = 1 + index % 6;
    g.randomState = 1000u + uint32_t(index);
    g.place_singular_points();
    g.draw_correction_tables();
    g.plant_seeds();
    g.compute_orientation_map();
    g.load_density_map();
}

// The form of one benchmark: the reference, or the fast form with one kernel.
struct Form {
    velkor::FilterForm form;
    const velkor::RidgeKernel* kernel;
};

void use_form(velkor::Generator& g, const Form& f)
{
    g.filterForm = f.form;
    if (f.kernel)
        g.ridgeKernel = f.kernel;
}

void BM_RidgeGrowth(benchmark::State& state, Form form)
{
    if (!load_resources()) {
        state.SkipWithError("resources missing");
        return;
    }
    velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
    use_form(g, form);
    int index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(g, index++ % 12);
        state.ResumeTiming();
        g.grow_ridges();
        benchmark::DoNotOptimize(g.ridgeImage[200][130]);
    }
}

void BM_WholeMaster(benchmark::State& state, Form form)
{
    if (!load_resources()) {
        state.SkipWithError("resources missing");
        return;
    }
    velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
    use_form(g, form);
    g.randomState = 4242u;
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
    state.counters["packed_bank_MB"] = double(program_resources()->filterBank.packed().weight_bytes()) / 1e6;
}

// Each fingerprint grown by the reference and by every kernel in turn; counters
// hold milliseconds of thread processor time per master for each form.
void BM_RidgeGrowthSideBySide(benchmark::State& state, std::vector<Form> forms)
{
    if (!load_resources()) {
        state.SkipWithError("resources missing");
        return;
    }
    auto threadSeconds = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
    std::vector<double> seconds(forms.size(), 0.0);
    int index = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < forms.size(); ++k) {
            state.PauseTiming();
            use_form(g, forms[k]);
            prepare(g, index % 12);
            state.ResumeTiming();
            const double start = threadSeconds();
            g.grow_ridges();
            seconds[k] += threadSeconds() - start;
            benchmark::DoNotOptimize(g.ridgeImage[200][130]);
        }
        ++index;
    }
    for (size_t k = 0; k < forms.size(); ++k)
        state.counters[forms[k].kernel ? forms[k].kernel->name : "reference"] = seconds[k] / index * 1e3;
}

// Prints the console table and keeps each benchmark's processor time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0) {
                cpuSeconds[run.benchmark_name()] = run.cpu_accumulated_time / double(run.iterations);
                for (const auto& [name, counter] : run.counters)
                    counters[run.benchmark_name() + "/" + name] = counter.value;
            }
    }
    std::map<std::string, double> cpuSeconds;
    std::map<std::string, double> counters;
};

} // namespace

int main(int argc, char** argv)
{
    const velkor::RidgeKernel* kernels[4];
    const int kernelCount = velkor::available_ridge_kernels(kernels, 4);
    const Form reference{velkor::FilterForm::Reference, nullptr};

    std::vector<std::string> fastNames;
    benchmark::RegisterBenchmark("BM_RidgeGrowth/reference", BM_RidgeGrowth, reference)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(12);
    for (int k = 0; k < kernelCount; ++k) {
        const std::string name = std::string("BM_RidgeGrowth/fast/") + kernels[k]->name;
        fastNames.push_back(name);
        benchmark::RegisterBenchmark(name.c_str(), BM_RidgeGrowth, Form{velkor::FilterForm::Fast, kernels[k]})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(120);
    }
    std::vector<Form> everyForm{reference};
    for (int k = 0; k < kernelCount; ++k)
        everyForm.push_back(Form{velkor::FilterForm::Fast, kernels[k]});
    benchmark::RegisterBenchmark("BM_RidgeGrowthSideBySide", BM_RidgeGrowthSideBySide, everyForm)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(12);
    benchmark::RegisterBenchmark("BM_WholeMaster/reference", BM_WholeMaster, reference)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(12);
    const std::string wholeFast = std::string("BM_WholeMaster/fast/") + velkor::chosen_ridge_kernel().name;
    benchmark::RegisterBenchmark(wholeFast.c_str(), BM_WholeMaster,
                                 Form{velkor::FilterForm::Fast, &velkor::chosen_ridge_kernel()})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(120);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Names carry the fixed iteration count as a suffix.
    auto cpu = [&](const std::string& prefix) {
        for (const auto& [name, seconds] : reporter.cpuSeconds)
            if (name.rfind(prefix + "/iterations:", 0) == 0)
                return seconds;
        return 0.0;
    };
    const double referenceGrowth = cpu("BM_RidgeGrowth/reference");
    if (referenceGrowth > 0) {
        std::printf("\nRidge growth, processor time per master, reference %.1f ms:\n", referenceGrowth * 1e3);
        for (const std::string& name : fastNames)
            if (cpu(name) > 0)
                std::printf("  %-36s %6.2f ms   %5.1fx the reference\n", name.c_str(), cpu(name) * 1e3,
                            referenceGrowth / cpu(name));
    }
    auto counter = [&](const std::string& name) {
        for (const auto& [key, value] : reporter.counters)
            if (key.rfind("BM_RidgeGrowthSideBySide/", 0) == 0 && key.size() > name.size() &&
                key.compare(key.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
                return value;
        return 0.0;
    };
    const double sideReference = counter("reference");
    if (sideReference > 0) {
        std::printf("Side by side, each fingerprint grown by every form in turn, reference %.1f ms:\n",
                    sideReference);
        for (int k = 0; k < kernelCount; ++k)
            if (counter(kernels[k]->name) > 0)
                std::printf("  %-36s %6.2f ms   %5.1fx the reference\n", kernels[k]->name, counter(kernels[k]->name),
                            sideReference / counter(kernels[k]->name));
    }
    const double referenceMaster = cpu("BM_WholeMaster/reference");
    if (referenceMaster > 0 && cpu(wholeFast) > 0)
        std::printf("Whole master: reference %.1f ms, %s %.2f ms (%.1fx)\n", referenceMaster * 1e3,
                    wholeFast.c_str(), cpu(wholeFast) * 1e3, referenceMaster / cpu(wholeFast));
    benchmark::Shutdown();
    return 0;
}
