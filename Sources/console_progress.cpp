/*
 * Draws the command-line progress line. The constructor lays out an empty bar of 50 dots between
 * brackets, print_label shows a set-up step at 0%, and print_line puts a message on a line of its
 * own. set_values counts one more finished item in the shared RunSettings.completedCount and
 * redraws the bar, the percentage and the time left, measured from RunSettings.runStartTime.
 * nextCell and lineOpen carry state between calls, so each cell is filled once and no message
 * lands on a progress line.
 */
#include "console_progress.h"

#include <cstring>

#include "run_settings.h"

console_progressDialog::console_progressDialog(QObject* parent) : QObject(parent)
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

QString console_progressDialog::time_text(int estimate)
{
    // For 90061 seconds this gives 1 day with 3661 left, then 1 hour, 1 minute and 1 second, so
    // the text is "1 Days 1:1:1".
    const int days = estimate / 86400;
    const int r = estimate % 86400;
    const int hours = r / 3600;
    const int r2 = r % 3600;
    const int minutes = r2 / 60;
    const int seconds = r2 % 60;
    QString text;
    if (days != 0)
        text = QString::number(days) + " Days ";
    return text + QString("%1:%2:%3").arg(hours).arg(minutes).arg(seconds);
}

void console_progressDialog::set_values(int y)
{
    const int c = ++RunSettings.completedCount;
    // A report beyond the total (or a total below 1) counts as the last item: the
    // bar never grows beyond its 50th cell nor the percentage beyond 100.
    int filled = y > 0 ? int(50LL * c / y) : 50;
    if (filled > 50)
        filled = 50;
    const qint64 elapsed = RunSettings.runStartTime.secsTo(clock());
    // With y 200, c 37 and 74 seconds elapsed, 9 cells are filled (1850 / 200) and 18% is shown.
    // The time left is 163 x 74 / 37 = 326 seconds, shown as 0:5:26.
    const int estimate = y > 0 ? int((long double)(y - c) * (long double)elapsed / (long double)c) : 0;

    for (int cell = nextCell; cell <= filled; ++cell)
        barText[cell] = '=';
    if (filled >= nextCell)
        nextCell = filled + 1;

    if (filled <= 49) {
        const char* label = RunSettings.impressionsOnly ? "%  Generating Impressions " : "%  Generating Fingerprints ";
        std::fprintf(output, "\r%s   %d%s%d / %d, Remaining Time %s", barText, 2 * filled, label, c, y,
                     time_text(estimate).toLocal8Bit().constData());
        lineOpen = true;
    } else if (!completionShown) {
        // The completion line is written once, however many reports follow.
        const char* completion = RunSettings.impressionsOnly
            ? "%  Impression generation complete                           \n\n"
            : "%  Fingerprint generation complete                          \n\n ";
        std::fprintf(output, "\r%s   100%s", barText, completion);
        completionShown = true;
        // The fingerprint text leaves a space after its line ends, so that line still counts as
        // open.
        lineOpen = RunSettings.impressionsOnly ? false : true;
    }
    std::fflush(output);
}
