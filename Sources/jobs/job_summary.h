#pragma once
// What a finished job made, said once at its end: the command line's summary line
// and the windows' completion box both take it from here.

#include <QString>
#include <QtGlobal>
#include <string>

struct JobSummary {
    bool impressionsOnly = false;
    long long masters = 0;          // masters written, or input images with impressions written
    long long impressions = 0;      // impressions written
    long long metaFiles = 0;        // meta files written
    bool impressionsWanted = false; // the job makes impressions (shown also when none were written)
    bool metaWanted = false;        // the job makes meta files
    long long kept = 0;             // fingerprints kept from an earlier run (-resume, -keep)
    std::string outputDirectory;
    qint64 milliseconds = 0;        // from the start of the job to its end
    int failures = 0;               // files not written, fingerprints not made and inputs skipped
};

// "2000 masters, 4000 impressions, 2000 meta files in ./FingerPrints, 71.0 s, 28.2
// masters/s", or for an impressions-only job "40 impressions of 20 images in
// ./Impressions, 3.2 s, 6.2 images/s": what is on disk, counted file by file; the
// kinds the job does not make are left out; fingerprints kept and failures are
// counted at the end; a count of one takes the singular. No line end.
std::string job_summary_line(const JobSummary& summary);

// The same for a window, one thing a line:
//   20 masters, 40 impressions, 20 meta files
//   in /home/user/FingerPrints
//   time 0:00:10 (2.0 masters/s)
// and, when fingerprints were kept, "580 kept from before"; when files failed, "3
// files could not be written or read".
QString job_summary_lines(const JobSummary& summary);
