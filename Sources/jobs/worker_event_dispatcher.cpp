/*
 * Runs a worker thread's events without system event sources: each pass emits awake and delivers
 * posted events, then, if asked to wait, sleeps until wakeUp or interrupt.
 */
#include "worker_event_dispatcher.h"

#include <QCoreApplication>

bool worker_event_dispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    emit awake();
    QCoreApplication::sendPostedEvents();
    if (!(flags & QEventLoop::WaitForMoreEvents))
        return true;
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate catches a wake-up sent before the wait; clearing the flag makes the next
        // wait block again.
        woken.wait(guard, [this] { return wakeUpPending; });
        wakeUpPending = false;
    }
    emit awake();
    QCoreApplication::sendPostedEvents();
    return true;
}

void worker_event_dispatcher::wakeUp()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        wakeUpPending = true;
    }
    woken.notify_all();
}

void worker_event_dispatcher::interrupt() { wakeUp(); }
