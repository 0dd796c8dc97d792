// Whole fingerprint jobs through the coordinator: masters per second for a job of
// 200 masters (VELKOR_BENCH_MASTERS overrides) with 1 and 2 worker threads, PNG
// and JPEG; and where the time goes: start-up (filter bank, density map check),
// ridge growth, and everything else of a master (class, orientation, density,
// encoding, the degraded master, directories). Run from the build directory.
//
// Each job runs once (a job is seconds long; --benchmark_repetitions=3 repeats
// them and the summary keeps the fastest); the summary at the end gives the
// speed-up of two threads and the share of a one-thread run spent outside ridge
// growth.
//
// The cost of the labels: one-thread PNG jobs of masters with two impressions,
// without labels and with every label (-minutiae iso, -masks, -manifest), in the
// same run; the summary gives what the labels add to a master with two
// impressions, files included.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "console_progress.h"
#include "density_maps.h"
#include "program_resources.h"
#include "generator.h"
#include "random_source.h"
#include "run_settings.h"
#include "threaded_app.h"

namespace {

const uint32_t benchSeed = 777u;

int master_count()
{
    const char* text = std::getenv("VELKOR_BENCH_MASTERS");
    return text ? std::max(1, std::atoi(text)) : 200;
}

double startUpSeconds = 0;
double densityCheckSeconds = 0;
double startUpCpu = 0;         // processor time of the filter bank load
double growthSeconds = 0;      // ridge growth of the one-thread job's masters
double prepareSeconds = 0;     // class, points, orientation, density of the same masters
double growthCpu = 0;          // the same two as processor time
double prepareCpu = 0;
std::map<std::string, double> encodeCpu; // encoding the same masters as png and jpg
std::map<std::string, double> jobSeconds;
double labelledCpu[2] = {0, 0}; // processor time of the jobs without and with labels
std::map<std::string, double> jobCpuSeconds;
double emptyJobSeconds = 0;   // set-up and release of a job without masters

// Processor time of the whole process (every thread), in seconds.
double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void set_job(int threads, const char* type, int masters)
{
    set_defaults();
    // A filter that leaves out BM_StartUp still needs the bank.
    if (!program_resources())
        load_program_resources();
    RunSettings.guiMode = false;
    RunSettings.impressionsOnly = false;
    RunSettings.NumThreads = threads;
    RunSettings.NumFingerprints = masters;
    RunSettings.ImageType = type;
    RunSettings.SaveMetaInfo = true;
    RunSettings.customSeed = true;
    RunSettings.seedValue = benchSeed;
    RunSettings.runStartTime = std::chrono::system_clock::now();
}

void BM_StartUp(benchmark::State& state)
{
    for (auto _ : state) {
        set_defaults();
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = process_cpu_seconds();
        const ResourceLoadStatus status = load_program_resources();
        startUpSeconds = seconds_since(start);
        startUpCpu = process_cpu_seconds() - cpuStart;
        if (status.failure != ResourceFailure::None) {
            state.SkipWithError(status.detail.c_str());
            return;
        }
        start = std::chrono::steady_clock::now();
        std::string bad;
        if (!velkor::check_density_map_set(program_resources()->densityMaps, &bad)) {
            state.SkipWithError(bad.c_str());
            return;
        }
        densityCheckSeconds = seconds_since(start);
    }
    state.counters["filter_bank_s"] = startUpSeconds;
    state.counters["density_check_s"] = densityCheckSeconds;
}

void BM_Job(benchmark::State& state, const char* type)
{
    const int threads = int(state.range(0));
    const int masters = master_count();
    QTemporaryDir dir;
    FILE* sink = std::fopen("/dev/null", "w");
    double seconds = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        set_job(threads, type, masters);
        RunSettings.OutDir = dir.filePath("job").toStdString();
        threaded_app coordinator;
        console_progressDialog progress;
        progress.output = sink;
        coordinator.events = &progress;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = process_cpu_seconds();
        coordinator.start();
        seconds = seconds_since(start);
        cpuSeconds = process_cpu_seconds() - cpuStart;
        state.SetIterationTime(seconds);
        if (coordinator.completedCount != masters || coordinator.failedWrites != 0)
            state.SkipWithError("the job did not make every master");
    }
    std::fclose(sink);
    // With --benchmark_repetitions the summary keeps the fastest run of each job:
    // other load on the machine only ever slows a run down.
    const std::string key = std::string(type) + "/" + std::to_string(threads);
    if (jobSeconds[key] == 0 || seconds < jobSeconds[key]) {
        jobSeconds[key] = seconds;
        jobCpuSeconds[key] = cpuSeconds;
    }
    state.counters["masters_per_s"] = masters / seconds;
    state.counters["ms_per_master"] = 1000.0 * seconds / masters;
    // Processors kept busy on average (the image library may use more than the
    // workers).
    state.counters["busy_cores"] = cpuSeconds / seconds;
}

