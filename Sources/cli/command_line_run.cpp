#include "command_line_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "command_line.h"
#include "console_progress.h"
#include "data_location.h"
#include "filter_bank.h"
#include "run_settings.h"
#include "threaded_app.h"

namespace {

constexpr int failureStatus = 1;

void print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int run_command_line(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RunSettings.guiMode = false;
    RunSettings.runStartTime = QDateTime::currentDateTime();
    threaded_app coordinator;
    set_defaults();

    const CommandLineOutcome outcome = apply_command_line(argc, argv);
    print(outcome.text);
    if (!outcome.proceed)
        return outcome.exitStatus;

    const DataSearch data = locate_data(RunSettings.dataDirectory);
    if (!data.found) {
        print(data_not_found_text(data));
        return failureStatus;
    }
    const ResourceLoadStatus resources = load_filter_bank_data();
    if (resources.failure != ResourceFailure::None) {
        print(resources.failure == ResourceFailure::FilterBank ? "Error: Not able to load Filter Bank.\n"
                                                               : "Error: Not able to load Noise Blobs.\n");
        print(resources.detail + "\n");
        return failureStatus;
    }

    console_progressDialog progress;
    coordinator.events = &progress;
    if (RunSettings.impressionsOnly)
        coordinator.noise_start();
    else
        coordinator.start();
    // A job that could not be set up, or a file that could not be written, is a
    // failed job, even though the other files were made.
    return coordinator.setupFailed || coordinator.failedWrites > 0 ? failureStatus : 0;
}
