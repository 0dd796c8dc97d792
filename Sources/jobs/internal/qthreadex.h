#pragma once
// A thread that only runs its event loop, so that the slots of the worker moved to
// it run in it and the thread ends when quit() is called.

#include <QThread>

class QThreadEx : public QThread {
    Q_OBJECT
public:
    explicit QThreadEx(QObject* parent = nullptr) : QThread(parent) {}

protected:
    // An exception that leaves the event loop (memory that ran out inside Qt's own
    // event handling) ends this thread, not the process; the workers' own code
    // catches what it throws and still ends with finish().
    void run() override
    {
        try {
            exec();
        } catch (...) {
        }
    }
};
