#include "console_progress.h"

#include <algorithm>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "remaining_time.h"
#include "run_settings.h"

namespace {

// The fewest bar cells a narrow terminal gets; below that the line is cut instead.
constexpr int minimumBarCells = 10;

std::string local(const QString& text) { return text.toLocal8Bit().toStdString(); }

// A bar of `cells` cells that shows the same fraction as `filled` of 50 cells.
std::string scaled_bar(int filled, int cells)
{
    const int shown = filled * cells / 50;
    std::string bar(1, '[');
    bar.append(shown, '=');
    bar.append(cells - shown, '.');
    bar += ']';
    return bar;
}

// The in-place line for a terminal whose line holds `limit` characters: the bar
// gives up cells for the text, never more than `cells` (which it lowers, so the
// bar only ever shrinks and does not jump from line to line); the blanks that end
// a completion line only pad. The line is cut, or padded over what the previous
// line left, to exactly `limit`.
std::string fitted_line(int filled, std::string rest, int limit, int& cells)
{
    rest.erase(rest.find_last_not_of(' ') + 1);
    cells = std::min(cells, std::clamp(limit - 5 - int(rest.size()), minimumBarCells, 50));
    std::string line = scaled_bar(filled, cells) + "   " + rest;
    line.resize(std::max(limit, 0), ' ');
    return line;
}

} // namespace

int terminal_columns(FILE* stream)
{
    const int fd = fileno(stream);
    if (fd < 0 || !isatty(fd))
        return 0;
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

console_progressDialog::console_progressDialog()
{
    barText[0] = '[';
    std::memset(barText + 1, '.', 50);
    barText[51] = ']';
    barText[52] = '\0';
}

void console_progressDialog::write_in_place(const std::string& rest, const char* end)
{
    std::string line = std::string(barText) + "   " + rest;
    // Writing into the last column makes some terminals wrap at once.
    const int columns = terminalWidth ? terminalWidth(output) : 0;
    if (columns > 0 && int(line.size()) > columns - 1)
        line = fitted_line(nextCell - 1, rest, columns - 1, narrowBarCells);
    std::fprintf(output, "\r%s%s", line.c_str(), end);
}

void console_progressDialog::print_label(const char* text)
{
    write_in_place(std::string("0% ") + text);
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
    // The summary counts from here: the job's directories are being made.
    jobStart = clock();
    outputDirectory = RunSettings.OutDir;
    std::fputc('\n', output);
    std::fflush(output);
}

void console_progressDialog::set_up_step(const QString& label) { print_label(label.toLocal8Bit().constData()); }

void console_progressDialog::problem(const QString& line)
{
    ++failures;
    print_line(line);
}

// The first problem that stops a job's set-up is the one the user sees: the
// command-line job ends with it.
void console_progressDialog::warning(const QString& text)
{
    if (setupStopped)
        return;
    setupStopped = true;
    std::fprintf(output, "\rWARNING: %s\n", text.toLocal8Bit().constData());
    std::fflush(output);
    lineOpen = false;
}

void console_progressDialog::error(const QString& text, const QString& detail)
{
    if (setupStopped)
        return;
    setupStopped = true;
    if (lineOpen)
        std::fputc('\n', output);
    std::fprintf(output, "Error: %s\n", text.toLocal8Bit().constData());
    if (!detail.isEmpty())
        std::fprintf(output, "%s\n", detail.toLocal8Bit().constData());
    std::fflush(output);
    lineOpen = false;
}

// A command-line job is cancelled only by an interruption, which the run reports
// once when the job has ended.
void console_progressDialog::worker_canceled() {}

void console_progressDialog::progress(int c, int y)
{
    itemsDone = c;
    // A report beyond the total (or a total below 1) counts as the last item: the
    // bar never grows beyond its 50th cell nor the percentage beyond 100.
    int filled = y > 0 ? int(50LL * c / y) : 50;
    if (filled > 50)
        filled = 50;
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(clock() - RunSettings.runStartTime).count();
    const int estimate = y > 0 ? int((long double)(y - c) * (long double)elapsed / (long double)c) : 0;

    for (int cell = nextCell; cell <= filled; ++cell)
        barText[cell] = '=';
    if (filled >= nextCell)
        nextCell = filled + 1;

    if (filled <= 49) {
        const char* label = RunSettings.impressionsOnly ? "%  Generating Impressions " : "%  Generating Fingerprints ";
        write_in_place(std::to_string(2 * filled) + label + std::to_string(c) + " / " + std::to_string(y) +
                       ", Remaining Time " + local(remaining_time_text(estimate)));
        lineOpen = true;
    } else if (!completionShown) {
        // The completion line is written once, however many reports follow. Its
        // blanks overwrite the rest of the longer progress line.
        if (RunSettings.impressionsOnly)
            write_in_place("100%  Impression generation complete                           ", "\n\n");
        else
            write_in_place("100%  Fingerprint generation complete                          ", "\n\n ");
        completionShown = true;
        lineOpen = !RunSettings.impressionsOnly;
    }
    std::fflush(output);
}

void console_progressDialog::finished()
{
    // Only a job that ran to its end has a summary.
    if (!completionShown)
        return;
    const RunSettingsBlock& s = RunSettings;
    JobSummary summary;
    summary.impressionsOnly = s.impressionsOnly;
    summary.items = itemsDone;
    summary.impressionsPerItem = s.ImprPerFinger;
    summary.metaFiles = !s.impressionsOnly && s.SaveMetaInfo;
    summary.outputDirectory = outputDirectory;
    summary.milliseconds =
        jobStart ? std::chrono::duration_cast<std::chrono::milliseconds>(clock() - *jobStart).count() : 0;
    summary.failures = failures;
    std::fprintf(output, "%s\n", job_summary_line(summary).c_str());
    std::fflush(output);
    lineOpen = false;
}
