#pragma once
// The progress window of a window-based job: how many items are done, the remaining
// time, a percentage bar, Pause/Resume and Cancel.
//
// The workers synchronise with it through its pause_control (`control`), which a
// window hands to the job's coordinator; the dialog shows what the job reports
// through job_events.

#include <QDialog>
#include <QString>
#include <chrono>

#include "job_events.h"
#include "pause_control.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The label of the progress dialog after `done` of `total` items, `elapsedSeconds`
// after the job started.
QString progress_dialog_label(bool impressionsOnly, int done, int total, qint64 elapsedSeconds);

class dialog : public QDialog, public job_events {
    Q_OBJECT
public:
    explicit dialog(QWidget* parent = nullptr);
    ~dialog() override;

    // job_events
    void begin_job() override;
    void set_up_step(const QString& label) override { setLabelText(label); }
    void progress(int done, int total) override { set_values(done, total); }
    void problem(const QString& line) override;
    // A job that cannot be set up: the dialog goes away, an information box (for an
    // error, a box with the warning icon) says why.
    void warning(const QString& text) override;
    void error(const QString& text, const QString& detail) override;
    void worker_canceled() override;

    pause_control control;
    // Items done as the last report said, and when the job began (begin_job).
    int completedCount = 0;
    std::chrono::system_clock::time_point jobStart = std::chrono::system_clock::now();

    QLabel* progressLabel;
    QPushButton* pauseButton;
    QPushButton* cancelButton;
    QProgressBar* progressBar;
    QHBoxLayout* buttonLayout;
    QVBoxLayout* mainLayout;

signals:
    void pausedS();
    void resumedS();

public slots:
    void set_values(int done, int y);
    void setValue(int progress);
    void setLabelText(const QString& text);
    void canceled();
    void paused();
    void setMaximum(int maximum);
    bool wasCanceled() const { return control.wasCanceled(); }
    bool reset();
    bool wasPaused() const { return control.wasPaused(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};
