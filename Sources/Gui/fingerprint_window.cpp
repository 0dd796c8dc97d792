/*
 * Configures and launches fingerprint generation jobs. The form's widgets and a RunSettingsBlock
 * are copied into each other by settings_from_widgets and widgets_from_settings, and Generate,
 * Save, Load, the preview, Resume and Verify all go through that pair. The constructor adds the
 * label, sensor and masters groups below the designer form, moves the buttons down by their
 * heights, and puts a preview pane on the right that is redrawn whenever a setting changes.
 * Generate fills the shared RunSettings, writes it as Velkor.conf into the output directory and
 * starts a threaded_app. That app reports to the progress dialog and obeys its pause control.
 * Resume restarts an index-seeded job from its own Velkor.conf, and Verify checks a job's files on
 * a separate thread.
 */
#include "fingerprint_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <chrono>
#include <QFile>
#include <QFileDialog>
#include <algorithm>
#include <thread>

#include "label_kinds.h"
#include "output_tree.h"
#include "run_settings.h"
#include "threaded_app.h"
#include "ui_generatorwindow.h"
#include "window_helpers.h"
#include "config_file.h"
#include "settings_validation.h"
#include "sensor_controls.h"
#include "settings_schema.h"
#include "preview_pane.h"
#include "verify_tree.h"

