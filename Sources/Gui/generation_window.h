#pragma once
// What the fingerprint and the impression window share: the running job's
// coordinator, its progress dialog, and the way a job starts, ends, is abandoned
// and is stopped when the program quits.

#include <QMainWindow>
#include <QString>
#include <string>

#include "dialog.h"
#include "run_settings.h"
#include "settings_schema.h"

class QPushButton;
class threaded_app;

class generation_window : public QMainWindow {
    Q_OBJECT
public:
    // completionText is announced when a job has run to its end.
    generation_window(QWidget* parent, const QString& completionText);

    // Cancels a running job and waits until its workers are released.
    void stop_running_job();

    threaded_app* app = nullptr;
    dialog progress;

public slots:
    void worker_finished();

protected:
    // Resets and shows the progress dialog for a new job, with its first label.
    void show_progress_for_job(const QString& label);
    // Back to Idle without a completion message (a job that never started).
    void abandon_job();
    // Checks the job's settings as every front end does (the widgets keep to the
    // table's ranges, but the last fingerprint number spans two of them) and makes
    // its output directory; on a problem, an error box says it and the job is
    // abandoned.
    bool settings_and_output_ready(RunSettingsBlock& s);
    // Merges the values into the section of a settings file; when the file cannot
    // be written, an information box names it and the window carries on.
    bool save_section(const std::string& fileName, SettingSection section, RunSettingsBlock& values);

    // The window's Generate button, disabled while a job runs.
    QPushButton* generateButton = nullptr;

private:
    QString completionText;
};
