// The progress line of a command-line run, compared as exact strings with the
// clock injected: in a terminal (most tests) and into a file or a pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console_progress.h"
#include "remaining_time.h"
#include "run_settings.h"

namespace {

// 2024-01-01 12:00:00 UTC.
const std::chrono::system_clock::time_point startTime{std::chrono::seconds(1704110400)};

std::string bar(int filled)
{
    return "[" + std::string(filled, '=') + std::string(50 - filled, '.') + "]";
}

class ConsoleProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunSettings = RunSettingsBlock();
        set_defaults();
        RunSettings.runStartTime = startTime;
        stream = open_memstream(&buffer, &size);
        progress.output = stream;
        progress.clock = [this] { return startTime + std::chrono::milliseconds(elapsed * 1000 + extraMs); };
        progress.isTerminal = [](FILE*) { return true; };
    }
    void TearDown() override
    {
        std::fclose(stream);
        std::free(buffer);
    }
    // Text written since the last call.
    std::string take()
    {
        std::fflush(stream);
        std::string text(buffer + taken, size - taken);
        taken = size;
        return text;
    }

    // One more item done of `total`, as the coordinator reports it.
    void report(int total) { progress.progress(++done, total); }

    console_progressDialog progress;
    int done = 0;
    FILE* stream = nullptr;
    char* buffer = nullptr;
    size_t size = 0;
    size_t taken = 0;
    qint64 elapsed = 0;
    qint64 extraMs = 0;
};

const std::string fingerprintCompletion = "%  Fingerprint generation complete                          \n\n ";
const std::string impressionCompletion = "%  Impression generation complete                           \n\n";

TEST_F(ConsoleProgress, LabelLine)
{
    progress.print_label("Creating directories");
    EXPECT_EQ(take(), "\r" + bar(0) + "   0% Creating directories");
}

TEST_F(ConsoleProgress, ThirdOfTenAfterThirtySeconds)
{
    report(10);
    report(10);
    take();
    elapsed = 30;
    report(10);
    EXPECT_EQ(take(), "\r" + bar(15) + "   30%  Generating Fingerprints 3 / 10, Remaining Time 0:01:10");
}

TEST_F(ConsoleProgress, ThreeItems)
{
    report(3);
    EXPECT_EQ(take(), "\r" + bar(16) + "   32%  Generating Fingerprints 1 / 3, Remaining Time 0:00:00");
    report(3);
    EXPECT_EQ(take(), "\r" + bar(33) + "   66%  Generating Fingerprints 2 / 3, Remaining Time 0:00:00");
    report(3);
    EXPECT_EQ(take(), "\r" + bar(50) + "   100" + fingerprintCompletion);
}

TEST_F(ConsoleProgress, SingleItemCompletesAtOnce)
{
    report(1);
    EXPECT_EQ(take(), "\r" + bar(50) + "   100" + fingerprintCompletion);
}

TEST_F(ConsoleProgress, ImpressionLabels)
{
    RunSettings.impressionsOnly = true;
    elapsed = 5;
    report(2);
    EXPECT_EQ(take(), "\r" + bar(25) + "   50%  Generating Impressions 1 / 2, Remaining Time 0:00:05");
    report(2);
    EXPECT_EQ(take(), "\r" + bar(50) + "   100" + impressionCompletion);
}

TEST_F(ConsoleProgress, ReportsBeyondTheTotalNeverPassTheBar)
{
    RunSettings.impressionsOnly = true;
    report(2);
    report(2);
    take();
    report(2);
    report(2);
    EXPECT_EQ(take(), ""); // the completion line is shown once
    EXPECT_EQ(progress.nextCell, 51);
    EXPECT_EQ(std::string(progress.barText), bar(50));
}

TEST_F(ConsoleProgress, EstimateUsesTheElapsedTime)
{
    // 1 of 1000 after 98 s: (999 * 98) / 1 = 97902 s = 1 day, 3:11:42.
    elapsed = 98;
    report(1000);
    EXPECT_EQ(take(), "\r" + bar(0) + "   0%  Generating Fingerprints 1 / 1000, Remaining Time 1 day 3:11:42");
}

