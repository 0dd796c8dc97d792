#include "command_line_run.h"

#include <QCoreApplication>
#include <chrono>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>
#include <optional>
#include <cstring>
#include <unistd.h>

#include "command_line.h"
#include "config_file.h"
#include "console_progress.h"
#include "data_location.h"
#include "settings_schema.h"
#include "label_kinds.h"
#include "file_output.h"
#include "program_resources.h"
#include "run_settings.h"
#include "output_tree.h"
#include "threaded_app.h"
#include "tree_identity.h"
#include "verify_tree.h"
#include "whole_job_files.h"
#include "worker_failures.h"

namespace {

constexpr int failureStatus = 1;

// SIGINT and SIGTERM stop the job gracefully: the workers finish the fingerprint
// in hand and take no new one. A second signal ends the process at once (the files
// under their final names are whole in any case).
pause_control* interruptTarget = nullptr;
volatile sig_atomic_t interruptSignal = 0;

void on_interrupt(int signal)
{
    if (interruptSignal != 0)
        _exit(128 + signal);
    interruptSignal = signal;
    if (interruptTarget)
        interruptTarget->cancel_from_signal_handler();
}

void catch_interrupts(pause_control* target)
{
    interruptTarget = target;
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void silence_standard_error()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

void print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

namespace {
int run_job(int argc, char** argv);

// Labels made from a master (its fields, clean targets, skeleton) have nothing to
// come from in an impressions-only job: the command line is refused rather than
// those left out. The minutiae come from each input's .xyt file, the meta file is
// the job's own. (Here rather than in the parser, which knows the settings table
// but not the label kinds.)
std::optional<std::string> master_only_labels(const RunSettingsBlock& s)
{
    if (!s.impressionsOnly)
        return std::nullopt;
    std::vector<std::string> masterOnly;
    for (const labels::LabelKind& kind : labels::label_kinds()) {
        const SettingAttribute* row = setting_row(kind.setting, kind.settingAttribute);
        if (kind.impressionsOnlyJobs || std::strcmp(kind.name, "meta") == 0 || !row || !row->flag || !row->option ||
            !row->flag(const_cast<RunSettingsBlock&>(s)))
            continue;
        if (std::find(masterOnly.begin(), masterOnly.end(), row->option) == masterOnly.end())
            masterOnly.push_back(row->option);
    }
    if (masterOnly.empty())
        return std::nullopt;
    std::string names;
    for (size_t i = 0; i < masterOnly.size(); ++i)
        names += (i == 0 ? "" : i + 1 == masterOnly.size() ? " and " : ", ") + masterOnly[i];
    return "Error: " + names + (masterOnly.size() == 1 ? " is" : " are") +
           " for fingerprint jobs: -impr has no master to take " + (masterOnly.size() == 1 ? "it" : "them") + " from\n";
}
}

int run_command_line(int argc, char** argv)
{
    // Memory that runs out while the job is set up (or anything else the libraries
    // throw on this thread) ends the run with a line of ours rather than an abort.
    try {
        return run_job(argc, argv);
    } catch (...) {
        print("\nError: " + exception_reason(std::current_exception()) + "\n");
        return failureStatus;
    }
}

namespace {

int run_job(int argc, char** argv)
{
    // Qt's own event loop rather than GLib's: GLib ends the process when an
    // allocation fails (a worker thread's event loop made while memory runs out),
    // where Qt's throws, which the job catches and reports.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    RunSettings.guiMode = false;
    RunSettings.runStartTime = std::chrono::system_clock::now();
    threaded_app coordinator;
    set_defaults();

    const CommandLineOutcome outcome = apply_command_line(argc, argv);
    print(outcome.text);
    if (!outcome.proceed)
        return outcome.exitStatus;
    if (const std::optional<std::string> problem = master_only_labels(RunSettings)) {
        print(*problem);
        return 2;
    }
    if (outcome.action == CommandLineOutcome::Action::Verify) {
        // Decoding damaged images makes the image libraries complain on standard
        // error (libpng does so before the image library hears of it); the report
        // names those files in our words.
        if (outcome.deepVerify)
            silence_standard_error();
        // The check waits on the disk more than it computes: eight threads at least
        // keep several reads in flight (a cold tree of 133,336 files: 29 s with two
        // threads, 10 s with eight, on two cores).
        const TreeReport report =
            verify_tree(RunSettings, outcome.deepVerify, std::max(8, int(std::thread::hardware_concurrency())));
        print(verify_report_text(report));
        return report.complete() ? 0 : failureStatus;
    }
    if (outcome.action == CommandLineOutcome::Action::Finish) {
        // The whole job's files name every fingerprint's: only a complete tree gets them.
        // The check's report comes first either way: the last job of an array says
        // what it found.
        const TreeReport report = verify_tree(RunSettings, false, std::max(8, int(std::thread::hardware_concurrency())));
        print(verify_report_text(report));
        if (!report.complete()) {
            print("Error: " + RunSettings.OutDir + " is not complete: its whole-job files are not written\n");
            return failureStatus;
        }
        const JobLayout layout = job_layout(RunSettings);
        const std::vector<std::string> failed = write_whole_job_files(layout);
        for (const std::string& path : failed)
            print("Cannot write " + path + "\n");
        if (!failed.empty())
            return failureStatus;
        const int files = whole_job_file_count(layout);
        print(files == 0 ? "Nothing to write: the job in " + RunSettings.OutDir + " writes no whole-job files\n"
                         : "The whole job's manifest, shard index and pair lists it asks for are written in " +
                               RunSettings.OutDir + "\n");
        return 0;
    }
    if (outcome.action == CommandLineOutcome::Action::Setup) {
        // A job run in slices: its settings are written once, before any slice runs.
        const std::string config = RunSettings.OutDir + "/Velkor.conf";
        std::string reason;
        if (!make_dir(RunSettings.OutDir, &reason)) {
            print(cannot_create_directory_text(RunSettings.OutDir, reason).toStdString() + "\n");
            return failureStatus;
        }
        // Not over another job's files (unless -replace).
        if (const std::optional<std::string> other =
                other_job_in_tree(RunSettings.OutDir, SettingSection::Fingerprint, RunSettings)) {
            if (!RunSettings.replaceJob) {
                print("Error: " + other_job_text(RunSettings.OutDir, *other) + "\n");
                return failureStatus;
            }
            if (!remove_jobs_in_tree(RunSettings.OutDir, &reason)) {
                print("Error: Cannot remove the files of the job in " + RunSettings.OutDir + ": " + reason + "\n");
                return failureStatus;
            }
        }
        take_write_failures();
        if (!write_config_file(config)) {
            print("Error: Cannot create config file " + failure_line(config, take_write_failures()) + "\n");
            return failureStatus;
        }
        print("Wrote " + config + "\n");
        return 0;
    }

    const DataSearch data = locate_data(RunSettings.dataDirectory);
    if (!data.found) {
        print(data_not_found_text(data));
        return failureStatus;
    }
    const ResourceLoadStatus resources = load_program_resources();
    if (resources.failure != ResourceFailure::None) {
        print(resources.failure == ResourceFailure::FilterBank ? "Error: Not able to load Filter Bank.\n"
                                                               : "Error: Not able to load Noise Blobs.\n");
        print(resources.detail + "\n");
        return failureStatus;
    }

    console_progressDialog progress;
    coordinator.events = &progress;
    catch_interrupts(coordinator.control);
    if (RunSettings.impressionsOnly)
        coordinator.noise_start();
    else
        coordinator.start();
    if (interruptSignal != 0) {
        const char* items = RunSettings.impressionsOnly ? "input images done" : "fingerprints written";
        progress.print_line(QString("Interrupted: %1 of %2 %3")
                                .arg(coordinator.completedCount)
                                .arg(coordinator.jobTotal)
                                .arg(items));
        return 128 + interruptSignal;
    }
    // A job that could not be set up, or a file that could not be written, is a
    // failed job, even though the other files were made.
    return coordinator.setupFailed || coordinator.failedWrites > 0 ? failureStatus : 0;
}

} // namespace
