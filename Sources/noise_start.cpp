// The impressions-only job: checks the input directory, makes OutDir, writes the
// configuration file (command-line run), makes the Impression_k tree, counts the
// input images (the job's total), and starts NumThreads noise_work workers.
//
// The total counts the image files of every directory entry of InputDir except
// "..": the sub-directories and "." (images lying directly in InputDir). The
// workers process exactly these entries, so the total equals the number of
// reports also when images lie next to sub-directories.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "console_progress.h"
#include "noise_work.h"
#include "output_tree.h"
#include "progress_control.h"
#include "qthreadex.h"
#include "run_settings.h"
#include "show_warning.h"
#include "threaded_app.h"

void threaded_app::noise_start()
{
    RunSettingsBlock& s = RunSettings;
    failedWrites = 0;

    // The job starts on a line of its own.
    std::printf("\n");
    std::fflush(stdout);

    // The input directory must exist.
    const QString inputDir = QString::fromLocal8Bit(s.InputDir.c_str());
    if (!QFileInfo::exists(inputDir)) {
        if (s.guiMode && progressDialog)
            progressDialog->cancel_progress();
        show_warning(this, "Path does not exists: " + inputDir);
        emit finish();
        return;
    }

    // The output directory and, in a command-line run, its configuration file.
    if (!make_dir(this, s.OutDir))
        return;
    if (!s.guiMode && !write_config(QString::fromLocal8Bit((s.OutDir + "/Velkor.conf").c_str())))
        return;

    // The impression directories.
    s.OutDir += "/Impression";
    for (int k = 1; k <= s.ImprPerFinger; ++k)
        if (!make_dir(this, s.OutDir + "_" + std::to_string(k)))
            return;

    // The entries of InputDir ("." and ".." included, by name ignoring case)
    // and the total.
    const QStringList entries = QDir(inputDir).entryList(QDir::Dirs, QDir::Name | QDir::IgnoreCase);
    s.NumFingerprints = 0;
    for (const QString& entry : entries)
        if (entry != "..")
            s.NumFingerprints += int(noise_work::image_files(QDir(inputDir).absolutePath() + "/" + entry).size());

    // A job without input images does not start.
    if (s.NumFingerprints == 0) {
        show_warning(this, "No Image Files!");
        return;
    }

    // One directory per impression and input sub-directory.
    for (int k = 1; k <= s.ImprPerFinger; ++k)
        for (const QString& entry : entries) {
            if (entry == "." || entry == "..")
                continue;
            if (!make_dir(this, s.OutDir + "_" + std::to_string(k) + "/" + entry.toLocal8Bit().toStdString()))
                return;
        }

    if (s.guiMode && progressDialog)
        progressDialog->show_progress();

    // The workers, each in its own thread.
    for (int t = 0; t < s.NumThreads; ++t) {
        noise_work* worker = new noise_work();
        worker->set_ranges_from_settings();
        worker->inputDirectory = inputDir;
        worker->outputDirectory = QString::fromLocal8Bit(s.OutDir.c_str());
        worker->workerIndex = t;
        noiseWorkers.append(worker);

        QThreadEx* thread = new QThreadEx();
        worker->moveToThread(thread);
        connect(thread, &QThread::started, worker, &noise_work::generate_impressions);
        connect(worker, &noise_work::finish, thread, &QThread::quit);
        connect(worker, &noise_work::finish, this, &threaded_app::child_finished);
        connect(worker, &noise_work::write_failed, this, &threaded_app::report_failure);
        // A skipped input is a failure of the job like a file that cannot be
        // written; its line names the file and the reason.
        connect(worker, &noise_work::input_skipped, this, &threaded_app::report_problem);
        if (s.guiMode) {
            if (progressDialog)
                connect(worker, SIGNAL(update(int)), progressDialog->receiver(), SLOT(set_values(int)));
        } else if (consoleProgress) {
            connect(worker, &noise_work::update, consoleProgress, &console_progressDialog::set_values);
        }
        worker->progressDialog = progressDialog;

        threads.append(thread);
        thread->start(QThread::InheritPriority);
    }

    // A command-line run returns when the job has ended.
    if (!s.guiMode)
        wait_for_workers();
}
