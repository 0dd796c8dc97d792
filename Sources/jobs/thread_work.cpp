#include "thread_work.h"

#include <QFileInfo>

#include "output_paths.h"
#include "pause_control.h"
#include "random_source.h"
#include "run_settings.h"
#include "tar_shards.h"

thread_work::thread_work(QObject* parent) : QObject(parent) {}

thread_work::~thread_work() = default;

bool fingerprint_finished(const RunSettingsBlock& s, int n)
{
    if (s.Pack == PackFormat::Tar)
        return QFileInfo(QString::fromLocal8Bit(shard_path(s, directory_number(n, s.FingerPerDir)).c_str())).isFile();
    for (const std::string& path : fingerprint_files(s, n))
        if (!QFileInfo(QString::fromLocal8Bit(path.c_str())).isFile())
            return false;
    return true;
}

// Fingerprints startNumber, startNumber + NumThreads, ... (64-bit steps, so the last
// step past the job's end cannot overflow). After each fingerprint: wait while the
// job is paused, report the fingerprint, then stop if the job was cancelled (the
// fingerprint in hand is always reported). A job that keeps finished fingerprints
// (-resume, -keep) passes over those whose files are all there without reporting
// them. In a packed job the fingerprint's files are caught in memory and handed to
// the collector, which writes its directory's tar file once the directory is whole.
void thread_work::generate()
{
    const RunSettingsBlock& s = RunSettings;
    const int64_t end = int64_t(s.StartFinger) + s.NumFingerprints;
    for (int64_t n = startNumber; n < end; n += s.NumThreads) {
        fpNumber = int(n);
        if (s.keepFinished && fingerprint_finished(s, fpNumber))
            continue;
        dirNumber = directory_number(fpNumber, s.FingerPerDir);
        if (s.SeedMode == SeedStreams::Index) {
            classRandomState = stream_seed(jobSeed, n, 0);
            randomState = stream_seed(jobSeed, n, 1);
        }
        std::vector<CapturedFile> captured;
        if (shards)
            capture_files_on_this_thread(&captured);
        generate_fingerprint();
        if (shards) {
            capture_files_on_this_thread(nullptr);
            const bool whole = failedPaths.empty();
            for (const std::string& path : shards->add(fpNumber, std::move(captured), whole))
                failedPaths.push_back(path);
        }
        for (const std::string& path : failedPaths)
            emit write_failed(QString::fromLocal8Bit(path.c_str()));

        const bool goOn = control ? control->wait_while_paused() : true;
        emit update(s.NumFingerprints);
        if (!goOn) {
            emit canceled();
            break;
        }
    }
    emit finish();
}