// Masters with two impressions, one worker, without (0) or with (1) every label.
void BM_LabelledJob(benchmark::State& state)
{
    const bool labels = state.range(0) != 0;
    const int masters = master_count();
    QTemporaryDir dir;
    FILE* sink = std::fopen("/dev/null", "w");
    double cpuSeconds = 0;
    for (auto _ : state) {
        set_job(1, "png", masters);
        RunSettings.ImprPerFinger = 2;
        RunSettings.NoiseLevel = {0, 2};
        RunSettings.NumScratches = {0, 3};
        RunSettings.Rotation = 10;
        RunSettings.Translation = 5;
        RunSettings.SaveMinutiae = labels;
        RunSettings.SaveMinutiaeIso = labels;
        RunSettings.SaveMasks = labels;
        RunSettings.SaveManifest = labels;
        RunSettings.OutDir = dir.filePath(labels ? "labelled" : "plain").toStdString();
        threaded_app coordinator;
        console_progressDialog progress;
        progress.output = sink;
        coordinator.events = &progress;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = process_cpu_seconds();
        coordinator.start();
        state.SetIterationTime(seconds_since(start));
        cpuSeconds = process_cpu_seconds() - cpuStart;
        if (coordinator.completedCount != masters || coordinator.failedWrites != 0)
            state.SkipWithError("the job did not make every master");
    }
    std::fclose(sink);
    if (labelledCpu[labels] == 0 || cpuSeconds < labelledCpu[labels])
        labelledCpu[labels] = cpuSeconds;
    state.counters["cpu_ms_per_master"] = 1000.0 * cpuSeconds / masters;
}

// A job without masters: the density map check, the directories, the
// configuration file, and starting and releasing two workers. This part of a job
// does not get faster with more workers.
void BM_EmptyJob(benchmark::State& state)
{
    QTemporaryDir dir;
    FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        set_job(2, "png", 0);
        RunSettings.OutDir = dir.filePath("empty").toStdString();
        threaded_app coordinator;
        console_progressDialog progress;
        progress.output = sink;
        coordinator.events = &progress;
        const auto start = std::chrono::steady_clock::now();
        coordinator.start();
        emptyJobSeconds = seconds_since(start);
        state.SetIterationTime(emptyJobSeconds);
    }
    std::fclose(sink);
}

// The masters of the one-thread job again, on one generator with the job's seeds:
// the time of the ridge growth alone, and of the steps before it.
void BM_GrowthShare(benchmark::State& state)
{
    const int masters = master_count();
    for (auto _ : state) {
        set_job(1, "png", masters);
        velkor::Generator g(generator_settings(RunSettings, 0), program_resources());
        uint32_t sequence = benchSeed;
        g.classRandomState = next_random(sequence);
        g.randomState = next_random(sequence);
        double growth = 0, prepare = 0, growthProcessor = 0, prepareProcessor = 0;
        std::map<std::string, double> encoding;
        for (int n = 1; n <= masters; ++n) {
            auto start = std::chrono::steady_clock::now();
            double cpu = process_cpu_seconds();
            g.fpNumber = n;
            g.choose_class();
            g.place_singular_points();
            g.draw_correction_tables();
            g.plant_seeds();
            g.compute_orientation_map();
            g.load_density_map();
            prepare += seconds_since(start);
            prepareProcessor += process_cpu_seconds() - cpu;
            start = std::chrono::steady_clock::now();
            cpu = process_cpu_seconds();
            g.grow_ridges();
            growth += seconds_since(start);
            growthProcessor += process_cpu_seconds() - cpu;
            // The master as the job saves it (black ridges on white), encoded in
            // memory in both types.
            cv::Mat image(RunSettings.gridRows(), RunSettings.gridCols(), CV_8UC1);
            for (int i = 0; i < image.rows; ++i)
                for (int j = 0; j < image.cols; ++j)
                    image.at<uint8_t>(i, j) = g.ridgeImage[i][j] == 100 ? 0 : 255;
            std::vector<uchar> bytes;
            for (const char* type : {"png", "jpg"}) {
                cpu = process_cpu_seconds();
                cv::imencode(std::string(".") + type, image, bytes);
                encoding[type] += process_cpu_seconds() - cpu;
            }
            // The job draws the scratch count from the same stream after the master.
            random_unit(g.randomState);
        }
        if (growthCpu == 0 || growthProcessor + prepareProcessor < growthCpu + prepareCpu) {
            growthSeconds = growth;
            prepareSeconds = prepare;
            growthCpu = growthProcessor;
            prepareCpu = prepareProcessor;
            encodeCpu = encoding;
        }
        state.SetIterationTime(growth + prepare);
    }
    state.counters["growth_ms_per_master"] = 1000.0 * growthSeconds / masters;
    state.counters["prepare_ms_per_master"] = 1000.0 * prepareSeconds / masters;
    state.counters["growth_cpu_ms_per_master"] = 1000.0 * growthCpu / masters;
    state.counters["prepare_cpu_ms_per_master"] = 1000.0 * prepareCpu / masters;
    state.counters["png_encode_cpu_ms_per_master"] = 1000.0 * encodeCpu["png"] / masters;
    state.counters["jpg_encode_cpu_ms_per_master"] = 1000.0 * encodeCpu["jpg"] / masters;
}

