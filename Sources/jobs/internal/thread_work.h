#pragma once
// A worker of a fingerprint job: a generator that lives in its own thread and makes
// the fingerprints startNumber, startNumber + NumThreads, ... of the job, hands
// each to the job's writer and reports it with update(NumFingerprints).

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "fingerprint_writer.h"
#include "generator.h"
#include "worker_failures.h"

class pause_control;
class shard_collector;


// What a worker of a fingerprint job is given besides its generator's settings.
struct fingerprint_job {
    JobLayout layout;
    std::string seedModeName;
    SeedStreams seedMode = SeedStreams::Worker;
    int64_t first = 1;       // the job's first fingerprint number
    int64_t count = 0;       // and how many it has
    int step = 1;            // the number of workers
    bool keepFinished = false;
    // A loose job that keeps finished fingerprints: which of its numbers are there
    // and whole (by number - first), as -verify finds them.
    std::shared_ptr<const std::vector<char>> finished;

    bool is_finished(int64_t n) const
    {
        return finished && n >= first && n - first < int64_t(finished->size()) && (*finished)[size_t(n - first)];
    }
};

class thread_work : public QObject, public velkor::Generator {
    Q_OBJECT
public:
    thread_work(const velkor::GeneratorSettings& settings, std::shared_ptr<const velkor::SynthesisResources> resources,
                const fingerprint_job& job, QObject* parent = nullptr);
    ~thread_work() override;

    int64_t startNumber = 0;
    pause_control* control = nullptr;
    // The gate the worker waits at before its first item (none: it begins at once).
    start_gate* gate = nullptr;
    // A packed job's collector: the files of each fingerprint go to it, not to disk.
    shard_collector* shards = nullptr;

signals:
    void update(int y);
    void finish();
    // A file of the last fingerprint could not be written.
    void write_failed(const QString& path);
    // A fingerprint could not be made: one line naming it and why.
    void problem(const QString& line);
    // The worker stopped because the job was cancelled.
    void canceled();
    // What the last fingerprint left on disk: its master, impressions, meta file.
    void files_written(int masters, int impressions, int metaFiles);

public slots:
    void generate();

private:
    // Makes fingerprint n and writes its files; the paths that could not be
    // written, or the reason it could not be made.
    void make_and_write(int64_t n);

    // The loop of generate().
    void generate_all();

    fingerprint_job job;
    fingerprint_writer writer;
    memory_reserve reserve;
};
