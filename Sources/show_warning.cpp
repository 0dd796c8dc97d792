/*
 * Setup warnings: a command-line run prints the text and exits with status 1, a window-based run
 * calls the installed presenter, if one is set.
 */
#include "show_warning.h"

#include <cstdio>
#include <cstdlib>

#include "run_settings.h"

namespace {
WarningPresenter presenter = nullptr;
}

void set_warning_presenter(WarningPresenter p) { presenter = p; }

void show_warning(threaded_app* owner, const QString& text)
{
    if (!RunSettings.guiMode) {
        std::printf("\rWARNING: %s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
        std::exit(1);
    }
    if (presenter)
        presenter(owner, text);
}
