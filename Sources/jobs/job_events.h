#pragma once
// What a job tells whoever shows it: the console progress line of a command-line
// run and the progress dialog of a window each implement this interface. The
// coordinator calls it only from the interface thread.

#include <QString>

// The files one item of a job left on disk: its master (or, in an impressions-only
// job, the input image it made impressions of), its impressions, its meta file.
struct WrittenFiles {
    long long masters = 0;
    long long impressions = 0;
    long long metaFiles = 0;
};

class job_events {
public:
    virtual ~job_events() = default;

    // The job's set-up begins (its lines start on a line of their own).
    virtual void begin_job() = 0;
    // A set-up step of the job has begun ("Creating directories", ...).
    virtual void set_up_step(const QString& label) = 0;
    // One more item of the job is done: `done` items of `total`.
    virtual void progress(int done, int total) = 0;
    // A problem with one item (a file that could not be written, a skipped input),
    // one line naming it; the job goes on.
    virtual void problem(const QString& line) = 0;
    // The job cannot be set up: a warning text, or an error text with a detail line
    // (the file or directory at fault; empty when the text names it already). The
    // job does not start.
    virtual void warning(const QString& text) = 0;
    virtual void error(const QString& text, const QString& detail) = 0;
    // A worker stopped because the job was cancelled.
    virtual void worker_canceled() = 0;
    // What one item left on disk (after its files were written, before progress()).
    virtual void written(const WrittenFiles&) {}
    // The job has ended and its workers are released.
    virtual void finished() {}
};
