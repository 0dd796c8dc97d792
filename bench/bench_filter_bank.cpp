// Loading the 18,000 filters happens at every start of the program. Compares the
// load (decode, convert, allocate; two threads) with only reading the same files'
// bytes. Run from the build directory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter_bank.h"
#include "run_settings.h"

static void BM_LoadFilterBank(benchmark::State& state)
{
    set_defaults();
    for (auto _ : state) {
        const ResourceLoadStatus status = load_filter_bank_data();
        if (status.failure != ResourceFailure::None) {
            state.SkipWithError(status.detail.c_str());
            break;
        }
        free_filter_bank();
    }
}
BENCHMARK(BM_LoadFilterBank)->Unit(benchmark::kMillisecond);

static void BM_ReadFilterBankBytes(benchmark::State& state)
{
    set_defaults();
    for (auto _ : state) {
        size_t total = 0;
        for (int f = 1; f <= 100; ++f)
            for (int o = 1; o <= 180; ++o) {
                std::ifstream in(RunSettings.filterBankDir + "/" + std::to_string(f) + "/" + std::to_string(o) + ".bmp",
                                 std::ios::binary);
                std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                total += bytes.size();
            }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadFilterBankBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
