/*
 * Gathers helpers the windows share: centring a window on the primary screen, the proposed thread
 * count, modal message boxes, a span tool tip, applying the settings table's ranges to widgets,
 * and building the command line's default settings without disturbing RunSettings.
 */
#include "window_helpers.h"

#include <QAbstractSlider>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "settings_schema.h"

void centre_on_screen(QWidget* window)
{
    QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The centre uses integer halves: an available area of 0..1919 gives x 959.
    frame.moveCenter(QPoint((available.left() + available.right()) / 2, (available.top() + available.bottom()) / 2));
    window->move(frame.topLeft());
}

int default_thread_count(int processorCount)
{
    // 8 processors give 7, 1 gives 1, and 0 gives 0.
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
    // exec() runs the box modally and returns only when it is closed.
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

namespace {

// The row's range as ints (the widgets hold ints; every range of the table fits).
std::pair<int, int> setting_range(const char* element, const char* attribute)
{
    const SettingAttribute* row = setting_row(element, attribute);
    // The element and attribute passed must name a row of the table.
    Q_ASSERT(row);
    // The table's long long limits are clamped into int before they reach the widgets.
    return {int(std::max<long long>(row->minimum, INT_MIN)), int(std::min<long long>(row->maximum, INT_MAX))};
}

} // namespace

void take_setting_range(QSpinBox* box, const char* element, const char* attribute)
{
    const auto [minimum, maximum] = setting_range(element, attribute);
    box->setRange(minimum, maximum);
}

void take_setting_range(QAbstractSlider* slider, const char* element, const char* attribute)
{
    const auto [minimum, maximum] = setting_range(element, attribute);
    slider->setRange(minimum, maximum);
    // Ticks closer than a few pixels would run into a grey band.
    if (auto* withTicks = qobject_cast<QSlider*>(slider); withTicks && withTicks->tickPosition() != QSlider::NoTicks)
        withTicks->setTickInterval(std::max(1, (maximum - minimum) / 20));
}

RunSettingsBlock command_line_defaults()
{
    // set_defaults writes into the global RunSettings, so a copy is taken first and restored
    // afterwards.
    const RunSettingsBlock kept = RunSettings;
    set_defaults();
    RunSettingsBlock defaults = RunSettings;
    RunSettings = kept;
    // What set_defaults leaves alone, as a command line without options has it.
    defaults.SaveMetaInfo = false;
    defaults.customSeed = false;
    return defaults;
}
