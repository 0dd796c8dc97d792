#include "thread_work.h"

#include <algorithm>
#include <exception>
#include <new>
#include <sys/stat.h>

#include "output_layout.h"
#include "output_tree.h"
#include "pause_control.h"
#include "random_source.h"
#include "tar_shards.h"
#include "work_item_hook.h"
#include "worker_failures.h"

thread_work::thread_work(const velkor::GeneratorSettings& settings,
                         std::shared_ptr<const velkor::SynthesisResources> resources, const fingerprint_job& givenJob,
                         QObject* parent)
    : QObject(parent), velkor::Generator(settings, std::move(resources)), job(givenJob),
      writer(givenJob.layout, givenJob.seedModeName)
{
}

thread_work::~thread_work() = default;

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
    take_write_failures();
    if (shards)
        capture_files_on_this_thread(&captured);
    // A fingerprint that cannot be made (memory ran out, a density map that cannot
    // be read, or any other exception of the synthesis or the writer) is named and
    // counted as a failure of the job; the worker goes on with its next one.
    try {
        run_work_item_hook(n);
        const velkor::FingerprintResult made = make_fingerprint(n);
        if (made.made)
            failedPaths = writer.write(made);
        else
            failure = failure_text(n, densityMapProblem.c_str());
    } catch (...) {
        failure = failure_text(n, exception_reason(std::current_exception()).c_str());
    }
    if (shards) {
        capture_files_on_this_thread(nullptr);
        const bool whole = failedPaths.empty() && failure.isEmpty();
        for (const std::string& path : shards->add(int(n), std::move(captured), whole))
            failedPaths.push_back(path);
    }
    if (!failure.isEmpty())
        emit problem(failure);
    // Each path with the system's reason.
    const std::vector<WriteFailure> reasons = take_write_failures();
    for (const std::string& path : failedPaths)
        emit write_failed(QString::fromLocal8Bit(failure_line(path, reasons).c_str()));
    // What is on disk now (a packed job's files are in its tar file's log once the
    // collector took them).
    if (failure.isEmpty()) {
        const JobLayout& layout = job.layout;
        const auto written = [&](const std::string& path) {
            return std::find(failedPaths.begin(), failedPaths.end(), path) == failedPaths.end() &&
                   (!shards || failedPaths.empty());
        };
        int impressions = 0;
        for (int k = 1; k <= layout.impressions; ++k)
            impressions += written(impression_path(layout, k, int(n)));
        emit files_written(written(master_path(layout, int(n))) ? 1 : 0, impressions,
                           layout.writes("meta") && written(meta_info_path(layout, int(n))) ? 1 : 0);
    }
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
    // Memory that runs out outside one fingerprint (while the worker reports, or a
    // packed job's collector takes the files) stops this worker with a line; the
    // job then counts it as failed.
    try {
        if (!gate || gate->wait())
            generate_all();
    } catch (...) {
        reserve.release();
        const std::string reason = exception_reason(std::current_exception());
        try {
            emit problem(QString("A worker stopped: %1").arg(QString::fromLocal8Bit(reason.c_str())));
        } catch (...) {
        }
    }
    // The reserve goes before the last report, so that the end of the worker
    // always reaches the coordinator.
    reserve.release();
    emit finish();
}

void thread_work::generate_all()
{
    const JobLayout& layout = job.layout;
    const int64_t end = job.first + job.count;
    bool directoriesMade = false;
    int madeNumber = 0;
    for (int64_t n = startNumber; n < end; n += job.step) {
        if (job.keepFinished && (shards ? shards->finished(int(n)) : job.is_finished(n)))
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
}
