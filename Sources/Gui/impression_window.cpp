/*
 * Builds and drives the window for impressions-only jobs: the form's widgets map both ways to a
 * RunSettingsBlock, which the settings file, the defaults, the preview and the job all go through.
 * The constructor lays out the form, adds the sensor group and the preview below it, loads the
 * defaults and only then wires every value widget to the preview's request(). Generate fills the
 * shared RunSettings from the widgets, checks it, records it in the output directory and starts
 * the coordinator, whose finish() brings the window back to idle through worker_finished().
 */
#include "impression_window.h"

#include <chrono>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include "output_tree.h"
#include "run_settings.h"
#include "threaded_app.h"
#include "ui_impressionwindow.h"
#include "window_helpers.h"
#include "config_file.h"
#include "settings_validation.h"
#include "sensor_controls.h"
#include "preview_pane.h"
#include "span_slider.h"

Impression_Window::Impression_Window(QWidget* parent)
    : generation_window(parent, "Impressions Generation is Complete!"), ui(new Ui::ImpressionWindow)
{
    ui->setupUi(this);
    // Set before anything else can start or abandon a job, since abandon_job() and
    // worker_finished() re-enable the button through this pointer.
    generateButton = ui->Generate;
    // The settings table's ranges replace the form's.
    take_setting_range(ui->ImprPerFinger_2, "ImprPerFinger");
    take_setting_range(ui->threads_2, "NumThreads");
    take_setting_range(ui->noise_level, "NoiseLevel", "low");
    take_setting_range(ui->num_scratches, "NumScratches", "low");
    take_setting_range(ui->trans_slider, "Translation");
    take_setting_range(ui->rot_slider, "Rotation");

    ui->Default->setToolTip("Click to reset the setting to default values.");
    ui->load_conf->setToolTip("Click to load the setting from a file.");
    ui->Save->setToolTip("Click to save the current setting.");
    ui->InputDir->setToolTip("Set the directory which contains the fingerprints   \n"
                             "whose impressions are to be generated. Fingerprints  \n"
                             "should be in same directory or in direct subfolders.");
    ui->Generate->setToolTip("Click to start the generation of impressions.");
    ui->OutputDir_2->setToolTip("Set the directory where impressions are to be saved.");
    ui->threads_2->setToolTip("Set the number of threads to run to \ngenerate impressions simultaneously.");
    ui->ImprPerFinger_2->setToolTip("Set the number of impressions to be \ngenerated per fingerprint.");
    ui->noise_level->setToolTip("Change the interval for noise level");
    ui->num_scratches->setToolTip("Change the interval for number of scratches per Impression");
    ui->trans_slider->setToolTip("Change the translation (in pixels).");
    ui->rot_slider->setToolTip("Change the rotation (in degrees).");

    connect(ui->InputDir_button, &QPushButton::clicked, this, &Impression_Window::inputDir_Clicked);
    connect(ui->OutputDir_button, &QPushButton::clicked, this, &Impression_Window::outputDir_Clicked);
    connect(ui->Generate, &QPushButton::clicked, this, &Impression_Window::Impression_Generate_Clicked);
    connect(ui->Save, &QPushButton::clicked, this, &Impression_Window::Impression_save_config);
    connect(ui->Default, &QPushButton::clicked, this, &Impression_Window::Impression_load_defaults);
    connect(ui->load_conf, &QPushButton::clicked, this, &Impression_Window::load_conf_clicked);
    connect(ui->rot_slider, &QSlider::valueChanged, this, &Impression_Window::rotation_sliderChanged);
    connect(ui->trans_slider, &QSlider::valueChanged, this, &Impression_Window::translation_sliderChanged);
    connect(ui->noise_level, &SpanSlider::spanChanged, this, &Impression_Window::sliderChanged);
    connect(ui->num_scratches, &SpanSlider::spanChanged, this, &Impression_Window::sliderChanged);

    // The spans' values beside their sliders, which give up the room for them.
    auto valueLabel = [&](const char* name, SpanSlider* slider, int row) {
        // Each slider is narrowed to 86 pixels and its label put in column 2 of the same grid row,
        // so the text takes the room the slider gave up; both handle signals refresh the text
        // while a handle moves.
        auto* label = new QLabel(ui->centralwidget);
        label->setObjectName(name);
        slider->setMinimumWidth(86);
        slider->setMaximumWidth(86);
        ui->gridLayout_3->addWidget(label, row, 2);
        label->setMinimumWidth(34);
        connect(slider, &SpanSlider::lowerPositionChanged, this, &Impression_Window::show_span_values);
        connect(slider, &SpanSlider::upperPositionChanged, this, &Impression_Window::show_span_values);
        return label;
    };
    noiseLevelValue = valueLabel("noise_level_value", ui->noise_level, 0);
    scratchesValue = valueLabel("num_scratches_value", ui->num_scratches, 1);

    // The sensor's settings in a group below the impression settings.
    sensorControls = new SensorControls(ui->centralwidget, 16, 196, 566);
    // Everything under the sensor group moves down by its height plus a 6-pixel gap; the preview
    // adds its own 250 plus 6, and the window grows by both.
    const int sensorShift = SensorControls::height() + 6;
    // The preview below them, across the window.
    constexpr int previewHeight = 250;
    // Four cells in one row, the input image and three impressions, so the maker is called from
    // redraw() with shown = 3.
    preview = new PreviewPane(ui->centralwidget, QRect(16, 196 + sensorShift, 566, previewHeight), 4, 1, "Input",
                              [this](int shown) { return preview_pictures(shown); });
    const int previewShift = previewHeight + 6;
    // These sit under the grid in the form, so they move down past both added groups; a widget
    // left out of this list would stay where the preview now is.
    for (QWidget* below : {static_cast<QWidget*>(ui->Save), static_cast<QWidget*>(ui->load_conf),
                           static_cast<QWidget*>(ui->Default), static_cast<QWidget*>(ui->Generate),
                           static_cast<QWidget*>(ui->label_9)})
        below->move(below->x(), below->y() + sensorShift + previewShift);

    setFixedSize(width(), height() - 25 + sensorShift + previewShift);
    setWindowTitle("Velkor: Impression Generation");
    centre_on_screen(this);

    // The window opens with the defaults of Load Defaults, but one thread as the
    // command line has.
    Impression_load_defaults();
    // Set after the defaults, so only a fresh window starts at one thread, while Default later
    // gives default_thread_count().
    ui->threads_2->setValue(1);
    show_span_values();
    // Connected only after the defaults are loaded, so loading them queues no preview;
    // findChildren searches at any depth, so every such widget under the central widget restarts
    // the preview's settle timer.
    for (QSpinBox* box : ui->centralwidget->findChildren<QSpinBox*>())
        connect(box, &QSpinBox::valueChanged, preview, &PreviewPane::request);
    for (QComboBox* box : ui->centralwidget->findChildren<QComboBox*>())
        connect(box, &QComboBox::currentIndexChanged, preview, &PreviewPane::request);
    for (QSlider* slider : ui->centralwidget->findChildren<QSlider*>())
        connect(slider, &QSlider::valueChanged, preview, &PreviewPane::request);
    for (SpanSlider* slider : ui->centralwidget->findChildren<SpanSlider*>())
        connect(slider, &SpanSlider::spanChanged, preview, &PreviewPane::request);
    connect(ui->InputDir, &QLineEdit::textChanged, preview, &PreviewPane::request);
    // No change has come yet, so this one request makes the first preview once the settle time has
    // passed.
    preview->request();
}

