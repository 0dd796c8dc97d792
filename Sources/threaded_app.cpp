#include "threaded_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <opencv2/core/utility.hpp>
#include <cstdio>
#include <cstdlib>

#include "config_file.h"
#include "console_progress.h"
#include "density_maps.h"
#include "output_tree.h"
#include "progress_control.h"
#include "qthreadex.h"
#include "random_source.h"
#include "run_settings.h"
#include "show_warning.h"
#include "noise_work.h"
#include "thread_work.h"

threaded_app::threaded_app(QObject* parent) : QObject(parent) {}

// Threads and workers are released by child_finished(), never here.
threaded_app::~threaded_app() = default;

bool threaded_app::write_config(const QString& path)
{
    if (write_config_file(path))
        return true;
    show_warning(this, "Cannot create config file " + path);
    return false;
}

void threaded_app::report_failure(const QString& path) { report_problem("Cannot write " + path); }

void threaded_app::report_problem(const QString& line)
{
    ++failedWrites;
    if (consoleProgress) {
        consoleProgress->print_line(line);
    } else {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    }
}

void threaded_app::start()
{
    RunSettingsBlock& s = RunSettings;
    failedWrites = 0;

    // A directory count below 1 would make the directory numbers undefined; the
    // command line rejects it, a window must not pass it either.
    if (s.FingerPerDir < 1) {
        show_warning(this, "Fingerprints per directory must be at least 1");
        return;
    }
    // The density maps are checked once before anything is made, so a job never
    // starts on a broken set.
    s.densityMapCount = 2000;
    std::string badMap;
    if (!velkor::check_density_map_set(&badMap)) {
        if (!s.guiMode) {
            std::printf("Error: Not able to load Density Maps.\n%s\n", badMap.c_str());
            std::fflush(stdout);
            std::exit(1);
        }
        show_warning(this, QString("Not able to load Density Maps.\n") + QString::fromLocal8Bit(badMap.c_str()));
        return;
    }

    const int first = directory_number(s.StartFinger, s.FingerPerDir);
    const int last = directory_number(s.StartFinger + s.NumFingerprints - 1, s.FingerPerDir);

    if (!make_dir(this, s.OutDir)) {
        show_warning(this, "Cannot create Fingerprint Directory");
        return;
    }
    s.fingerprintsDir = s.OutDir + "/Fingerprints";
    s.metaInfoDir = s.OutDir + "/Meta Info";
    s.impressionDirBase = s.OutDir + "/Impression";

    if (!make_dir(this, s.fingerprintsDir))
        return;
    if (s.SaveMetaInfo && !make_dir(this, s.metaInfoDir))
        return;
    for (int k = 1; k <= s.ImprPerFinger; ++k)
        if (!make_dir(this, s.impressionDirBase + "_" + std::to_string(k)))
            return;

    std::printf("\n");
    std::fflush(stdout);
    if (s.guiMode) {
        if (progressDialog)
            progressDialog->setLabelText("Creating directories");
    } else if (consoleProgress) {
        consoleProgress->print_label("Creating directories");
    }

    for (int d = first; d <= last; ++d) {
        const std::string sub = "/fp_" + std::to_string(d);
        if (!make_dir(this, s.fingerprintsDir + sub))
            return;
        if (s.SaveMetaInfo && !make_dir(this, s.metaInfoDir + sub))
            return;
        for (int k = 1; k <= s.ImprPerFinger; ++k)
            if (!make_dir(this, s.impressionDirBase + "_" + std::to_string(k) + sub))
                return;
    }

    if (!s.guiMode) {
        if (consoleProgress)
            consoleProgress->print_label("Generating Fingerprints");
        if (!write_config(QString::fromLocal8Bit((s.OutDir + "/Velkor.conf").c_str())))
            return;
    }

    // With several workers the masters already keep the processors busy; the image
    // library's own thread pool would only compete with them. A one-worker job keeps
    // the pool. The results are the same either way.
    if (s.NumThreads > 1 && imageLibraryThreads < 0) {
        imageLibraryThreads = cv::getNumThreads();
        cv::setNumThreads(1);
    }
    for (int t = 1; t <= s.NumThreads; ++t) {
        QThreadEx* thread = new QThreadEx();
        thread_work* worker = new thread_work();
        worker->moveToThread(thread);
        if (s.guiMode)
            worker->progressDialog = progressDialog;
        else
            worker->consoleProgress = consoleProgress;
        // Each worker takes the next two values of the one sequence from seedValue.
        worker->classRandomState = next_random(s.seedValue);
        worker->randomState = next_random(s.seedValue);
        worker->startNumber = s.StartFinger + t - 1;

        connect(thread, &QThread::started, worker, &thread_work::generate);
        connect(worker, &thread_work::finish, thread, &QThread::quit);
        connect(worker, &thread_work::finish, this, &threaded_app::child_finished);
        connect(worker, &thread_work::write_failed, this, &threaded_app::report_failure);
        if (s.guiMode) {
            if (progressDialog)
                connect(worker, SIGNAL(update(int)), progressDialog->receiver(), SLOT(set_values(int)));
        } else if (consoleProgress) {
            connect(worker, &thread_work::update, consoleProgress, &console_progressDialog::set_values);
        }
        thread->start(QThread::InheritPriority);
        threads.append(thread);
        workers.append(worker);
    }

    if (!s.guiMode)
        wait_for_workers();
}

void threaded_app::wait_for_workers()
{
    while (!threads.isEmpty()) {
        QCoreApplication::processEvents();
        if (threads.isEmpty())
            break;
        // Instead of sleeping out a whole second, wait at most 1000 ms and wake as
        // soon as the job's end is announced.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        connect(this, &threaded_app::finish, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void threaded_app::child_finished()
{
    ++finishedCount;
    if (finishedCount != threads.size())
        return;
    while (!threads.isEmpty()) {
        QThreadEx* thread = threads.last();
        while (thread->isRunning()) {
            QCoreApplication::processEvents();
            thread->wait(1000);
        }
        threads.removeLast();
        if (RunSettings.impressionsOnly) {
            if (!noiseWorkers.isEmpty())
                delete noiseWorkers.takeLast();
        } else if (!workers.isEmpty()) {
            delete workers.takeLast();
        }
        delete thread;
    }
    if (imageLibraryThreads >= 0) {
        cv::setNumThreads(imageLibraryThreads);
        imageLibraryThreads = -1;
    }
    // Reset before announcing the end: a window may delete the coordinator in its
    // slot for finish().
    finishedCount = 0;
    emit finish();
}