Fingerprint_Window::Fingerprint_Window(QWidget* parent)
    : generation_window(parent, "Fingerprint Generation is Complete!"), ui(new Ui::GeneratorWindow)
{
    ui->setupUi(this);
    generateButton = ui->Generate;
    // The settings table's ranges replace the form's.
    take_setting_range(ui->NumOfFinger, "NumFingerprints");
    take_setting_range(ui->ImprPerFinger, "ImprPerFinger");
    take_setting_range(ui->seedVal, "customSeed", "seedValue");
    take_setting_range(ui->StartFinger, "StartFinger");
    take_setting_range(ui->FingersPerFolder, "FingerPerDir");
    take_setting_range(ui->threads, "NumThreads");
    take_setting_range(ui->noise_level, "NoiseLevel", "low");
    take_setting_range(ui->num_scratches, "NumScratches", "low");
    take_setting_range(ui->trans_slider, "Translation");
    take_setting_range(ui->rot_slider, "Rotation");

    ui->ClassDistri->setToolTip("Select the distribution of fingerprints to be generated.");
    ui->FingersPerFolder->setToolTip("Set the number of fingerprints per directory. Some filesystems \n"
                                     "have limit on maximum number of files per directory and \n"
                                     "listing will be slower if directory contains too many files.");
    ui->Generate->setToolTip("Click to start the generation of fingerprints.");
    // settings_from_widgets reads the combo's current text as the ImageType setting, and
    // widgets_from_settings selects by image_type_index, so the items' texts are the setting's
    // values.
    for (const char* type : imageTypeList)
        ui->ImageType->addItem(type);
    ui->ImageType->setToolTip("Choose the type of fingerprint image.");
    ui->ImprPerFinger->setToolTip("Set the number of impressions to be generated per fingerprint.");
    ui->metaSave->setToolTip("Check if meta information, like fingerprint type, \nis to be saved in text file.");
    ui->NumOfFinger->setToolTip("Set the number of fingerprints to be generated.");
    ui->OutputDir->setToolTip("Set the directory where fingerprints, impressions \nand meta information is to be saved.");
    ui->StartFinger->setToolTip("Set the number from where the numbers to \nfingerprint images should be given.");
    ui->threads->setToolTip("Set the number of threads to run to generate \nfingerprints simultaneously.");
    ui->Default->setToolTip("Click to reset the setting to default values.");
    ui->load_conf->setToolTip("Click to load the setting from a file.");
    ui->Save->setToolTip("Click to save the current setting.");
    ui->customCheck->setToolTip("Check if custom seed value is to be given for \nrandom number generator.");
    ui->seedVal->setToolTip("Enter the value of seed for random number generator.");
    ui->noise_level->setToolTip("Change the interval for noise level");
    ui->num_scratches->setToolTip("Change the interval for number of scratches per Impression");
    ui->trans_slider->setToolTip("Change the translation (in pixels).");
    ui->rot_slider->setToolTip("Change the rotation (in degrees).");

    connect(ui->pushButton, &QPushButton::clicked, this, &Fingerprint_Window::Opendir_Clicked);
    connect(ui->Generate, &QPushButton::clicked, this, &Fingerprint_Window::Finger_Generate_Clicked);
    connect(ui->Save, &QPushButton::clicked, this, &Fingerprint_Window::Finger_save_config);
    connect(ui->Default, &QPushButton::clicked, this, &Fingerprint_Window::Finger_load_defaults);
    connect(ui->customCheck, &QCheckBox::toggled, this, &Fingerprint_Window::custom_Clicked);
    connect(ui->load_conf, &QPushButton::clicked, this, &Fingerprint_Window::load_conf_clicked);
    connect(ui->rot_slider, &QSlider::valueChanged, this, &Fingerprint_Window::rotation_sliderChanged);
    connect(ui->trans_slider, &QSlider::valueChanged, this, &Fingerprint_Window::translation_sliderChanged);
    // A span change only updates the tooltip; the numeric labels beside the sliders follow each
    // handle through show_span_values, connected in the loop below.
    connect(ui->noise_level, &SpanSlider::spanChanged, this, &Fingerprint_Window::sliderChanged);
    connect(ui->num_scratches, &SpanSlider::spanChanged, this, &Fingerprint_Window::sliderChanged);
    for (SpanSlider* slider : {ui->noise_level, ui->num_scratches}) {
        connect(slider, &SpanSlider::lowerPositionChanged, this, &Fingerprint_Window::show_span_values);
        connect(slider, &SpanSlider::upperPositionChanged, this, &Fingerprint_Window::show_span_values);
    }

    // Seeds per fingerprint number (the same prints however the job is split),
    // in the free space beside the image type.
    seedMode = new QCheckBox("Index Seeds (same prints for any threads)", ui->groupBox_2);
    // Absolute coordinates inside groupBox_2, in the space the designer form leaves free.
    seedMode->setGeometry(294, 90, 280, 33);
    seedMode->setObjectName("seedMode");
    seedMode->setFont(ui->metaSave->font());
    seedMode->setToolTip("Check to derive every fingerprint from the seed and its number, \n"
                         "so a fingerprint is the same for any number of threads \n"
                         "and any first fingerprint.");

    // The labels a job writes, in a group of their own below "Advanced": the
    // buttons and the line under them move down by the group's height.
    constexpr int labelsTop = 393;
    // The label kinds of the label table that have no box above get one each, in a
    // row of their own.
    std::vector<const SettingAttribute*> further;
    // Collects the switch-type rows of label kinds that are not among the five listed settings,
    // which have dedicated boxes. Rows are compared by pointer, so a row shared by several kinds
    // gets one box only.
    for (const labels::LabelKind& kind : labels::label_kinds()) {
        const SettingAttribute* row = setting_row(kind.setting, kind.settingAttribute);
        const bool ownBox = std::string(kind.setting) == "SaveMinutiae" || std::string(kind.setting) == "SaveMasks" ||
                            std::string(kind.setting) == "SaveFields" || std::string(kind.setting) == "SaveClean" ||
                            std::string(kind.setting) == "SaveMetaInfo";
        if (row && row->optionValue == OptionValue::Switch && !ownBox &&
            std::find(further.begin(), further.end(), row) == further.end())
            further.push_back(row);
    }
    // Two rows of boxes (y 22 and 52) need 86 px; the extra row at y 82 raises the group to 116
    // px. With no extra kinds, the groups and buttons below move by 86 + 8 = 94 px.
    const int labelsHeight = further.empty() ? 86 : 116;
    const int shift = labelsHeight + 8;
    saveLabels = new QGroupBox("Save Labels", ui->centralwidget);
    saveLabels->setObjectName("saveLabels");
    saveLabels->setGeometry(20, labelsTop, 581, labelsHeight);
    saveLabels->setFont(ui->groupBox_3->font());
    // Every box of the group is built the same way: parented to saveLabels, 27 px high, in the
    // metaSave font, in the first row unless another y is given.
    auto labelBox = [&](const char* name, const QString& text, int x, int width, const QString& tip, int y = 22) {
        auto* box = new QCheckBox(text, saveLabels);
        box->setObjectName(name);
        box->setGeometry(x, y, width, 27);
        box->setFont(ui->metaSave->font());
        box->setToolTip(tip);
        return box;
    };
    saveMinutiae = labelBox("saveMinutiae", "Minutiae (.xyt)", 14, 140,
                            "Check to save the ground-truth minutiae of every master and \n"
                            "impression as .xyt text files.");
    saveMinutiaeIso = labelBox("saveMinutiaeIso", "ISO Records", 160, 130,
                               "Check to save the minutiae also as ISO 19794-2 \nrecords (.fmr).");
    saveMasks = labelBox("saveMasks", "Masks", 306, 120,
                         "Check to save the fingertip region of every impression \nas a black and white image.");
    saveManifest = labelBox("saveManifest", "Manifest", 452, 120,
                            "Check to write manifest.jsonl: one line per image with its \n"
                            "class, singular points, label files and impression parameters.");
    saveFields = labelBox("saveFields", "Orientation and Period", 14, 240,
                          "Check to save the orientation field and ridge-period map \n"
                          "of every master and impression as pictures.",
                          52);
    saveClean = labelBox("saveClean", "Clean Targets", 306, 140,
                         "Check to save each impression's clean target: the master \n"
                         "moved and cut as the impression, without its noise.",
                         52);
    packShards = labelBox("packShards", "Tar Shards", 452, 120,
                          "Check to write the files of every numbered directory into one \n"
                          "tar file, Shards/fp_d.tar, instead of loose files.",
                          52);
    // The extra boxes sit at x = 14 + 146·(i mod 4), so the third (i = 2) starts at 306. The
    // object name is "save" plus the shown text.
    for (size_t i = 0; i < further.size(); ++i) {
        // "SaveSkeleton" shows as "Skeleton"; the usage line is the box's tip.
        const std::string element = further[i]->element;
        // Only a leading "Save" is cut: "SaveSkeleton" becomes "Skeleton", while an element
        // without that prefix is shown whole.
        const QString text = QString::fromStdString(element.rfind("Save", 0) == 0 ? element.substr(4) : element);
        QCheckBox* box = labelBox(("save" + text).toLatin1().constData(), text, 14 + 146 * int(i % 4), 140,
                                  QString::fromLatin1(further[i]->help ? further[i]->help : ""), 82);
        furtherLabels.push_back({further[i], box});
    }
    // The ISO box starts disabled and follows the minutiae box's checked state through toggled, so
    // ISO records can only be chosen together with minutiae.
    saveMinutiaeIso->setEnabled(false);
    connect(saveMinutiae, &QCheckBox::toggled, saveMinutiaeIso, &QWidget::setEnabled);
    // The sensor's settings in a group below the labels.
    sensorControls = new SensorControls(ui->centralwidget, 20, labelsTop + shift, 581);
    // The masters group and the buttons are placed below the sensor group by its fixed height plus
    // an 8 px gap.
    const int sensorShift = SensorControls::height() + 8;
    // The masters' ridge synthesis in a group below the sensor's.
    constexpr int mastersHeight = 52;
    auto* masters = new QGroupBox("Masters", ui->centralwidget);
    masters->setObjectName("masters");
    masters->setGeometry(20, labelsTop + shift + sensorShift, 581, mastersHeight);
    masters->setFont(ui->groupBox_3->font());
    auto* ridgesLabel = new QLabel("Ridges", masters);
    ridgesLabel->setFont(ui->metaSave->font());
    ridgesLabel->setGeometry(14, 20, 70, 27);
    ridges = new QComboBox(masters);
    ridges->setObjectName("ridges");
    ridges->setFont(ui->metaSave->font());
    ridges->setGeometry(90, 22, 130, 24);
    // Items show the setting's words with a capital first letter and carry the word's value as
    // item data. Both directions of the mapping use that data, not the index.
    for (const SettingWord& word : setting_row("Ridges")->words) {
        QString name = QString::fromLatin1(word.word);
        name[0] = name[0].toUpper();
        ridges->addItem(name, word.value);
    }
    ridges->setToolTip("Classic: the ridge growth from seeds. Natural: ridges that end and fork \n"
                       "as often as in real fingers, with a ridge flow of each finger's own.");
    const int mastersShift = mastersHeight + 8;
    // Everything under the form's groups moves down by the heights of the three added groups and
    // their gaps, keeping its x.
    for (QWidget* below : {static_cast<QWidget*>(ui->Save), static_cast<QWidget*>(ui->load_conf),
                           static_cast<QWidget*>(ui->Default), static_cast<QWidget*>(ui->Generate),
                           static_cast<QWidget*>(ui->label_10)})
        below->move(below->x(), below->y() + shift + sensorShift + mastersShift);

    // The preview on the right, the job buttons under it on the row of Generate.
    const int leftWidth = width();
    // The window height grows by the same three shifts as the moved buttons.
    const int windowHeight = height() - 25 + shift + sensorShift + mastersShift;
    constexpr int previewWidth = 360;
    const int buttonsTop = ui->Generate->y();
    // The preview occupies a column to the right of the form, from the top down to 14 px above the
    // Generate row. It asks this window for pictures through preview_pictures.
    preview = new PreviewPane(ui->centralwidget, QRect(leftWidth, 6, previewWidth, buttonsTop - 14), 2, 2, "Master",
                              [this](int shown) { return preview_pictures(shown); });
    resumeButton = new QPushButton("Resume Job...", ui->centralwidget);
    resumeButton->setObjectName("resumeJob");
    resumeButton->setGeometry(leftWidth, buttonsTop, 130, ui->Generate->height());
    resumeButton->setToolTip("Choose the directory of an interrupted job made with index seeds: \n"
                             "it is continued from its Velkor.conf, keeping what is finished.");
    verifyButton = new QPushButton("Verify Job...", ui->centralwidget);
    verifyButton->setObjectName("verifyJob");
    // Right-aligned with the preview column, while the Resume button is left-aligned with it.
    verifyButton->setGeometry(leftWidth + previewWidth - 130, buttonsTop, 130, ui->Generate->height());
    verifyButton->setToolTip("Choose the directory of a job: every file it should have made is \n"
                             "checked, and the report shown.");
    connect(resumeButton, &QPushButton::clicked, this, &Fingerprint_Window::resume_clicked);
    connect(verifyButton, &QPushButton::clicked, this, &Fingerprint_Window::verify_clicked);

    // The 12 px beyond the preview column leave a right margin.
    setFixedSize(leftWidth + previewWidth + 12, windowHeight);
    setWindowTitle("Velkor: Fingerprint Generation");
    centre_on_screen(this);

    ui->customCheck->setChecked(false);
    ui->seedVal->setEnabled(false);
    // The window opens with the command line's defaults (one thread, as there).
    RunSettingsBlock defaults = command_line_defaults();
    // Seed 1 is only what the seed box shows; a job without a custom seed replaces it with a clock
    // seed when Generate is clicked.
    defaults.seedValue = 1;
    widgets_from_settings(defaults);
    // Every setting's change redraws the preview once the changes settle.
    for (QSpinBox* box : ui->centralwidget->findChildren<QSpinBox*>())
        connect(box, &QSpinBox::valueChanged, preview, &PreviewPane::request);
    for (QComboBox* box : ui->centralwidget->findChildren<QComboBox*>())
        connect(box, &QComboBox::currentIndexChanged, preview, &PreviewPane::request);
    for (QCheckBox* box : ui->centralwidget->findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, preview, &PreviewPane::request);
    for (QSlider* slider : ui->centralwidget->findChildren<QSlider*>())
        connect(slider, &QSlider::valueChanged, preview, &PreviewPane::request);
    for (SpanSlider* slider : ui->centralwidget->findChildren<SpanSlider*>())
        connect(slider, &SpanSlider::spanChanged, preview, &PreviewPane::request);
    preview->request();
}