PreviewPictures Impression_Window::preview_pictures(int shown) const
{
    // A copy, so this const method leaves the shared RunSettings as the last job left it.
    RunSettingsBlock s = RunSettings;
    settings_from_widgets(s);
    // Set as Generate sets it, so the block describes the same kind of job the button starts.
    s.impressionsOnly = true;
    PreviewPictures pictures = preview_input_impressions(s, previewSeed, shown);
    // Only a preview without a problem names its seed, as in "..., seed 1 (a job draws its own)";
    // with a problem the pane shows the problem text instead.
    if (pictures.problem.empty())
        pictures.source += ", seed " + std::to_string(previewSeed) + " (a job draws its own)";
    return pictures;
}

void Impression_Window::show_span_values()
{
    auto span_text = [](const SpanSlider* slider) {
        // Handles at 2 and 5 give "2-5".
        return QString::number(slider->lowerPosition()) + "-" + QString::number(slider->upperPosition());
    };
    noiseLevelValue->setText(span_text(ui->noise_level));
    scratchesValue->setText(span_text(ui->num_scratches));
}

Impression_Window::~Impression_Window()
{
    // Runs before anything is torn down: stop_running_job() spins an event loop until finish() has
    // reached worker_finished(), which uses the progress dialog and the Generate button.
    stop_running_job();
    delete ui;
}

