#include "dialog.h"

#include <QCloseEvent>
#include <chrono>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "remaining_time.h"
#include "run_settings.h"
#include "window_helpers.h"

QString progress_dialog_label(bool impressionsOnly, int done, int total, qint64 elapsedSeconds)
{
    // A job can report more items than its total (images lying beside the
    // sub-directories of an impressions-only input): the estimate then stays at 0.
    long double estimate = 0;
    if (done > 0)
        estimate = static_cast<long double>(total - done) * static_cast<long double>(elapsedSeconds) / done;
    const int seconds = std::max(0, static_cast<int>(estimate));
    const QString counts = "(" + QString::number(done) + " / " + QString::number(total) + ")";
    if (impressionsOnly)
        return "Generating Impressions " + counts + "\nRemaining Time " + remaining_time_text(seconds);
    return "Generating Fingerprints " + counts + "\nRemaining Time: " + remaining_time_text(seconds);
}

dialog::dialog(QWidget* parent) : QDialog(parent)
{
    mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(5);

    progressLabel = new QLabel(QString(), this);
    progressLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    mainLayout->addWidget(progressLabel, 0, Qt::AlignCenter);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    mainLayout->addWidget(progressBar, 0, Qt::AlignCenter);
    progressBar->setFixedWidth(350);

    cancelButton = new QPushButton("Cancel", this);
    pauseButton = new QPushButton("Pause", this);

    buttonLayout = new QHBoxLayout();
    buttonLayout->setSpacing(5);
    buttonLayout->addSpacing(200);
    buttonLayout->addWidget(pauseButton);
    buttonLayout->addWidget(cancelButton);
    buttonLayout->addSpacing(50);
    mainLayout->addLayout(buttonLayout);

    connect(cancelButton, &QPushButton::clicked, this, &dialog::canceled);
    connect(pauseButton, &QPushButton::clicked, this, &dialog::paused);

    connect(&control, &pause_control::paused, this, &dialog::pausedS);
    connect(&control, &pause_control::resumed, this, &dialog::resumedS);

    setLayout(mainLayout);
    setFixedWidth(400);
    setWindowTitle("Velkor: Progress");
}

dialog::~dialog() = default;

void dialog::set_values(int done, int y)
{
    completedCount = done;
    const long long elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() -
                                                                               RunSettings.runStartTime)
                                  .count();
    setLabelText(progress_dialog_label(RunSettings.impressionsOnly, done, y, elapsed));
    // The bar never goes past 100 %, even when more items are reported than counted.
    const int percent = y > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / y) : 100;
    setValue(std::clamp(percent, 0, 100));
}

void dialog::setValue(int progress) { progressBar->setValue(progress); }

void dialog::setLabelText(const QString& text) { progressLabel->setText(text); }

void dialog::setMaximum(int maximum) { progressBar->setMaximum(maximum); }

void dialog::canceled()
{
    control.cancel();
    hide();
}

void dialog::paused()
{
    if (control.wasPaused()) {
        pauseButton->setText("Pause");
        control.resume();
    } else {
        pauseButton->setText("Resume");
        control.pause();
    }
}

bool dialog::reset()
{
    control.reset();
    completedCount = 0;
    progressBar->setValue(0);
    pauseButton->setText("Pause");
    return true;
}

void dialog::begin_job()
{
    jobStart = std::chrono::system_clock::now();
    std::printf("\n");
    std::fflush(stdout);
}

void dialog::problem(const QString& line)
{
    // The files at fault are listed on the console; the completion box counts them.
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void dialog::warning(const QString& text)
{
    canceled();
    show_information(this, text);
}

// An error (a directory that cannot be made, a broken data set) shows the warning icon.
void dialog::error(const QString& text, const QString& detail)
{
    canceled();
    show_error(this, detail.isEmpty() ? text : text + "\n" + detail);
}

void dialog::worker_canceled()
{
    std::printf("Canceled!\n");
    std::fflush(stdout);
}

void dialog::closeEvent(QCloseEvent* event)
{
    canceled();
    QDialog::closeEvent(event);
}

void dialog::reject()
{
    // The Escape key would hide the dialog and leave the job running out of sight:
    // it cancels, as the Cancel button and the close button do.
    canceled();
}