// Works on a copy of RunSettings overlaid with the form, so previewing never alters the shared
// settings. The seed in both branches comes from the seed box.
PreviewPictures Fingerprint_Window::preview_pictures(int shown) const
{
    RunSettingsBlock s = RunSettings;
    settings_from_widgets(s);
    s.impressionsOnly = false;
    const uint32_t seed = s.customSeed ? s.seedValue : static_cast<uint32_t>(ui->seedVal->value());
    PreviewPictures pictures = preview_fingerprint(s, seed, shown);
    if (pictures.problem.empty()) {
        // The description is set only when the preview succeeded; a problem text is returned
        // unchanged.
        pictures.source = "Fingerprint " + std::to_string(s.StartFinger) + ", seed " + std::to_string(seed);
        if (!s.customSeed)
            pictures.source += " (a job draws its own seed)";
    }
    return pictures;
}

Fingerprint_Window::~Fingerprint_Window()
{
    // The job is stopped first, while the form it may still report to exists.
    stop_running_job();
    delete ui;
}

void Fingerprint_Window::custom_Clicked(bool checked) { ui->seedVal->setEnabled(checked); }

void Fingerprint_Window::translation_sliderChanged(int val) { ui->translation_label->setText(QString::number(val)); }

void Fingerprint_Window::rotation_sliderChanged(int val)
{
    // The rich-text superscript "o" serves as a degree sign after the rotation.
    ui->rotation_label->setText(QString::number(val) + "<sup>o</sup>");
}