TEST(RemainingTimeText, DaysHoursMinutesSeconds)
{
    EXPECT_EQ(remaining_time_text(86400 + 3600 + 60 + 1), "1 day 1:01:01");
    EXPECT_EQ(remaining_time_text(59), "0:00:59");
    EXPECT_EQ(remaining_time_text(0), "0:00:00");
    EXPECT_EQ(remaining_time_text(7), "0:00:07");
    EXPECT_EQ(remaining_time_text(10 * 3600 + 9 * 60), "10:09:00");
    EXPECT_EQ(remaining_time_text(2 * 86400 + 5), "2 days 0:00:05");
}

TEST_F(ConsoleProgress, FailureLinesStandOnTheirOwn)
{
    progress.print_label("Generating Fingerprints");
    progress.print_line("Cannot write a/1.jpg");
    progress.print_line("Cannot write a/1.txt");
    report(2);
    EXPECT_EQ(take(), "\r" + bar(0) + "   0% Generating Fingerprints\nCannot write a/1.jpg\nCannot write a/1.txt\n\r" +
                          bar(25) + "   50%  Generating Fingerprints 1 / 2, Remaining Time 0:00:00");
}

TEST_F(ConsoleProgress, FirstSetUpProblemOnly)
{
    progress.warning("Cannot create config file x");
    progress.warning("Cannot create Fingerprint Directory");
    progress.error("Not able to load Density Maps.", "m/1.jpeg: missing or unreadable");
    // It stops a command-line job (exit status 1): an error, whoever calls it.
    EXPECT_EQ(take(), "Error: Cannot create config file x\n");
}

TEST_F(ConsoleProgress, ErrorWithItsDetailLine)
{
    progress.error("Not able to load Density Maps.", "m/1.jpeg: missing or unreadable");
    EXPECT_EQ(take(), "Error: Not able to load Density Maps.\nm/1.jpeg: missing or unreadable\n");
}

// A directory that cannot be made while the label line stands: the error starts a
// line of its own and has no empty detail line.
TEST_F(ConsoleProgress, ErrorAfterALabelStandsOnItsOwnLine)
{
    progress.print_label("Creating directories");
    progress.error("Cannot create directory: out/fp_1", QString());
    EXPECT_EQ(take(), "\r" + bar(0) + "   0% Creating directories\nError: Cannot create directory: out/fp_1\n");
}

