// What writing whole files costs: the files of one fingerprint (a master, two
// impressions, a meta file: sizes of a PNG job) written the way a job writes them,
// to a temporary name and renamed, against a plain write under the final name, and
// against the same with fsync before the rename (0: plain, 1: whole, 2: whole and
// synced); the time is per fingerprint's files.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "file_output.h"

namespace {

// Bytes of the files of one fingerprint of a PNG job with meta files.
const std::vector<size_t> fileSizes = {41000, 52000, 52000, 60};

std::string bytes_of(size_t size) { return std::string(size, '\x5a'); }

enum class Way { Plain, Atomic, AtomicWithSync };

bool write_plain(const std::string& path, const std::string& bytes, bool sync)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (sync)
        ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

void BM_WriteFingerprintFiles(benchmark::State& state)
{
    const Way way = Way(state.range(0));
    QTemporaryDir dir;
    std::vector<std::string> contents;
    for (size_t size : fileSizes)
        contents.push_back(bytes_of(size));
    int n = 0;
    for (auto _ : state) {
        ++n;
        for (size_t f = 0; f < contents.size(); ++f) {
            const std::string path = dir.filePath(QString("%1_%2.png").arg(n).arg(f)).toStdString();
            bool ok = false;
            std::string reason;
            if (way == Way::Plain) {
                ok = write_plain(path, contents[f], false);
            } else if (way == Way::Atomic) {
                ok = write_file_atomically(path, contents[f].data(), contents[f].size(), &reason);
            } else {
                // fsync of the temporary file, then the same rename.
                const std::string temporary = partial_file_path(path);
                ok = write_plain(temporary, contents[f], true) && std::rename(temporary.c_str(), path.c_str()) == 0;
            }
            if (!ok)
                state.SkipWithError("a write failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WriteFingerprintFiles)->Arg(int(Way::Plain))->Arg(int(Way::Atomic))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteFingerprintFiles)->Arg(int(Way::AtomicWithSync))->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
