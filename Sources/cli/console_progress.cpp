#include "console_progress.h"

#include <cstring>

#include "remaining_time.h"
#include "run_settings.h"

console_progressDialog::console_progressDialog()
{
    barText[0] = '[';
    std::memset(barText + 1, '.', 50);
    barText[51] = ']';
    barText[52] = '\0';
}

void console_progressDialog::print_label(const char* text)
{
    std::fprintf(output, "\r%s   0%% %s", barText, text);
    std::fflush(output);
    lineOpen = true;
}

void console_progressDialog::print_line(const QString& text)
{
    if (lineOpen)
        std::fputc('\n', output);
    std::fprintf(output, "%s\n", text.toLocal8Bit().constData());
    std::fflush(output);
    lineOpen = false;
}

void console_progressDialog::begin_job()
{
    std::fputc('\n', output);
    std::fflush(output);
}

void console_progressDialog::set_up_step(const QString& label) { print_label(label.toLocal8Bit().constData()); }

// The first problem that stops a job's set-up is the one the user sees: the
// command-line job ends with it.
void console_progressDialog::warning(const QString& text)
{
    if (setupStopped)
        return;
    setupStopped = true;
    std::fprintf(output, "\rWARNING: %s\n", text.toLocal8Bit().constData());
    std::fflush(output);
}

void console_progressDialog::error(const QString& text, const QString& detail)
{
    if (setupStopped)
        return;
    setupStopped = true;
    std::fprintf(output, "Error: %s\n%s\n", text.toLocal8Bit().constData(), detail.toLocal8Bit().constData());
    std::fflush(output);
}

// A command-line job is cancelled only by an interruption, which the run reports
// once when the job has ended.
void console_progressDialog::worker_canceled() {}

void console_progressDialog::progress(int c, int y)
{
    // A report beyond the total (or a total below 1) counts as the last item: the
    // bar never grows beyond its 50th cell nor the percentage beyond 100.
    int filled = y > 0 ? int(50LL * c / y) : 50;
    if (filled > 50)
        filled = 50;
    const qint64 elapsed = RunSettings.runStartTime.secsTo(clock());
    const int estimate = y > 0 ? int((long double)(y - c) * (long double)elapsed / (long double)c) : 0;

    for (int cell = nextCell; cell <= filled; ++cell)
        barText[cell] = '=';
    if (filled >= nextCell)
        nextCell = filled + 1;

    if (filled <= 49) {
        const char* label = RunSettings.impressionsOnly ? "%  Generating Impressions " : "%  Generating Fingerprints ";
        std::fprintf(output, "\r%s   %d%s%d / %d, Remaining Time %s", barText, 2 * filled, label, c, y,
                     remaining_time_text(estimate).toLocal8Bit().constData());
        lineOpen = true;
    } else if (!completionShown) {
        // The completion line is written once, however many reports follow.
        const char* completion = RunSettings.impressionsOnly
            ? "%  Impression generation complete                           \n\n"
            : "%  Fingerprint generation complete                          \n\n ";
        std::fprintf(output, "\r%s   100%s", barText, completion);
        completionShown = true;
        lineOpen = RunSettings.impressionsOnly ? false : true;
    }
    std::fflush(output);
}