void Fingerprint_Window::sliderChanged(int low, int high) { show_span_tip(low, high); }

void Fingerprint_Window::show_span_values()
{
    auto span_text = [](const SpanSlider* slider) {
        // Shows a span as "low-high", e.g. "2-5".
        return QString::number(slider->lowerPosition()) + "-" + QString::number(slider->upperPosition());
    };
    ui->noise_level_value->setText(span_text(ui->noise_level));
    ui->num_scratches_value->setText(span_text(ui->num_scratches));
}

void Fingerprint_Window::Opendir_Clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(
        this, "Select Directory", ".", QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!directory.isEmpty())
        ui->OutputDir->setText(directory);
}

void Fingerprint_Window::Finger_load_defaults()
{
    // The command line's defaults; the thread count is the one the window proposes
    // (one less than the processors), which changes no fingerprint of an index-seeded
    // job nor the first of any job.
    RunSettingsBlock defaults = command_line_defaults();
    defaults.NumThreads = default_thread_count();
    // Custom seed off means the next Generate draws a clock seed.
    defaults.customSeed = false;
    defaults.seedValue = 1;
    widgets_from_settings(defaults);
}

// The name has no directory, so the file goes to the current working directory, under the
// fingerprint section.
void Fingerprint_Window::Finger_save_config() { write_settings("Velkor.conf"); }