void Impression_Window::translation_sliderChanged(int val) { ui->translation_label->setText(QString::number(val)); }

void Impression_Window::rotation_sliderChanged(int val)
{
    // Rich text: the number with a superscript o standing for degrees.
    ui->rotation_label->setText(QString::number(val) + "<sup>o</sup>");
}

// Both span sliders share this slot; show_span_tip receives only the pair, not which slider sent
// it.
void Impression_Window::sliderChanged(int low, int high) { show_span_tip(low, high); }

void Impression_Window::inputDir_Clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(
        this, "Select Directory", ".", QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty string, and the field then keeps its path.
    if (!directory.isEmpty())
        ui->InputDir->setText(directory);
}

void Impression_Window::outputDir_Clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(
        this, "Select Directory", ".", QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!directory.isEmpty())
        ui->OutputDir_2->setText(directory);
}

void Impression_Window::Impression_load_defaults()
{
    // The command line's defaults, but one impression (an impressions-only job
    // without impressions writes nothing) and the input where a fingerprint job with
    // the defaults puts its masters; the thread count is the one the window
    // proposes.
    RunSettingsBlock defaults = command_line_defaults();
    defaults.ImprPerFinger = 1;
    // For example an OutDir of out gives out/Fingerprints.
    defaults.InputDir = defaults.OutDir + "/Fingerprints";
    defaults.NumThreads = default_thread_count();
    widgets_from_settings(defaults);
}

// A relative name, so the file is written in the process's working directory.
void Impression_Window::Impression_save_config() { write_settings("Velkor.conf"); }

void Impression_Window::load_conf_clicked()
{
    // A cancelled dialog gives an empty name, which opens no file.
    read_settings(QFileDialog::getOpenFileName(this, "Select File"));
}

// Fills only the fields the form and the sensor group cover; every other field of s keeps the
// value it came with, which read_settings and Generate rely on. Paths go to the local 8-bit
// encoding.
void Impression_Window::settings_from_widgets(RunSettingsBlock& s) const
{
    s.InputDir = ui->InputDir->text().toLocal8Bit().toStdString();
    s.OutDir = ui->OutputDir_2->text().toLocal8Bit().toStdString();
    s.NumThreads = ui->threads_2->value();
    s.ImprPerFinger = ui->ImprPerFinger_2->value();
    s.NoiseLevel = {ui->noise_level->lowerPosition(), ui->noise_level->upperPosition()};
    s.NumScratches = {ui->num_scratches->lowerPosition(), ui->num_scratches->upperPosition()};
    s.Rotation = ui->rot_slider->value();
    s.Translation = ui->trans_slider->value();
    sensorControls->to_settings(s);
}

