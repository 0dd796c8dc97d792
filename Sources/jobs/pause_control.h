#pragma once
// The pause and cancel protocol between a job's workers and whoever steers the job
// (the progress dialog's buttons, a signal handler of the command-line run).
//
// Workers call wait_while_paused() between items: it blocks while the job is paused
// and returns false once the job is cancelled. pause(), resume() and cancel() change
// the flags and wake the waiting workers while holding pauseMutex, so a worker that
// saw the pause is always woken by the next resume or cancel; the signals are sent
// after the lock is released.

#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <atomic>

class pause_control : public QObject {
    Q_OBJECT
public:
    explicit pause_control(QObject* parent = nullptr) : QObject(parent) {}

    bool wasPaused() const { return pauseFlag.load(); }
    bool wasCanceled() const { return cancelFlag.load(); }

    void pause();
    void resume();
    void cancel();
    // Clears both flags for a new job.
    void reset();

    // Worker side: waits while the job is paused. True when the worker may go on,
    // false when the job was cancelled.
    bool wait_while_paused();

    // Only sets the cancel flag: safe to call from a signal handler. Waiting
    // workers are not woken (nothing waits in a run that cannot be paused).
    void cancel_from_signal_handler() { cancelFlag.store(true); }

    QMutex pauseMutex;
    QWaitCondition pauseCondition;

signals:
    void paused();
    void resumed();
    void canceled();
    // A worker has begun to wait (sent from the worker's thread, before it blocks).
    void worker_waiting();

private:
    std::atomic<bool> pauseFlag{false};
    std::atomic<bool> cancelFlag{false};
};