// The chosen file's fingerprint section is applied over the form's current values.
void Fingerprint_Window::load_conf_clicked()
{
    // A cancelled dialog gives an empty name, which opens no file.
    read_settings(QFileDialog::getOpenFileName(this, "Select File"));
}

// Writes only the settings the form shows; every other field of s is left as the caller passed it.
// widgets_from_settings is its exact inverse and must change with it.
void Fingerprint_Window::settings_from_widgets(RunSettingsBlock& s) const
{
    s.NumFingerprints = ui->NumOfFinger->value();
    s.ImprPerFinger = ui->ImprPerFinger->value();
    s.ClassDistr = ui->ClassDistri->currentIndex();
    // Local 8-bit encoding, decoded with fromLocal8Bit in widgets_from_settings, so non-ASCII
    // paths survive the round trip.
    s.OutDir = ui->OutputDir->text().toLocal8Bit().toStdString();
    s.StartFinger = ui->StartFinger->value();
    s.FingerPerDir = ui->FingersPerFolder->value();
    s.ImageType = ui->ImageType->currentText().toStdString();
    s.NumThreads = ui->threads->value();
    s.SaveMetaInfo = ui->metaSave->isChecked();
    s.customSeed = ui->customCheck->isChecked();
    s.seedValue = static_cast<uint32_t>(ui->seedVal->value());
    s.NoiseLevel = {ui->noise_level->lowerPosition(), ui->noise_level->upperPosition()};
    s.NumScratches = {ui->num_scratches->lowerPosition(), ui->num_scratches->upperPosition()};
    s.Rotation = ui->rot_slider->value();
    s.Translation = ui->trans_slider->value();
    s.SeedMode = seedMode->isChecked() ? SeedStreams::Index : SeedStreams::Worker;
    s.Ridges = ridges->currentData().toInt();
    s.SaveMinutiae = saveMinutiae->isChecked();
    s.SaveMinutiaeIso = saveMinutiaeIso->isChecked();
    s.SaveMasks = saveMasks->isChecked();
    s.SaveManifest = saveManifest->isChecked();
    s.SaveFields = saveFields->isChecked();
    s.SaveClean = saveClean->isChecked();
    s.Pack = packShards->isChecked() ? PackFormat::Tar : PackFormat::None;
    for (const auto& [row, box] : furtherLabels)
        row->flag(s) = box->isChecked();
    sensorControls->to_settings(s);
}

