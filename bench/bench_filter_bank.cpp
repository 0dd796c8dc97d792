// Start-up: the filter bank is loaded at every start of the program. In process,
// the load from the bank's pack against decoding the 18,000 images (and against
// only reading their bytes); as whole processes, wall time of an empty job
// (`velkor -num 0`) against `cat` of the bank's files and against `velkor -h`
// (the program's own start: loading its libraries); the pack's checksum, which every
// load from the pack computes, on its own. The run ends with the ratios.
// Run from the build directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "filter_bank_pack.h"
#include "program_resources.h"
#include "run_settings.h"

namespace {

// Times one full resource load per iteration from the given bank source, freeing the resources
// inside the loop so every iteration loads from scratch.
void load_bank(benchmark::State& state, BankSource source)
{
    set_defaults();
    for (auto _ : state) {
        const ResourceLoadStatus status = load_program_resources(source);
        // A failed load ends the benchmark with the loader's detail, so a partial load is never
        // timed.
        if (status.failure != ResourceFailure::None) {
            state.SkipWithError(status.detail.c_str());
            break;
        }
        // A pack request can still be served from the image files; timing that would measure the
        // wrong path, so it is reported as an error.
        if (source == BankSource::PackWhenCurrent && !status.bankFromPack) {
            state.SkipWithError("the bank's pack is missing or does not match the images");
            break;
        }
        release_program_resources();
    }
}

// Reads the bytes of all 100 × 180 = 18,000 bank images without decoding, separating file reading
// from decoding.
void BM_ReadFilterBankBytes(benchmark::State& state)
{
    set_defaults();
    for (auto _ : state) {
        size_t total = 0;
        for (int f = 1; f <= 100; ++f)
            for (int o = 1; o <= 180; ++o) {
                // A missing file leaves the stream failed and adds zero bytes instead of raising
                // an error.
                std::ifstream in(RunSettings.filterBankDir + "/" + std::to_string(f) + "/" + std::to_string(o) + ".bmp",
                                 std::ios::binary);
                std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                total += bytes.size();
            }
        benchmark::DoNotOptimize(total);
    }
}

// The checksum a load from the pack checks, over the whole installed pack.
void BM_PackChecksum(benchmark::State& state)
{
    set_defaults();
    // The pack is read once outside the loop, so only the checksum is timed.
    std::ifstream in(RunSettings.filterBankDir + "/" + velkor::kBankPackName, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state)
        benchmark::DoNotOptimize(velkor::pack_checksum(bytes.data(), bytes.size()));
    // E.g. 100 iterations over a 50,000,000-byte pack count 5,000,000,000 bytes, from which the
    // report derives throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Wall time of one shell command per iteration.
void run_command(benchmark::State& state, const std::string& command)
{
    // Each iteration times one std::system call on a steady clock and reports it as manual time,
    // which the registrations pair with UseManualTime.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        // A non-zero shell status stops the benchmark, so a missing binary or directory is not
        // timed as a fast run.
        if (status != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// Prints the normal console report and also keeps each successful run's mean real seconds per
// iteration by name, for the ratios main prints.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Runs with an error or no iterations leave no entry, so get returns 0 for them.
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    }
    // Matches by prefix because the library appends suffixes such as /iterations:10 and
    // /manual_time to names; returns the first match in sorted order, or 0.0 if none.
    double get(const std::string& prefix) const
    {
        for (const auto& [name, value] : seconds)
            if (name.rfind(prefix, 0) == 0)
                return value;
        return 0.0;
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string out = (std::filesystem::temp_directory_path() / "velkor_bench_start_up").string();
    benchmark::RegisterBenchmark("BM_LoadFilterBank/pack", load_bank, BankSource::PackWhenCurrent)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadFilterBank/image_files", load_bank, BankSource::ImageFiles)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadFilterBankBytes", BM_ReadFilterBankBytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PackChecksum", BM_PackChecksum)->Unit(benchmark::kMillisecond);
    // The quotes keep a temporary path with spaces as one argument; every start-up command runs 10
    // times, since each iteration is a whole process.
    benchmark::RegisterBenchmark("BM_StartUp/empty_job", run_command,
                                 "./velkor -num 0 -outdir '" + out + "' > /dev/null")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("BM_StartUp/help", run_command, std::string("./velkor -h > /dev/null"))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("BM_StartUp/cat_bank", run_command,
                                 std::string("cat Filterbank/*/*.bmp > /dev/null"))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The error_code overload keeps a failed or needless removal from throwing.
    std::error_code error;
    std::filesystem::remove_all(out, error);

    const double pack = reporter.get("BM_LoadFilterBank/pack");
    const double images = reporter.get("BM_LoadFilterBank/image_files");
    // Each ratio prints only when both its runs produced a time; pack 0.12 s and images 2.4 s
    // print 120.0 ms, 2400.0 ms and 20.0x.
    if (pack > 0 && images > 0)
        std::printf("\nBank load: pack %.1f ms, images %.1f ms (%.1fx)\n", pack * 1e3, images * 1e3, images / pack);
    if (const double checksum = reporter.get("BM_PackChecksum"); checksum > 0 && pack > 0)
        std::printf("The pack's checksum %.2f ms of the pack's %.1f ms\n", checksum * 1e3, pack * 1e3);
    const double job = reporter.get("BM_StartUp/empty_job");
    const double help = reporter.get("BM_StartUp/help");
    const double cat = reporter.get("BM_StartUp/cat_bank");
    if (job > 0 && cat > 0)
        std::printf("Empty job %.0f ms, cat of the bank's files %.0f ms (the job takes %.2fx the cat)\n", job * 1e3,
                    cat * 1e3, job / cat);
    if (job > 0 && help > 0)
        std::printf("Program start alone (-h) %.0f ms; the empty job adds %.0f ms\n", help * 1e3, (job - help) * 1e3);
    benchmark::Shutdown();
    return 0;
}
