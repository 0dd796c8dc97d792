#pragma once
// What a finished job made, said once at its end: the command line's summary line
// and the windows' completion box both take it from here.

#include <QString>
#include <QtGlobal>
#include <string>

struct JobSummary {
    bool impressionsOnly = false;
    long long items = 0;            // masters, or input images of an impressions-only job
    long long impressionsPerItem = 0;
    bool metaFiles = false;         // one meta file per master
    std::string outputDirectory;
    qint64 milliseconds = 0;        // from the start of the job to its end
    int failures = 0;               // files not written and inputs skipped
};

// "2000 masters, 4000 impressions, 2000 meta files in ./FingerPrints, 71.0 s, 28.2
// masters/s", or for an impressions-only job "40 impressions of 20 images in
// ./Impressions, 3.2 s, 6.2 images/s"; parts with nothing written are left out, and
// failures are counted at the end; a count of one takes the singular. No line end.
std::string job_summary_line(const JobSummary& summary);

// The same for a window, one thing a line:
//   20 masters, 40 impressions, 20 meta files
//   in /home/user/FingerPrints
//   time 0:00:10 (2.0 masters/s)
// and, when files failed, "3 files could not be written or read".
QString job_summary_lines(const JobSummary& summary);