BENCHMARK(BM_StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Job, png, "png")->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Job, jpg, "jpg")->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EmptyJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelledJob)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GrowthShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void print_summary()
{
    const int masters = master_count();
    std::printf("\nSummary for %d masters (meta-info on, no impressions)\n", masters);
    std::printf("  start-up: filter bank %.2f s, density map check %.2f s\n", startUpSeconds, densityCheckSeconds);
    for (const char* type : {"png", "jpg"}) {
        const double one = jobSeconds[std::string(type) + "/1"];
        const double two = jobSeconds[std::string(type) + "/2"];
        if (one <= 0 || two <= 0)
            continue;
        std::printf("  %s: 1 thread %.2f masters/s, 2 threads %.2f masters/s, speed-up %.2fx\n", type,
                    masters / one, masters / two, one / two);
        // On a machine whose two processors are free, the masters' processor time
        // divides over the workers and only the set-up stays serial.
        const double cpuOne = jobCpuSeconds[std::string(type) + "/1"];
        const double cpuTwo = jobCpuSeconds[std::string(type) + "/2"];
        const double parallel = std::max(0.0, cpuTwo - emptyJobSeconds);
        std::printf("     processor time per master: 1 thread %.1f ms, 2 threads %.1f ms; set-up %.0f ms; "
                    "speed-up on two free processors %.2fx\n",
                    1000.0 * cpuOne / masters, 1000.0 * cpuTwo / masters, 1000.0 * emptyJobSeconds,
                    (emptyJobSeconds + std::max(0.0, cpuOne - emptyJobSeconds)) / (emptyJobSeconds + parallel / 2));
    }
    // Processor time, so that other load on the machine does not shift the share.
    if (labelledCpu[0] > 0 && labelledCpu[1] > 0)
        std::printf("  labels (minutiae with ISO records, masks, manifest) on a master with two impressions, png, "
                    "1 thread: %.1f ms without, %.1f ms with, +%.1f %%\n",
                    1000.0 * labelledCpu[0] / masters, 1000.0 * labelledCpu[1] / masters,
                    100.0 * (labelledCpu[1] - labelledCpu[0]) / labelledCpu[0]);
    // Where the processor time of a one-thread program run goes (processor time, so
    // that other load on the machine does not shift the shares): the filter bank,
    // then the job, which begins with the density map check.
    for (const char* type : {"png", "jpg"}) {
        const double job = jobCpuSeconds[std::string(type) + "/1"];
        if (job <= 0 || growthCpu <= 0)
            continue;
        const double run = startUpCpu + job;
        const double encode = encodeCpu[type];
        std::printf("  %s, 1 thread, processor time: ridge growth %.2f s of %.2f s; outside ridge growth %.1f %% "
                    "(filter bank %.1f %%, class/orientation/density maps %.1f %%, encoding %.1f %%, density check, "
                    "degraded master, meta-info, directories and the rest %.1f %%)\n",
                    type, growthCpu, run, 100.0 * (run - growthCpu) / run, 100.0 * startUpCpu / run,
                    100.0 * prepareCpu / run, 100.0 * encode / run,
                    100.0 * (run - startUpCpu - growthCpu - prepareCpu - encode) / run);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