TEST(JobSummaryLine, WhatWhereAndHowFast)
{
    const struct {
        const char* name;
        bool impressionsOnly;
        long long masters, impressions, metaFiles;
        bool impressionsWanted, metaWanted;
        long long kept;
        const char* outputDirectory;
        qint64 milliseconds;
        int failures;
        const char* line;
    } cases[] = {
        {"everything", false, 2000, 4000, 2000, true, true, 0, "./FingerPrints", 71000, 0,
         "2000 masters, 4000 impressions, 2000 meta files in ./FingerPrints, 71.0 s, 28.2 masters/s"},
        {"masters only", false, 5, 0, 0, false, false, 0, "/tmp/out", 2500, 0,
         "5 masters in /tmp/out, 2.5 s, 2.0 masters/s"},
        {"impressions only", true, 20, 40, 0, true, false, 0, "./Impressions", 3200, 0,
         "40 impressions of 20 images in ./Impressions, 3.2 s, 6.2 images/s"},
        // What is on disk, not what was tried: a full disk after 40 masters.
        {"with failures", false, 40, 42, 40, true, true, 0, "o", 1000, 931,
         "40 masters, 42 impressions, 40 meta files in o, 1.0 s, 40.0 masters/s, 931 failed (listed above)"},
        {"nothing written", false, 0, 0, 0, true, false, 0, "o", 1000, 1,
         "0 masters, 0 impressions in o, 1.0 s, 0.0 masters/s, 1 failed (listed above)"},
        {"one of each", false, 1, 1, 1, true, true, 0, "o", 500, 0,
         "1 master, 1 impression, 1 meta file in o, 0.5 s, 2.0 masters/s"},
        {"instant job", false, 2, 0, 0, false, false, 0, "o", 0, 0, "2 masters in o, 0.0 s, 2000.0 masters/s"},
        {"kept from before", false, 20, 40, 0, true, false, 580, "o", 2000, 0,
         "20 masters, 40 impressions in o, 2.0 s, 10.0 masters/s, 580 kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSummary summary;
        summary.impressionsOnly = c.impressionsOnly;
        summary.masters = c.masters;
        summary.impressions = c.impressions;
        summary.metaFiles = c.metaFiles;
        summary.impressionsWanted = c.impressionsWanted;
        summary.metaWanted = c.metaWanted;
        summary.kept = c.kept;
        summary.outputDirectory = c.outputDirectory;
        summary.milliseconds = c.milliseconds;
        summary.failures = c.failures;
        EXPECT_EQ(job_summary_line(summary), c.line);
    }
}

// The completion box of a window says the same, a line each, the time as h:mm:ss.
TEST(JobSummaryLine, TheWindowsLines)
{
    JobSummary summary;
    summary.masters = 20;
    summary.impressions = 40;
    summary.metaFiles = 20;
    summary.impressionsWanted = summary.metaWanted = true;
    summary.outputDirectory = "/home/u/FingerPrints";
    summary.milliseconds = 3723400;
    EXPECT_EQ(job_summary_lines(summary).toStdString(),
              "20 masters, 40 impressions, 20 meta files\nin /home/u/FingerPrints\ntime 1:02:03 (0.0 masters/s)");
    summary.impressionsOnly = true;
    summary.milliseconds = 9600;
    summary.failures = 1;
    EXPECT_EQ(job_summary_lines(summary).toStdString(), "40 impressions of 20 images\nin /home/u/FingerPrints\n"
                                                        "time 0:00:10 (2.1 images/s)\n1 file could not be written or read");
    summary.impressionsOnly = false;
    summary.kept = 580;
    summary.failures = 0;
    EXPECT_EQ(job_summary_lines(summary).toStdString(), "20 masters, 40 impressions, 20 meta files\nin "
                                                        "/home/u/FingerPrints\ntime 0:00:10 (2.1 masters/s)\n580 kept "
                                                        "from before");
}

// The summary follows the completion line; its time runs from the job's start.
TEST_F(ConsoleProgress, SummaryAfterTheCompletionLine)
{
    RunSettings.OutDir = "./FingerPrints";
    RunSettings.ImprPerFinger = 2;
    RunSettings.SaveMetaInfo = true;
    elapsed = 3;
    progress.begin_job();
    progress.written({1, 2, 1});
    report(2);
    elapsed = 13;
    progress.written({1, 2, 1});
    report(2);
    take();
    progress.finished();
    EXPECT_EQ(take(), "2 masters, 4 impressions, 2 meta files in ./FingerPrints, 10.0 s, 0.2 masters/s\n");
}

// An interrupted job is named by the run; one that could not start said why.
TEST_F(ConsoleProgress, NoSummaryForAnInterruptedJob)
{
    progress.begin_job();
    report(3);
    progress.worker_canceled();
    take();
    progress.finished();
    EXPECT_EQ(take(), "");
    console_progressDialog stopped;
    stopped.output = stream;
    stopped.error("Cannot lock x: Read-only file system", QString());
    take();
    stopped.finished();
    EXPECT_EQ(take(), "");
}

// Workers that stopped early (memory ran out) leave items unreported: the summary
// says what is on disk, on a line of its own.
TEST_F(ConsoleProgress, AJobThatStoppedEarlySumsUpWhatItWrote)
{
    RunSettings.OutDir = "o";
    RunSettings.ImprPerFinger = 1;
    progress.begin_job();
    progress.written({1, 1, 0});
    report(3);
    progress.problem("A worker stopped: out of memory");
    take();
    progress.finished();
    EXPECT_EQ(take(), "1 master, 1 impression in o, 0.0 s, 1000.0 masters/s, 1 failed (listed above)\n");
}

// A slice with nothing left to make (-keep over finished work, -resume of a
// finished job) ends its line and says so.
TEST_F(ConsoleProgress, NothingLeftToMakeIsSaid)
{
    RunSettings.OutDir = "o";
    RunSettings.NumFingerprints = 600;
    RunSettings.keepFinished = true;
    progress.begin_job();
    progress.set_up_step("Generating Fingerprints");
    take();
    progress.finished();
    EXPECT_EQ(take(), "\nNothing to make: all 600 fingerprints are in o\n");
}

// Into a file or a pipe: whole lines, at most one a second and one per whole
// percent, the first and the completion always; a kept count in the summary.
TEST_F(ConsoleProgress, IntoAFileLinesAreWholeAndFew)
{
    progress.isTerminal = [](FILE*) { return false; };
    RunSettings.OutDir = "o";
    RunSettings.NumFingerprints = 1000;
    RunSettings.keepFinished = true;
    progress.begin_job();
    progress.set_up_step("Generating Fingerprints");
    EXPECT_EQ(take(), bar(0) + "   0% Generating Fingerprints\n");
    // 1 of 400 at once, then 9 more within the second: nothing; then a second later
    // with 11 of 400 (2 %): a line; 3 % a quarter of a second later: nothing.
    report(400);
    EXPECT_EQ(take(), bar(0) + "   0%  Generating Fingerprints 1 / 400, Remaining Time 0:00:00\n");
    for (int i = 0; i < 9; ++i)
        report(400);
    extraMs = 900;
    report(400);
    EXPECT_EQ(take(), "");
    elapsed = 1;
    report(400);
    EXPECT_EQ(take(), bar(1) + "   2%  Generating Fingerprints 12 / 400, Remaining Time 0:00:32\n");
    extraMs = 0;
    elapsed = 2;
    report(400);
    EXPECT_EQ(take(), ""); // a second later, but still 3 %, as the last line
    while (done < 399)
        report(400);
    take();
    report(400);
    EXPECT_EQ(take(), bar(50) + "   100%  Fingerprint generation complete\n");
    for (int i = 0; i < 400; ++i)
        progress.written({1, 0, 0});
    progress.finished();
    EXPECT_EQ(take(), "400 masters in o, 2.0 s, 200.0 masters/s, 600 kept\n");
}

// In a terminal narrower than the line the bar gives up cells and the line is
// padded to one column less than the terminal, so it never wraps; the bar still
// shows the job's fraction. A line that fits keeps its specified form.
TEST_F(ConsoleProgress, NarrowTerminalShortensTheBar)
{
    progress.terminalWidth = [](FILE*) { return 80; };

    progress.print_label("Creating directories"); // 78 characters: fits
    EXPECT_EQ(take(), "\r" + bar(0) + "   0% Creating directories");

    report(10);
    report(10);
    take();
    elapsed = 30;
    report(10);
    // The text is 59 characters: 79 - 5 - 59 = 15 cells, 15 * 15 / 50 = 4 of them filled.
    EXPECT_EQ(take(), "\r[====...........]   30%  Generating Fingerprints 3 / 10, Remaining Time 0:01:10");

    for (int i = 4; i <= 9; ++i)
        report(10);
    take();
    report(10);
    // The completion text is shorter, but the bar keeps its 15 cells (it never
    // grows back); blanks pad the line to column 79.
    EXPECT_EQ(take(), "\r[" + std::string(15, '=') + "]   100%  Fingerprint generation complete" + std::string(22, ' ') +
                          "\n\n ");
}

TEST_F(ConsoleProgress, VeryNarrowTerminalCutsTheLine)
{
    progress.terminalWidth = [](FILE*) { return 30; };
    progress.print_label("Creating directories");
    for (int i = 1; i <= 7; ++i)
        report(7);
    const std::string text = take();
    // Every line written in place is exactly 29 characters.
    size_t start = 0;
    int lines = 0;
    while ((start = text.find('\r', start)) != std::string::npos) {
        const size_t end = text.find_first_of("\r\n", start + 1);
        const std::string line = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        EXPECT_EQ(line.size(), 29u) << line;
        EXPECT_EQ(line[0], '[') << line;
        start += 1;
        ++lines;
    }
    EXPECT_EQ(lines, 8);
    EXPECT_EQ(text.substr(text.rfind('\r')), "\r[==========]   100%  Fingerpr\n\n ");
}

} // namespace
