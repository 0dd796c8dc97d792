#include "thread_work.h"

#include <sys/stat.h>

#include "output_paths.h"
#include "output_tree.h"
#include "pause_control.h"
#include "random_source.h"
#include "run_settings.h"
#include "tar_shards.h"

thread_work::thread_work(QObject* parent) : QObject(parent) {}

thread_work::~thread_work() = default;

bool fingerprint_finished(const RunSettingsBlock& s, int n)
{
    if (s.Pack == PackFormat::Tar) {
        struct stat info = {};
        const std::string shard = shard_path(s, directory_number(n, s.FingerPerDir));
        return ::stat(shard.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    for (const std::string& path : fingerprint_files(s, n)) {
        struct stat info = {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    return true;
}

// Fingerprints startNumber, startNumber + NumThreads, ... (64-bit steps, so the last
// step past the job's end cannot overflow). After each fingerprint: wait while the
// job is paused, report the fingerprint, then stop if the job was cancelled (the
// fingerprint in hand is always reported). A job that keeps finished fingerprints
// (-resume, -keep) passes over those whose files are all there without reporting
// them. In a packed job the fingerprint's files are caught in memory and handed to
// the collector, which writes its directory's tar file once the directory is whole.
//
// The numbered directories of a fingerprint are made before it, when the worker
// enters a directory number (workers that make one at the same time both find
// it there). One that cannot be made shows as the files that cannot be written.
void thread_work::generate()
{
    const RunSettingsBlock& s = RunSettings;
    const int64_t end = int64_t(s.StartFinger) + s.NumFingerprints;
    bool directoriesMade = false;
    int madeNumber = 0;
    for (int64_t n = startNumber; n < end; n += s.NumThreads) {
        fpNumber = int(n);
        if (s.keepFinished && fingerprint_finished(s, fpNumber))
            continue;
        dirNumber = directory_number(fpNumber, s.FingerPerDir);
        if (!shards && (!directoriesMade || dirNumber != madeNumber)) {
            for (const std::string& dir : fingerprint_directories(s, dirNumber))
                make_dir(dir);
            directoriesMade = true;
            madeNumber = dirNumber;
        }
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