void Fingerprint_Window::widgets_from_settings(const RunSettingsBlock& s)
{
    ui->NumOfFinger->setValue(s.NumFingerprints);
    ui->ImprPerFinger->setValue(s.ImprPerFinger);
    ui->ClassDistri->setCurrentIndex(s.ClassDistr);
    ui->OutputDir->setText(QString::fromLocal8Bit(s.OutDir.c_str()));
    ui->StartFinger->setValue(s.StartFinger);
    ui->FingersPerFolder->setValue(s.FingerPerDir);
    ui->ImageType->setCurrentIndex(image_type_index(s.ImageType));
    ui->threads->setValue(s.NumThreads);
    ui->metaSave->setChecked(s.SaveMetaInfo);
    ui->customCheck->setChecked(s.customSeed);
    // A seed beyond the spin box's range (the largest seed) shows as its largest value.
    ui->seedVal->setValue(static_cast<int>(std::min<uint32_t>(s.seedValue, uint32_t(ui->seedVal->maximum()))));
    ui->noise_level->setLowerPosition(s.NoiseLevel.low);
    ui->noise_level->setUpperPosition(s.NoiseLevel.high);
    ui->num_scratches->setLowerPosition(s.NumScratches.low);
    ui->num_scratches->setUpperPosition(s.NumScratches.high);
    ui->rot_slider->setValue(s.Rotation);
    ui->trans_slider->setValue(s.Translation);
    seedMode->setChecked(s.SeedMode == SeedStreams::Index);
    // findData gives -1 for a value no item carries; that case selects the first item.
    ridges->setCurrentIndex(std::max(0, ridges->findData(s.Ridges)));
    saveMinutiae->setChecked(s.SaveMinutiae);
    saveMinutiaeIso->setChecked(s.SaveMinutiaeIso);
    saveMasks->setChecked(s.SaveMasks);
    saveManifest->setChecked(s.SaveManifest);
    saveFields->setChecked(s.SaveFields);
    saveClean->setChecked(s.SaveClean);
    packShards->setChecked(s.Pack == PackFormat::Tar);
    for (const auto& [row, box] : furtherLabels)
        box->setChecked(row->flag(const_cast<RunSettingsBlock&>(s)));
    sensorControls->from_settings(s);
}

bool Fingerprint_Window::write_settings(const QString& fileName)
{
    // A fresh block, so settings that the form does not show are saved with RunSettingsBlock's own
    // defaults. The return value is save_section's.
    RunSettingsBlock values;
    settings_from_widgets(values);
    return save_section(QFile::encodeName(fileName).toStdString(), SettingSection::Fingerprint, values);
}

void Fingerprint_Window::read_settings(const QString& fileName)
{
    // Elements the file lacks leave their widgets as they are.
    RunSettingsBlock values;
    // The form's values are the base, and Lenient reading lets the file override only the elements
    // it holds. The form is updated only when reading succeeds.
    settings_from_widgets(values);
    if (read_settings_file(QFile::encodeName(fileName).toStdString(), SettingSection::Fingerprint, values,
                           SettingsReading::Lenient))
        widgets_from_settings(values);
}

void Fingerprint_Window::Finger_Generate_Clicked()
{
    // A reference: the form's values go straight into the shared RunSettings that the job reads.
    RunSettingsBlock& s = RunSettings;
    s.impressionsOnly = false;
    // A new job neither resumes nor keeps finished files, whatever the previous run set.
    s.resumeJob = s.keepFinished = false;
    app = new threaded_app();

    settings_from_widgets(s);
    if (!s.customSeed)
        s.seedValue = clock_seed();
    // Writes the drawn seed back so the seed box shows it (clamped to the box's maximum).
    widgets_from_settings(s);

    if (!settings_and_output_ready(s))
        return;
    // The job's own settings, so the file holds the seed the job uses.
    save_section(s.OutDir + "/Velkor.conf", SettingSection::Fingerprint, s);
    start_fingerprint_job();
}

void Fingerprint_Window::start_fingerprint_job()
{
    // Disabling Generate and Resume keeps a second job from starting while this one runs.
    show_progress_for_job("Generating Fingerprints");

    app->events = &progress;
    // The workers pause and cancel through the dialog's own control, so its buttons reach them
    // directly.
    app->control = &progress.control;
    connect(app, &threaded_app::finish, this, &Fingerprint_Window::worker_finished);
    ui->Generate->setEnabled(false);
    resumeButton->setEnabled(false);
    app->start();
    // A job that start() gave up on (a directory it could not make) never sends
    // finish(): the window goes back to Idle at once.
    if (app && app->threads.isEmpty()) {
        abandon_job();
        resumeButton->setEnabled(true);
        return;
    }
    // Set after start(); the progress dialog measures elapsed time from it for the remaining-time
    // estimate.
    RunSettings.runStartTime = std::chrono::system_clock::now();
}

