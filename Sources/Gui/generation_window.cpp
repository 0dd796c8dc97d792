#include "generation_window.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "config_file.h"
#include "job_summary.h"
#include "output_tree.h"
#include "settings_validation.h"
#include "threaded_app.h"
#include "window_helpers.h"

generation_window::generation_window(QWidget* parent, const QString& text)
    : QMainWindow(parent), progress(nullptr), completionText(text)
{
}

void generation_window::show_progress_for_job(const QString& label)
{
    progress.reset();
    progress.setLabelText(label);
    progress.setMaximum(100);
    progress.setWindowModality(Qt::WindowModal);
    progress.setFixedSize(400, 120);
    progress.show();
}

void generation_window::abandon_job()
{
    delete app;
    app = nullptr;
    progress.hide();
    generateButton->setEnabled(true);
}

bool generation_window::settings_and_output_ready(RunSettingsBlock& s)
{
    if (const std::optional<std::string> problem = settings_problem(s, SettingNames::Elements)) {
        show_error(this, QString::fromStdString(*problem));
        abandon_job();
        return false;
    }
    std::string reason;
    if (!make_dir(s.OutDir, &reason)) {
        show_error(nullptr, cannot_create_directory_text(s.OutDir, reason));
        abandon_job();
        return false;
    }
    return true;
}

void generation_window::worker_finished()
{
    // finish() comes from inside the coordinator's own slot: delete it once that
    // slot has returned.
    int failedWrites = 0;
    WrittenFiles written;
    if (app) {
        failedWrites = app->failedWrites;
        written = app->written;
        app->deleteLater();
    }
    app = nullptr;
    generateButton->setEnabled(true);
    progress.hide();
    if (progress.wasCanceled())
        return;
    // What is on disk, where and in what time, as the command line's last line says
    // it; files that could not be written (their lines went to the console) are
    // counted.
    const RunSettingsBlock& s = RunSettings;
    JobSummary summary;
    summary.impressionsOnly = s.impressionsOnly;
    summary.masters = written.masters;
    summary.impressions = written.impressions;
    summary.metaFiles = written.metaFiles;
    summary.impressionsWanted = s.ImprPerFinger > 0;
    summary.metaWanted = !s.impressionsOnly && s.SaveMetaInfo;
    summary.outputDirectory = QFile::encodeName(QDir(QFile::decodeName(s.OutDir.c_str())).absolutePath()).toStdString();
    summary.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - progress.jobStart)
            .count();
    summary.failures = failedWrites;
    show_information(this, completionText + "\n" + job_summary_lines(summary));
}

void generation_window::stop_running_job()
{
    if (!app)
        return;
    progress.canceled();
    // Each worker stops after its current item; the coordinator then releases the
    // threads and sends finish(), which clears app.
    while (app) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool generation_window::save_section(const std::string& fileName, SettingSection section, RunSettingsBlock& values)
{
    if (write_settings_file(fileName, section, SettingsWriter::Window, values))
        return true;
    // Losing the session over a failed save is worse than a message: carry on.
    show_information(this, "Cannot create config file " + QFile::decodeName(fileName.c_str()));
    return false;
}
