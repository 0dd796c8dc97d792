// The progress line of a command-line run, compared as exact strings with the
// clock injected.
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
        progress.clock = [this] { return startTime + std::chrono::seconds(elapsed); };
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
    EXPECT_EQ(take(), "\rWARNING: Cannot create config file x\n");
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
        long long items, impressionsPerItem;
        bool metaFiles;
        const char* outputDirectory;
        qint64 milliseconds;
        int failures;
        const char* line;
    } cases[] = {
        {"everything", false, 2000, 2, true, "./FingerPrints", 71000, 0,
         "2000 masters, 4000 impressions, 2000 meta files in ./FingerPrints, 71.0 s, 28.2 masters/s"},
        {"masters only", false, 5, 0, false, "/tmp/out", 2500, 0, "5 masters in /tmp/out, 2.5 s, 2.0 masters/s"},
        {"impressions only", true, 20, 2, false, "./Impressions", 3200, 0,
         "40 impressions of 20 images in ./Impressions, 3.2 s, 6.2 images/s"},
        {"with failures", false, 3, 1, false, "o", 1000, 2,
         "3 masters, 3 impressions in o, 1.0 s, 3.0 masters/s, 2 failed (listed above)"},
        {"one of each", false, 1, 1, true, "o", 500, 0, "1 master, 1 impression, 1 meta file in o, 0.5 s, 2.0 masters/s"},
        {"instant job", false, 2, 0, false, "o", 0, 0, "2 masters in o, 0.0 s, 2000.0 masters/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSummary summary;
        summary.impressionsOnly = c.impressionsOnly;
        summary.items = c.items;
        summary.impressionsPerItem = c.impressionsPerItem;
        summary.metaFiles = c.metaFiles;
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
    summary.items = 20;
    summary.impressionsPerItem = 2;
    summary.metaFiles = true;
    summary.outputDirectory = "/home/u/FingerPrints";
    summary.milliseconds = 3723400;
    EXPECT_EQ(job_summary_lines(summary).toStdString(),
              "20 masters, 40 impressions, 20 meta files\nin /home/u/FingerPrints\ntime 1:02:03 (0.0 masters/s)");
    summary.impressionsOnly = true;
    summary.milliseconds = 9600;
    summary.failures = 1;
    EXPECT_EQ(job_summary_lines(summary).toStdString(), "40 impressions of 20 images\nin /home/u/FingerPrints\n"
                                                        "time 0:00:10 (2.1 images/s)\n1 file could not be written or read");
}

// The summary follows the completion line; its time runs from the job's start.
TEST_F(ConsoleProgress, SummaryAfterTheCompletionLine)
{
    RunSettings.OutDir = "./FingerPrints";
    RunSettings.ImprPerFinger = 2;
    RunSettings.SaveMetaInfo = true;
    elapsed = 3;
    progress.begin_job();
    report(2);
    elapsed = 13;
    report(2);
    take();
    progress.finished();
    EXPECT_EQ(take(), "2 masters, 4 impressions, 2 meta files in ./FingerPrints, 10.0 s, 0.2 masters/s\n");
}

TEST_F(ConsoleProgress, NoSummaryForAJobThatDidNotComplete)
{
    progress.begin_job();
    report(3);
    take();
    progress.finished();
    EXPECT_EQ(take(), "");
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
