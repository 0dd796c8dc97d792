#pragma once
// The progress line of a command-line run: a bar of 50 cells, the percentage, the
// counts and an estimate of the remaining time, rewritten in place on standard
// output. It also prints the labels of the job's set-up steps, the lines of files
// that failed, and the first warning or error that stops a job's set-up.

#include <QDateTime>
#include <QString>
#include <cstdio>
#include <functional>

#include "job_events.h"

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
    void problem(const QString& line) override { print_line(line); }
    void warning(const QString& text) override;
    void error(const QString& text, const QString& detail) override;
    void worker_canceled() override;

    char barText[53];
    int nextCell = 1;

    // Where the lines go and where the time comes from (tests replace both).
    FILE* output = stdout;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

private:
    bool completionShown = false;
    bool lineOpen = false;      // the cursor stands on a progress line
    bool setupStopped = false;  // a warning or error ended the job's set-up
};
