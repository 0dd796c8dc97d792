#include "window_helpers.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QToolTip>
#include <QWidget>

void centre_on_screen(QWidget* window)
{
    QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    frame.moveCenter(QPoint((available.left() + available.right()) / 2, (available.top() + available.bottom()) / 2));
    window->move(frame.topLeft());
}

int default_thread_count(int processorCount)
{
    return processorCount > 1 ? processorCount - 1 : processorCount;
}

int default_thread_count()
{
    // idealThreadCount() is the number of logical processors (1 if unknown).
    return default_thread_count(QThread::idealThreadCount());
}

void show_information(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, "Velkor", text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void show_error(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, "Velkor", text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void show_span_tip(int low, int high)
{
    QToolTip::showText(QCursor::pos(), QString::number(low) + " - " + QString::number(high));
}
