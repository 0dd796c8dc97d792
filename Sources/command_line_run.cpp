#include "command_line_run.h"

#include <QCoreApplication>
#include <QDateTime>

#include "command_line.h"
#include "console_progress.h"
#include "filter_bank.h"
#include "run_settings.h"
#include "threaded_app.h"

int run_command_line(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RunSettings.guiMode = false;
    RunSettings.runStartTime = QDateTime::currentDateTime();
    threaded_app coordinator;
    set_defaults();
    parse_command_line(argc, argv);
    load_filter_bank();
    console_progressDialog progress;
    coordinator.consoleProgress = &progress;
    if (RunSettings.impressionsOnly)
        coordinator.noise_start();
    else
        coordinator.start();
    // A file that could not be written is a failed job, even though the others
    // were made.
    return coordinator.failedWrites > 0 ? 1 : 0;
}
