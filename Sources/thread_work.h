#pragma once
// A worker of a fingerprint job: a generator that lives in its own thread and makes
// the fingerprints startNumber, startNumber + NumThreads, ... of the job, reporting
// each finished fingerprint with update(NumFingerprints).

#include <QObject>
#include <QString>

#include "generator.h"

class dialog_base;
class console_progressDialog;

class thread_work : public QObject, public velkor::Generator {
    Q_OBJECT
public:
    explicit thread_work(QObject* parent = nullptr);
    ~thread_work() override;

    int startNumber = 0;
    dialog_base* progressDialog = nullptr;
    console_progressDialog* consoleProgress = nullptr;

signals:
    void update(int y);
    void finish();
    // A file of the last fingerprint could not be written.
    void write_failed(const QString& path);

public slots:
    void generate();
    // Makes density maps 1..densityMapCount (a tool for the installed data; no job
    // invokes it).
    void generate_density_maps();
};
