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

bool is_terminal(FILE* stream)
{
    const int fd = fileno(stream);
    return fd >= 0 && isatty(fd);
}

console_progressDialog::console_progressDialog()
{
    barText[0] = '[';
    std::memset(barText + 1, '.', 50);
    barText[51] = ']';
    barText[52] = '\0';
}

bool console_progressDialog::in_place()
{
    if (!inPlace)
        inPlace = isTerminal ? isTerminal(output) : false;
    return *inPlace;
}

void console_progressDialog::write_in_place(const std::string& rest, const char* end)
{
    std::string line = std::string(barText) + "   " + rest;
    if (!in_place()) {
        // A whole line of its own; the blanks that pad a completion line in place
        // are not needed.
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(output, "%s\n", line.c_str());
        return;
    }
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
    lineOpen = in_place();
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
    if (in_place())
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
// command-line job ends with it, with exit status 1, so it is an error however the
// coordinator calls it.
void console_progressDialog::warning(const QString& text) { error(text, QString()); }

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
void console_progressDialog::worker_canceled() { canceled = true; }

void console_progressDialog::written(const WrittenFiles& files)
{
    made.masters += files.masters;
    made.impressions += files.impressions;
    made.metaFiles += files.metaFiles;
}

void console_progressDialog::progress(int c, int y)
{
    itemsDone = c;
    itemsTotal = y;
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
        // Into a file or a pipe: a line when a second has passed and the whole
        // percentage has grown since the last one (and the first line at once).
        const auto now = clock();
        const int percent = y > 0 ? int(100LL * c / y) : 100;
        if (!in_place()) {
            if (lastLineTime && (now - *lastLineTime < std::chrono::seconds(1) || percent <= lastLinePercent))
                return;
            lastLineTime = now;
            lastLinePercent = percent;
        }
        const char* label = RunSettings.impressionsOnly ? "%  Generating Impressions " : "%  Generating Fingerprints ";
        write_in_place(std::to_string(2 * filled) + label + std::to_string(c) + " / " + std::to_string(y) +
                       ", Remaining Time " + local(remaining_time_text(estimate)));
        lineOpen = in_place();
    } else if (!completionShown) {
        // The completion line is written once, however many reports follow. Its
        // blanks overwrite the rest of the longer progress line.
        if (RunSettings.impressionsOnly)
            write_in_place("100%  Impression generation complete                           ", "\n\n");
        else
            write_in_place("100%  Fingerprint generation complete                          ", "\n\n ");
        completionShown = true;
        lineOpen = in_place() && !RunSettings.impressionsOnly;
    }
    std::fflush(output);
}

void console_progressDialog::finished()
{
    // A job that could not start says why instead; an interrupted one is named by
    // the run.
    if (setupStopped || canceled)
        return;
    const RunSettingsBlock& s = RunSettings;
    const long long kept =
        s.keepFinished && !s.impressionsOnly ? std::max<long long>(0, s.NumFingerprints - std::max(itemsTotal, 0)) : 0;
    if (itemsTotal <= 0 && failures == 0 && !s.impressionsOnly) {
        // Nothing was left to make (-keep over a finished slice, -resume of a
        // finished job), or a job of no fingerprints.
        if (lineOpen)
            std::fputc('\n', output);
        if (kept > 0)
            std::fprintf(output, "Nothing to make: all %lld fingerprints are in %s\n", kept, outputDirectory.c_str());
        else
            std::fprintf(output, "Nothing to make: the job has no fingerprints\n");
        std::fflush(output);
        lineOpen = false;
        return;
    }
    JobSummary summary;
    summary.impressionsOnly = s.impressionsOnly;
    summary.masters = made.masters;
    summary.impressions = made.impressions;
    summary.metaFiles = made.metaFiles;
    summary.impressionsWanted = s.ImprPerFinger > 0;
    summary.metaWanted = !s.impressionsOnly && s.SaveMetaInfo;
    summary.kept = kept;
    summary.outputDirectory = outputDirectory;
    summary.milliseconds =
        jobStart ? std::chrono::duration_cast<std::chrono::milliseconds>(clock() - *jobStart).count() : 0;
    summary.failures = failures;
    // A job whose workers stopped early has no completion line; its summary
    // starts on a line of its own.
    if (!completionShown && lineOpen)
        std::fputc('\n', output);
    std::fprintf(output, "%s\n", job_summary_line(summary).c_str());
    std::fflush(output);
    lineOpen = false;
}
