#pragma once
// The progress line of a command-line run: a bar of 50 cells, the percentage, the
// counts and an estimate of the remaining time, rewritten in place on standard
// output. It also prints the labels of the job's set-up steps, the lines of files
// that failed, the first warning or error that stops a job's set-up, and after the
// completion line one summary line of what was written where and how fast.
//
// In a terminal narrower than the line, the bar is drawn with fewer cells (and the
// line cut and padded to one column less than the terminal) so that it never
// wraps; output to a file or a pipe keeps the 50-cell line.

#include <QString>
#include <chrono>
#include <optional>
#include <QString>
#include <cstdio>
#include <functional>
#include <string>

#include "job_events.h"
#include "job_summary.h"

// The number of columns of the terminal the stream writes to; 0 when it is no
// terminal (a file or a pipe) or the width is unknown.
int terminal_columns(FILE* stream);

class console_progressDialog : public job_events {
public:
    console_progressDialog();

    // Writes "\r", the bar, "   0% " and the text; no line end.
    void print_label(const char* text);
    // Writes a message on a line of its own, ending the progress line first.
    void print_line(const QString& text);

    // job_events
    void begin_job() override;
    void set_up_step(const QString& label) override;
    void progress(int done, int total) override;
    void problem(const QString& line) override;
    void warning(const QString& text) override;
    void error(const QString& text, const QString& detail) override;
    void worker_canceled() override;
    void finished() override;

    char barText[53];
    int nextCell = 1;

    // Where the lines go, where the time comes from and how wide the terminal is
    // (tests replace all three).
    FILE* output = stdout;
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
    std::function<int(FILE*)> terminalWidth = terminal_columns;

private:
    // Writes "\r", the bar, "   " and `rest` (fitted to a narrow terminal), then `end`.
    void write_in_place(const std::string& rest, const char* end = "");

    // Cells of the bar in a narrow terminal: the fewest any line has needed so far.
    int narrowBarCells = 50;
    bool completionShown = false;
    bool lineOpen = false;      // the cursor stands on a progress line
    bool setupStopped = false;  // a warning or error ended the job's set-up
    // For the summary line.
    std::optional<std::chrono::system_clock::time_point> jobStart;
    std::string outputDirectory;
    int itemsDone = 0;
    int failures = 0;
};
