// The progress line of a command-line run, compared as exact strings with the
// clock injected.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console_progress.h"
#include "remaining_time.h"
#include "run_settings.h"

namespace {

const QDateTime startTime(QDate(2024, 1, 1), QTime(12, 0, 0));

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
        progress.clock = [this] { return startTime.addSecs(elapsed); };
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
    EXPECT_EQ(take(), "\r" + bar(15) + "   30%  Generating Fingerprints 3 / 10, Remaining Time 0:1:10");
}

TEST_F(ConsoleProgress, ThreeItems)
{
    report(3);
    EXPECT_EQ(take(), "\r" + bar(16) + "   32%  Generating Fingerprints 1 / 3, Remaining Time 0:0:0");
    report(3);
    EXPECT_EQ(take(), "\r" + bar(33) + "   66%  Generating Fingerprints 2 / 3, Remaining Time 0:0:0");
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
    EXPECT_EQ(take(), "\r" + bar(25) + "   50%  Generating Impressions 1 / 2, Remaining Time 0:0:5");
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
    EXPECT_EQ(take(), "\r" + bar(0) + "   0%  Generating Fingerprints 1 / 1000, Remaining Time 1 Days 3:11:42");
}

TEST(RemainingTimeText, DaysHoursMinutesSeconds)
{
    EXPECT_EQ(remaining_time_text(86400 + 3600 + 60 + 1), "1 Days 1:1:1");
    EXPECT_EQ(remaining_time_text(59), "0:0:59");
    EXPECT_EQ(remaining_time_text(0), "0:0:0");
    EXPECT_EQ(remaining_time_text(2 * 86400 + 5), "2 Days 0:0:5");
}

TEST_F(ConsoleProgress, FailureLinesStandOnTheirOwn)
{
    progress.print_label("Generating Fingerprints");
    progress.print_line("Cannot write a/1.jpg");
    progress.print_line("Cannot write a/1.txt");
    report(2);
    EXPECT_EQ(take(), "\r" + bar(0) + "   0% Generating Fingerprints\nCannot write a/1.jpg\nCannot write a/1.txt\n\r" +
                          bar(25) + "   50%  Generating Fingerprints 1 / 2, Remaining Time 0:0:0");
}

TEST_F(ConsoleProgress, FirstSetUpProblemOnly)
{
    progress.warning("Cannon create directory: x");
    progress.warning("Cannot create Fingerprint Directory");
    progress.error("Not able to load Density Maps.", "m/1.jpeg: missing or unreadable");
    EXPECT_EQ(take(), "\rWARNING: Cannon create directory: x\n");
}

TEST_F(ConsoleProgress, ErrorWithItsDetailLine)
{
    progress.error("Not able to load Density Maps.", "m/1.jpeg: missing or unreadable");
    EXPECT_EQ(take(), "Error: Not able to load Density Maps.\nm/1.jpeg: missing or unreadable\n");
}

} // namespace