void Impression_Window::widgets_from_settings(const RunSettingsBlock& s)
{
    // The reverse of settings_from_widgets, with paths decoded from the same local 8-bit encoding.
    ui->InputDir->setText(QString::fromLocal8Bit(s.InputDir.c_str()));
    ui->OutputDir_2->setText(QString::fromLocal8Bit(s.OutDir.c_str()));
    ui->threads_2->setValue(s.NumThreads);
    ui->ImprPerFinger_2->setValue(s.ImprPerFinger);
    ui->noise_level->setLowerPosition(s.NoiseLevel.low);
    ui->noise_level->setUpperPosition(s.NoiseLevel.high);
    ui->num_scratches->setLowerPosition(s.NumScratches.low);
    ui->num_scratches->setUpperPosition(s.NumScratches.high);
    ui->rot_slider->setValue(s.Rotation);
    ui->trans_slider->setValue(s.Translation);
    sensorControls->from_settings(s);
}

bool Impression_Window::write_settings(const QString& fileName)
{
    // A default-built block filled from the widgets; only its Impression section is merged into
    // the file.
    RunSettingsBlock values;
    settings_from_widgets(values);
    return save_section(QFile::encodeName(fileName).toStdString(), SettingSection::Impression, values);
}

void Impression_Window::read_settings(const QString& fileName)
{
    // Elements the file lacks leave their widgets as they are.
    RunSettingsBlock values;
    settings_from_widgets(values);
    // Only a successful read updates the widgets; otherwise they stay as they were.
    if (read_settings_file(QFile::encodeName(fileName).toStdString(), SettingSection::Impression, values,
                           SettingsReading::Lenient))
        widgets_from_settings(values);
}

void Impression_Window::Impression_Generate_Clicked()
{
    // A reference to the shared block: worker_finished() later reads impressionsOnly,
    // ImprPerFinger, SaveMetaInfo and OutDir from it for the summary.
    RunSettingsBlock& s = RunSettings;
    s.impressionsOnly = true;
    // The button is disabled and the coordinator made before any check, so each early exit below
    // goes through abandon_job(), which deletes app and re-enables the button.
    ui->Generate->setEnabled(false);
    app = new threaded_app();

    // Fields the widgets lack keep what RunSettings last held, such as values from an earlier job
    // of this session.
    settings_from_widgets(s);
    // The window has no seed of its own: each job takes the clock's, and its file
    // records it, so the job can be made again from the command line.
    s.customSeed = false;
    s.seedValue = clock_seed();
    // Nor labels: a fingerprint job of the same session leaves none behind.
    s.SaveMinutiae = false;
    s.SaveMinutiaeIso = false;
    s.SaveMasks = false;
    s.SaveManifest = false;
    s.SaveFields = false;
    s.SaveClean = false;

    // On failure abandon_job() has already run, so nothing is left to undo here.
    if (!settings_and_output_ready(s))
        return;
    const std::string jobFile = s.OutDir + "/Velkor.conf";
    // The job file is written twice: first the window's section merged in, then, only when that
    // succeeded, the same block again by the command-line job writer.
    if (save_section(jobFile, SettingSection::Impression, s))
        write_settings_file(jobFile, SettingSection::Impression, SettingsWriter::CommandLineJob, s);

    show_progress_for_job("Generating Impressions");
    // The progress dialog receives the coordinator's events and lends it its control, so
    // cancelling the dialog reaches the workers.
    app->events = &progress;
    app->control = &progress.control;
    // Connected before noise_start(), so a finish() sent while the job starts is not missed.
    connect(app, &threaded_app::finish, this, &Impression_Window::worker_finished);

    RunSettings.runStartTime = std::chrono::system_clock::now();
    app->noise_start();
    // A job that noise_start() gave up on without finish() (an output directory it
    // could not make, no image files): the window goes back to Idle at once.
    if (app && app->threads.isEmpty())
        abandon_job();
}

