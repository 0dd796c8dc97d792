/*
 * Carries out the flag changes and the worker wait of the pause protocol. pause and resume return
 * without a signal when the state is already as asked; a pause after cancel is ignored, while
 * cancel always sets the flag and signals.
 */
#include "pause_control.h"

#include <QMutexLocker>

void pause_control::pause()
{
    {
        QMutexLocker lock(&pauseMutex);
        if (pauseFlag.load() || cancelFlag.load())
            return;
        pauseFlag = true;
    }
    emit paused();
}

void pause_control::resume()
{
    {
        QMutexLocker lock(&pauseMutex);
        if (!pauseFlag.load())
            return;
        pauseFlag = false;
        pauseCondition.wakeAll();
    }
    emit resumed();
}

void pause_control::cancel()
{
    {
        QMutexLocker lock(&pauseMutex);
        cancelFlag = true;
        pauseFlag = false;
        pauseCondition.wakeAll();
    }
    emit canceled();
}

void pause_control::reset()
{
    QMutexLocker lock(&pauseMutex);
    cancelFlag = false;
    pauseFlag = false;
}

bool pause_control::wait_while_paused()
{
    // This unlocked check only decides whether to send the signal; the loop below checks again
    // under the lock.
    if (pauseFlag.load() && !cancelFlag.load())
        emit worker_waiting(); // outside the lock: a receiver may resume at once
    QMutexLocker lock(&pauseMutex);
    while (pauseFlag.load() && !cancelFlag.load())
        pauseCondition.wait(&pauseMutex);
    return !cancelFlag.load();
}
