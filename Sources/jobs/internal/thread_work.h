#pragma once
// A worker of a fingerprint job: a generator that lives in its own thread and makes
// the fingerprints startNumber, startNumber + NumThreads, ... of the job, reporting
// each finished fingerprint with update(NumFingerprints).

#include <QObject>
#include <QString>
#include <cstdint>

#include "generator.h"

class pause_control;
class shard_collector;
struct RunSettingsBlock;

// True when every file of fingerprint n is in the job's tree; in a packed job,
// when its directory's tar file is there (it is written only whole).
bool fingerprint_finished(const RunSettingsBlock& s, int n);

class thread_work : public QObject, public velkor::Generator {
    Q_OBJECT
public:
    explicit thread_work(QObject* parent = nullptr);
    ~thread_work() override;

    int64_t startNumber = 0;
    pause_control* control = nullptr;
    // A packed job's collector: the files of each fingerprint go to it, not to disk.
    shard_collector* shards = nullptr;

signals:
    void update(int y);
    void finish();
    // A file of the last fingerprint could not be written.
    void write_failed(const QString& path);
    // The worker stopped because the job was cancelled.
    void canceled();

public slots:
    void generate();
};