void Fingerprint_Window::resume_clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(
        this, "Select the Job's Directory", ".", QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!directory.isEmpty())
        resume_job(directory);
}

bool Fingerprint_Window::resume_job(const QString& directory)
{
    // As -resume: every setting from the job's own file, which must be a fingerprint
    // job with index seeds (only then is every fingerprint a function of its number).
    const std::string dir = QFile::encodeName(directory).toStdString();
    // The job's own file is read with Checked reading, unlike Load and Verify, which read
    // leniently.
    const std::string config = dir + "/Velkor.conf";
    RunSettingsBlock s = RunSettings;
    // The three checks run in order: the file must be readable with a fingerprint section, the job
    // must use index seeds, and settings_problem must find nothing. The first failure stops the
    // resume and is reported.
    const SettingsFileResult file = read_settings_file(config, SettingSection::Fingerprint, s, SettingsReading::Checked);
    QString problem;
    if (!file)
        problem = "Cannot resume: " + QFile::decodeName(config.c_str()) + " " +
                  (file.sectionMissing ? QString("holds no fingerprint job") : QString::fromStdString(file.problem));
    else if (s.SeedMode != SeedStreams::Index)
        problem = "Cannot resume: the job in " + directory + " was not made with index seeds";
    else if (const std::optional<std::string> bad = settings_problem(s, SettingNames::Elements))
        problem = "Cannot resume: " + QFile::decodeName(config.c_str()) + ": " + QString::fromStdString(*bad);
    if (!problem.isEmpty()) {
        show_error(this, problem);
        return false;
    }
    // The output directory is the chosen one, not the one the file records, so a job is resumed
    // where it now lies.
    s.OutDir = dir;
    s.impressionsOnly = false;
    // resumeJob and keepFinished tell the job to continue and leave finished fingerprints in
    // place.
    s.resumeJob = s.keepFinished = true;
    // The shared settings are replaced before the readiness check and the start, both of which
    // read RunSettings.
    RunSettings = s;
    widgets_from_settings(s);
    app = new threaded_app();
    if (!settings_and_output_ready(RunSettings))
        return false;
    start_fingerprint_job();
    return true;
}

void Fingerprint_Window::verify_clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(
        this, "Select the Job's Directory", ".", QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!directory.isEmpty())
        verify_job(directory);
}

void Fingerprint_Window::verify_job(const QString& directory)
{
    const std::string dir = QFile::encodeName(directory).toStdString();
    const std::string config = dir + "/Velkor.conf";
    RunSettingsBlock s = RunSettings;
    // Lenient reading: a readable file with a fingerprint section is enough to verify against.
    if (!read_settings_file(config, SettingSection::Fingerprint, s, SettingsReading::Lenient)) {
        show_error(this, "Cannot verify: " + QFile::decodeName(config.c_str()) + " cannot be read or holds no fingerprint job");
        return;
    }
    // As with Resume, the chosen directory overrides the recorded one.
    s.OutDir = dir;
    // The check waits on the disk more than it computes; it runs beside the window's
    // thread, which keeps drawing the window meanwhile.
    TreeReport report;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabled because processEvents below would otherwise accept a second click while a check
    // runs.
    verifyButton->setEnabled(false);
    // At least 8 threads, or the processor count if higher. report and s are captured by reference
    // and live on this stack, so the wait loop below must not end before the thread does.
    QThread* check = QThread::create([&] { report = verify_tree(s, false, std::max(8, int(std::thread::hardware_concurrency()))); });
    check->start();
    // Waits in 20 ms slices, handling window events between them, until the thread has finished.
    while (!check->wait(20))
        QApplication::processEvents();
    delete check;
    verifyButton->setEnabled(true);
    QApplication::restoreOverrideCursor();
    const QString text = QString::fromLocal8Bit(verify_report_text(report).c_str()).trimmed();
    // A complete tree gets an information box; anything else gets the error box with the same
    // report.
    if (report.complete())
        show_information(this, text);
    else
        show_error(this, text);
}
