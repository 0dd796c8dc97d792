#pragma once
// The progress line of a command-line run: a bar of 50 cells, the percentage, the
// counts and an estimate of the remaining time. In a terminal the line is
// rewritten in place on standard output; in a narrower terminal the bar is drawn
// with fewer cells (and the line cut and padded to one column less than the
// terminal) so that it never wraps. Into a file or a pipe (a cluster task's log)
// each line is written whole, ending with a line end, at most once a second and
// once per whole percent (the first and the last always), so a log grows by about
// a hundred lines a job and a later run's lines start on a line of their own.
//
// It also prints the labels of the job's set-up steps, the lines of files that
// failed, the first error that stops a job's set-up, and at the end one summary
// line of what was written where and how fast (or that nothing was left to make).

#include <QString>
#include <chrono>
#include <cstdio>
#include <optional>
#include <functional>
#include <string>

#include "job_events.h"
#include "job_summary.h"

// The number of columns of the terminal the stream writes to; 0 when it is no
// terminal (a file or a pipe) or the width is unknown.
int terminal_columns(FILE* stream);

// True when the stream writes to a terminal.
bool is_terminal(FILE* stream);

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
    void written(const WrittenFiles& files) override;
    void finished() override;

    char barText[53];
    int nextCell = 1;

    // Where the lines go, where the time comes from, whether the output is a
    // terminal and how wide it is (tests replace them).
    FILE* output = stdout;
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
    std::function<bool(FILE*)> isTerminal = is_terminal;
    std::function<int(FILE*)> terminalWidth = terminal_columns;

private:
    // Writes "\r", the bar, "   " and `rest` (fitted to a narrow terminal), then `end`.
    void write_in_place(const std::string& rest, const char* end = "");

    // True when lines are rewritten in place (a terminal); asked once.
    bool in_place();

    // Cells of the bar in a narrow terminal: the fewest any line has needed so far.
    int narrowBarCells = 50;
    bool completionShown = false;
    bool lineOpen = false;      // the cursor stands on a progress line
    bool setupStopped = false;  // a warning or error ended the job's set-up
    bool canceled = false;      // the job was interrupted (the run says so)
    std::optional<bool> inPlace;
    // The last line written into a file or a pipe: its percentage and time.
    std::optional<std::chrono::system_clock::time_point> lastLineTime;
    int lastLinePercent = -1;
    // For the summary line.
    std::optional<std::chrono::system_clock::time_point> jobStart;
    std::string outputDirectory;
    int itemsDone = 0;
    int itemsTotal = -1;        // the last report's total (-1: no report came)
    WrittenFiles made;
    int failures = 0;
};
