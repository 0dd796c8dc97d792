#include "thread_work.h"

#include <exception>
#include <new>
#include <sys/stat.h>

#include "output_layout.h"
#include "output_tree.h"
#include "pause_control.h"
#include "random_source.h"
#include "tar_shards.h"
#include "work_item_hook.h"

thread_work::thread_work(const velkor::GeneratorSettings& settings,
                         std::shared_ptr<const velkor::SynthesisResources> resources, const fingerprint_job& givenJob,
                         QObject* parent)
    : QObject(parent), velkor::Generator(settings, std::move(resources)), job(givenJob),
      writer(givenJob.layout, givenJob.seedModeName)
{
}

thread_work::~thread_work() = default;

bool fingerprint_finished(const JobLayout& layout, int n)
{
    if (layout.pack == PackFormat::Tar) {
        struct stat info = {};
        const std::string shard = shard_path(layout, directory_number(n, layout.fingerPerDir));
        return ::stat(shard.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    for (const std::string& path : fingerprint_files(layout, n)) {
        struct stat info = {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    return true;
}

namespace {

// What went wrong while a fingerprint was made, in one line.
QString failure_text(int64_t n, const char* what)
{
    return QString("Fingerprint %1 not made: %2").arg(n).arg(QString::fromLocal8Bit(what));
}

} // namespace

void thread_work::make_and_write(int64_t n)
{
    if (job.seedMode == SeedStreams::Index) {
        classRandomState = stream_seed(settings.seed, n, 0);
        randomState = stream_seed(settings.seed, n, 1);
    }
    std::vector<CapturedFile> captured;
    std::vector<std::string> failedPaths;
    QString failure;
    if (shards)
        capture_files_on_this_thread(&captured);
    // A fingerprint that cannot be made (memory ran out, or any other exception of
    // the synthesis or the writer) is named and counted as a failure of the job; the
    // worker goes on with its next one.
    try {
        run_work_item_hook(n);
        failedPaths = writer.write(make_fingerprint(n));
    } catch (const std::bad_alloc&) {
        failure = failure_text(n, "out of memory");
    } catch (const std::exception& e) {
        failure = failure_text(n, e.what());
    } catch (...) {
        failure = failure_text(n, "unknown error");
    }
    if (shards) {
        capture_files_on_this_thread(nullptr);
        const bool whole = failedPaths.empty() && failure.isEmpty();
        for (const std::string& path : shards->add(int(n), std::move(captured), whole))
            failedPaths.push_back(path);
    }
    if (!failure.isEmpty())
        emit problem(failure);
    for (const std::string& path : failedPaths)
        emit write_failed(QString::fromLocal8Bit(path.c_str()));
}

// Fingerprints startNumber, startNumber + step, ... (64-bit steps, so the last step
// past the job's end cannot overflow). After each fingerprint: wait while the job
// is paused, report the fingerprint, then stop if the job was cancelled (the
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
    const JobLayout& layout = job.layout;
    const int64_t end = job.first + job.count;
    bool directoriesMade = false;
    int madeNumber = 0;
    for (int64_t n = startNumber; n < end; n += job.step) {
        if (job.keepFinished && fingerprint_finished(layout, int(n)))
            continue;
        dirNumber = directory_number(int(n), layout.fingerPerDir);
        if (!shards && (!directoriesMade || dirNumber != madeNumber)) {
            for (const std::string& dir : fingerprint_directories(layout, dirNumber))
                make_dir(dir);
            directoriesMade = true;
            madeNumber = dirNumber;
        }
        make_and_write(n);

        const bool goOn = control ? control->wait_while_paused() : true;
        emit update(int(job.count));
        if (!goOn) {
            emit canceled();
            break;
        }
    }
    emit finish();
}
