#pragma once
// Reports a problem found while a job is being set up.
// Command-line run: writes "\rWARNING: " and the text to standard output and ends
// the process with status 1. Window-based run: hands the text to the presenter the
// interface installed (an information box titled "Velkor") and returns.

#include <QString>

class threaded_app;

void show_warning(threaded_app* owner, const QString& text);

using WarningPresenter = void (*)(threaded_app* owner, const QString& text);
void set_warning_presenter(WarningPresenter presenter);
