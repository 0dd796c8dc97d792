// Verification of a finished job's tree (-verify): 33,334 fingerprints with two
// impressions each, so 100,002 PNG files of the usual sizes (VELKOR_BENCH_VERIFY
// overrides the fingerprint count), loose in the numbered tree and packed in tar
// files of 1000 fingerprints; with one and two threads, and deep (every image
// decoded) over the first 2,000 fingerprints. The trees are written once, into a
// temporary directory, before the first benchmark; the timings are those of a warm
// file cache.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "file_output.h"
#include "output_layout.h"
#include "output_tree.h"
#include "run_settings.h"
#include "tar_shards.h"
#include "verify_tree.h"

namespace {

int fingerprint_count()
{
    const char* text = std::getenv("VELKOR_BENCH_VERIFY");
    return text ? std::max(1, std::atoi(text)) : 33334;
}

// A gray ridge-like picture of the generator's size, encoded as PNG: about the
// size of a master (plain) or an impression (noisy).
std::string picture(int seed, bool noisy)
{
    cv::Mat image(400, 275, CV_8UC1);
    cv::RNG rng{uint64(seed)};
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            const double ridge = std::sin((r * 0.9 + c * 0.4 + seed) * 0.7) > 0 ? 0 : 255;
            image.at<uchar>(r, c) = cv::saturate_cast<uchar>(ridge + (noisy ? rng.gaussian(12) : 0));
        }
    std::vector<uchar> bytes;
    cv::imencode(".png", image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

struct Trees {
    QTemporaryDir dir;
    RunSettingsBlock loose;
    RunSettingsBlock packed;
    int64_t bytes = 0;

    Trees()
    {
        for (RunSettingsBlock* s : {&loose, &packed}) {
            s->NumFingerprints = fingerprint_count();
            s->StartFinger = 1;
            s->FingerPerDir = 1000;
            s->ImageType = "png";
            s->ImprPerFinger = 2;
            s->fpWidth = 245;
            s->fpHeight = 370;
            s->fpMargin = 30;
        }
        loose.OutDir = dir.filePath("loose").toStdString();
        packed.OutDir = dir.filePath("packed").toStdString();
        packed.Pack = PackFormat::Tar;
        const JobLayout looseLayout = job_layout(loose);
        const JobLayout packedLayout = job_layout(packed);

        const std::string pictures[4] = {picture(1, false), picture(2, true), picture(3, true), picture(4, false)};
        make_dir(loose.OutDir);
        make_dir(packed.OutDir);
        make_dir(shards_dir(packedLayout));
        const std::vector<std::string> tops = fingerprint_directories(looseLayout, std::nullopt);
        for (const std::string& top : tops)
            make_dir(top);
        const int last = loose.NumFingerprints;
        for (int d = 1; d <= directory_number(last, 1000); ++d) {
            for (const std::string& top : tops)
                make_dir(top + "/fp_" + std::to_string(d));
            std::vector<TarMember> members;
            for (int n = (d - 1) * 1000 + 1; n <= std::min(d * 1000, last); ++n) {
                const std::vector<std::string> files = fingerprint_files(looseLayout, n);
                for (size_t f = 0; f < files.size(); ++f) {
                    const std::string& bytes = pictures[(n + f) % 4];
                    write_file_atomically(files[f], bytes.data(), bytes.size(), nullptr);
                    members.push_back({shard_member_name(looseLayout, files[f], n), bytes});
                    this->bytes += int64_t(bytes.size());
                }
            }
            std::sort(members.begin(), members.end(),
                      [](const TarMember& a, const TarMember& b) { return a.name < b.name; });
            std::string tar;
            encode_tar(members, &tar, nullptr);
            write_file_atomically(shard_path(packedLayout, d), tar.data(), tar.size(), nullptr);
        }
        std::printf("Trees of %d fingerprints, %d files, %.1f MB each\n", last, last * 3, double(bytes) / 1e6);
    }
};

Trees& trees()
{
    static Trees t;
    return t;
}

void run(benchmark::State& state, const RunSettingsBlock& s, bool deep)
{
    TreeReport report;
    for (auto _ : state)
        report = verify_tree(s, deep, int(state.range(0)));
    if (!report.complete())
        state.SkipWithError("the tree is not complete");
    state.counters["files"] = double(report.files);
    state.counters["files_per_s"] = benchmark::Counter(double(report.files), benchmark::Counter::kIsRate);
}

void BM_VerifyLoose(benchmark::State& state) { run(state, trees().loose, false); }
void BM_VerifyPacked(benchmark::State& state) { run(state, trees().packed, false); }
void BM_VerifyLooseDeep(benchmark::State& state)
{
    // The same tree, checked over its first fingerprints only.
    RunSettingsBlock& s = trees().loose;
    const int all = s.NumFingerprints;
    s.NumFingerprints = std::min(all, 2000);
    run(state, s, true);
    s.NumFingerprints = all;
}

BENCHMARK(BM_VerifyLoose)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyPacked)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyLooseDeep)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
