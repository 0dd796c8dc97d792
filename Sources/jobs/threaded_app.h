#pragma once
// The coordinator of one job: makes the output tree, writes the configuration file
// (command-line run), creates the workers with their threads, counts what they
// report and releases them when all have finished.
//
// A command-line run's start()/noise_start() return when the job has ended; a
// window's return at once and the window's event loop delivers the reports. What
// the job has to say goes to `events`; pause and cancel come through `control`.

#include <QList>
#include <QObject>
#include <optional>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "job_events.h"
#include "output_tree.h"
#include "output_layout.h"
#include "pause_control.h"
#include "settings_schema.h"

class shard_collector;
class start_gate;
class QThread;

class threaded_app : public QObject {
    Q_OBJECT
public:
    explicit threaded_app(QObject* parent = nullptr);
    // Cancels a job that is still running and waits for its workers.
    ~threaded_app() override;

    // Writes the current settings into the section of the running job's kind.
    // False (after a warning) if the file cannot be written.
    bool write_config(const std::string& path);

    job_events* events = nullptr;
    // The job's pause and cancel flags: the coordinator's own unless a window hands
    // it its progress dialog's.
    pause_control* control = &ownControl;

    QList<QThread*> threads;
    QList<QObject*> workers;  // thread_work or noise_work, one per thread
    int finishedCount = 0;
    // Items the workers have reported in the current job, and the items it has
    // to make (a resumed job: only those not yet made).
    int completedCount = 0;
    int jobTotal = 0;
    // Files a worker could not write (or inputs it skipped) in the current job.
    int failedWrites = 0;
    // What the current job's items left on disk (an impressions-only job: the input
    // images with impressions, as masters).
    WrittenFiles written;
    // The job could not be set up (a warning or error was reported; nothing runs).
    bool setupFailed = false;

signals:
    void update(int y);
    void finish();

public slots:
    void start();
    void noise_start();
    void child_finished();
    // One item of the job is done; y is the job's total.
    void item_done(int y);
    // A worker could not write the file at path: "Cannot write " and the path.
    void report_failure(const QString& path);
    // A problem with one work item: one line; counts as a failure of the job.
    void report_problem(const QString& line);
    // A worker stopped on a cancel.
    void report_canceled();
    // What one item left on disk, passed on to the events.
    void count_written(int masters, int impressions, int metaFiles);

private:
    // Reports a job that cannot be set up.
    void fail_setup(const QString& text);
    // A command-line job into a tree that holds another job's files: clears them
    // (-replace) or reports the job that is there. again: the job's own settings
    // file (ownFile) was just written; it is removed when another job shows.
    bool keep_other_jobs_out(SettingSection section, const std::string& ownFile, bool again = false);
    // Makes a directory (and its missing parents); reports the failure.
    bool make_output_dir(const std::string& path);
    // Takes the output tree's lock, shared (the slices of one job) or alone;
    // reports a tree another job holds.
    bool lock_output_tree(const std::string& directory, bool shared);
    // Hands a worker its thread, connects its reports and starts the thread (the
    // worker begins `work` and waits at the gate); false when the system refused
    // the thread.
    template <typename Worker>
    bool add_worker(Worker* worker, void (Worker::*work)());
    // Opens the workers' gate once all `wanted` have their running threads; else
    // (or after an exception while they were made) releases them and reports why
    // the job cannot start. True when the job runs.
    bool begin_work(int wanted, const std::exception_ptr& setupFailure);
    // Command-line run: processes events until every thread has been released,
    // waking at the latest every 1000 ms and at once when the job ends.
    void wait_for_workers();
    // Joins and deletes every thread and worker.
    void release_workers();
    // The job's manifest from the parts its workers wrote, in order (parts that are
    // missing, of items not made, are left out); a file that cannot be written is
    // reported like any other.
    void write_manifest();

    // The manifest of the running job (empty when it writes none) and its parts:
    // part(i) for i = 0 .. manifestPartCount - 1.
    std::string manifestFile;
    // The layout of a job with a comparison protocol or packed, whose files are
    // written when it ends (protocol_files.h, shard_index.h); none otherwise.
    std::optional<JobLayout> protocolLayout;
    int64_t manifestPartCount = 0;
    std::function<std::string(int64_t)> manifestPart;

    // Clears the temporary files of the running fingerprint job that no live
    // writer needs (see file_output.h): when it starts and when it ends.
    std::function<void()> clear_leftovers;

    // The gate the running job's workers wait at before their first item.
    std::unique_ptr<start_gate> gate;

    pause_control ownControl;
    OutputTreeLock treeLock;
    // The tar files of a packed job, shared by its workers.
    std::unique_ptr<shard_collector> shards;
    // The image library's thread count before a job with several workers set it
    // to 1; -1 when it was not changed.
    int imageLibraryThreads = -1;
};
