#pragma once
// What the workers of a window-based job share with its progress dialog: the pause
// lock and condition and the pause and cancel flags. The dialog of the interface
// derives from this class (and from QDialog); the core never needs the widget.

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>

class QObject;

class dialog_base {
public:
    virtual ~dialog_base() = default;

    bool wasPaused() const { return pauseFlag.load(); }
    bool wasCanceled() const { return cancelFlag.load(); }

    // The QObject that receives update(int) in its slot set_values(int).
    virtual QObject* receiver() = 0;
    // Shows a label text while a job is being set up.
    virtual void setLabelText(const QString& text) = 0;
    // Shows the dialog (an impressions-only job shows it once its tree is made).
    virtual void show_progress() = 0;
    // Cancels and hides the dialog (a job that cannot start).
    virtual void cancel_progress() = 0;

    QMutex pauseMutex;
    QWaitCondition pauseCondition;
    std::atomic<bool> pauseFlag{false};
    std::atomic<bool> cancelFlag{false};
};
