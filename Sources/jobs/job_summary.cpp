/*
 * Formats a finished job's JobSummary as one console line or as several window lines. made_text
 * states what is on disk, rate_text gives items per second, and both texts use them. Optional
 * parts, kept fingerprints and failures, are added only when they are non-zero.
 */
#include "job_summary.h"

#include <algorithm>
#include <cstdio>

#include "remaining_time.h"

namespace {

// "1 master", "2 masters".
std::string counted(long long n, const char* thing)
{
    // counted(1, "master") gives "1 master"; counted(0, "master") and counted(2, "master") take
    // the plural.
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string one_decimal(double value)
{
    char text[32];
    // One decimal, rounded by printf, so 28.169 becomes "28.2"; 32 bytes fits any double printed
    // this way.
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// What is on disk, without where and how fast.
std::string made_text(const JobSummary& summary)
{
    // In this mode masters counts the input images, giving "40 impressions of 20 images".
    if (summary.impressionsOnly)
        return counted(summary.impressions, "impression") + " of " + counted(summary.masters, "image");
    std::string text = counted(summary.masters, "master");
    // A kind the job makes is shown even at zero; one it does not make appears only if files of it
    // were written anyway.
    if (summary.impressionsWanted || summary.impressions > 0)
        text += ", " + counted(summary.impressions, "impression");
    if (summary.metaWanted || summary.metaFiles > 0)
        text += ", " + counted(summary.metaFiles, "meta file");
    return text;
}

// A job shorter than a millisecond counts as one, so the rate stays finite.
double seconds_of(const JobSummary& summary) { return double(std::max<qint64>(summary.milliseconds, 1)) / 1000.0; }

std::string rate_text(const JobSummary& summary)
{
    // 2000 masters in 71000 ms gives 2000 / 71.0 = 28.169, shown as "28.2 masters/s".
    return one_decimal(double(summary.masters) / seconds_of(summary)) +
           (summary.impressionsOnly ? " images/s" : " masters/s");
}

} // namespace

std::string job_summary_line(const JobSummary& summary)
{
    std::string line = made_text(summary) + " in " + summary.outputDirectory + ", " +
                       one_decimal(seconds_of(summary)) + " s, " + rate_text(summary);
    if (summary.kept > 0)
        line += ", " + std::to_string(summary.kept) + " kept";
    if (summary.failures > 0)
        line += ", " + std::to_string(summary.failures) + " failed (listed above)";
    return line;
}

QString job_summary_lines(const JobSummary& summary)
{
    // Milliseconds are rounded to the nearest second before formatting, so 10499 ms gives 10 s and
    // 10500 ms gives 11 s. Paths are decoded with fromLocal8Bit.
    QString text = QString::fromLocal8Bit(made_text(summary).c_str()) + "\nin " +
                   QString::fromLocal8Bit(summary.outputDirectory.c_str()) + "\ntime " +
                   remaining_time_text(int((summary.milliseconds + 500) / 1000)) + " (" +
                   QString::fromStdString(rate_text(summary)) + ")";
    if (summary.kept > 0)
        text += "\n" + QString::number(summary.kept) + " kept from before";
    if (summary.failures > 0)
        text += "\n" + QString::fromStdString(counted(summary.failures, "file")) + " could not be written or read";
    return text;
}
