#pragma once
// A thread that only runs its event loop, so that the slots of the worker moved to
// it run in it and the thread ends when quit() is called.

#include <QThread>

class QThreadEx : public QThread {
    Q_OBJECT
public:
    explicit QThreadEx(QObject* parent = nullptr) : QThread(parent) {}

protected:
    void run() override { exec(); }
};
