#pragma once
// The coordinator of one job: makes the output tree, writes the configuration file,
// creates the workers with their threads, and releases them when all have finished.

#include <QList>
#include <QObject>
#include <QString>

class dialog_base;
class console_progressDialog;
class QThreadEx;
class thread_work;
class noise_work;

class threaded_app : public QObject {
    Q_OBJECT
public:
    explicit threaded_app(QObject* parent = nullptr);
    ~threaded_app() override;

    // Writes the current settings into the section of the running job's kind.
    // False (after show_warning) if the file cannot be opened.
    bool write_config(const QString& path);

    dialog_base* progressDialog = nullptr;
    console_progressDialog* consoleProgress = nullptr;
    QList<QThreadEx*> threads;
    QList<thread_work*> workers;
    QList<noise_work*> noiseWorkers;
    int finishedCount = 0;

    // Files a worker could not write during the current job (command-line runs end
    // with status 1 when there are any).
    int failedWrites = 0;

signals:
    void update(int y);
    void finish();

public slots:
    void start();
    void noise_start();
    void child_finished();
    // A worker could not write the file at path: "Cannot write " and the path,
    // through report_problem.
    void report_failure(const QString& path);
    // A problem with one work item: prints the line on a line of its own and counts
    // it as a failure of the job.
    void report_problem(const QString& line);

private:
    // Command-line run: processes events until every thread has been released,
    // waking at the latest every 1000 ms and at once when the job ends.
    void wait_for_workers();

    // The image library's thread count before a job with several workers set it
    // to 1; -1 when it was not changed.
    int imageLibraryThreads = -1;
};
