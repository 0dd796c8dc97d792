#pragma once
// The progress window of a window-based job: how many items are done, the remaining
// time, a percentage bar, Pause/Resume and Cancel.
//
// The workers synchronise with it through dialog_base: after each item they lock
// pauseMutex, wait on pauseCondition while pauseFlag is set, and stop once
// cancelFlag is set. Pause, Resume and Cancel change the flags and wake the
// condition while holding pauseMutex, so a worker that saw the pause is always
// woken by the next resume or cancel.

#include <QDialog>
#include <QString>

#include "progress_control.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The label of the progress dialog after `done` of `total` items, `elapsedSeconds`
// after the job started.
QString progress_dialog_label(bool impressionsOnly, int done, int total, qint64 elapsedSeconds);

class dialog : public QDialog, public dialog_base {
    Q_OBJECT
public:
    explicit dialog(QWidget* parent = nullptr);
    ~dialog() override;

    QObject* receiver() override { return this; }
    void show_progress() override { show(); }
    void cancel_progress() override { canceled(); }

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
    void set_values(int y);
    void setValue(int progress);
    void setLabelText(const QString& text) override;
    void canceled();
    void paused();
    void setMaximum(int maximum);
    bool wasCanceled() const { return dialog_base::wasCanceled(); }
    bool reset();
    bool wasPaused() const { return dialog_base::wasPaused(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};
