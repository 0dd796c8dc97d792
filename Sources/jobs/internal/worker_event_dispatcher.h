#pragma once
// The event dispatcher of a worker's thread, made by the coordinator before the
// thread starts. A thread that makes its own dispatcher allocates it as it starts,
// where an allocation that fails ends the process (Qt cannot hand the exception to
// anyone); made here, it fails where the coordinator catches it.
//
// A worker's thread needs little of a dispatcher: its event loop delivers events
// posted to it (a deferred delete, a queued call) and ends when the thread is told
// to quit. Timers and socket notifiers are not offered.

#include <QAbstractEventDispatcher>
#include <condition_variable>
#include <mutex>

class worker_event_dispatcher : public QAbstractEventDispatcher {
public:
    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void wakeUp() override;
    void interrupt() override;

    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }

private:
    std::mutex lock;
    std::condition_variable woken;
    // A wake-up that came while the loop was not waiting is kept for its next wait.
    bool wakeUpPending = false;
};
