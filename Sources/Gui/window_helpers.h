#pragma once
// Small helpers the windows share.

#include <QString>

#include "run_settings.h"

class QAbstractSlider;
class QSpinBox;
class QWidget;

// Moves the window so that the centre of its frame is the centre of the available
// area of the default screen (integer halves, truncated).
void centre_on_screen(QWidget* window);

// The thread count "Load Defaults" proposes: one less than the processors the
// operating system reports when there are several, else their number.
int default_thread_count();
int default_thread_count(int processorCount);

// The settings a command-line job has when no option is given (set_defaults, and
// the command line's own: no meta files, no custom seed), RunSettings untouched.
RunSettingsBlock command_line_defaults();

// An information box titled "Velkor" with one OK button (also the default); returns
// when it is closed.
void show_information(QWidget* parent, const QString& text);

// The same box with the warning icon, for an error that stops what the user asked for.
void show_error(QWidget* parent, const QString& text);

// Sets the widget's minimum and maximum to the range the settings table gives the
// setting (element and attribute), so a window offers exactly the values a job
// takes and shows every value a settings file may hold. A span slider takes the
// range of its "low" row (its "high" row has the same) and a tick every step up
// to 20 steps, else one per twentieth of its range.
void take_setting_range(QSpinBox* box, const char* element, const char* attribute = "value");
void take_setting_range(QAbstractSlider* slider, const char* element, const char* attribute = "value");

// Shows "low - high" as a tool tip at the mouse cursor.
void show_span_tip(int low, int high);
