#include "fingerprint_window.h"

#include <QDateTime>
#include <QFileDialog>

#include "output_tree.h"
#include "run_settings.h"
#include "threaded_app.h"
#include "ui_generatorwindow.h"
#include "window_helpers.h"
#include "window_settings.h"

Fingerprint_Window::Fingerprint_Window(QWidget* parent)
    : generation_window(parent, "Fingerprint Generation is Complete!"), ui(new Ui::GeneratorWindow)
{
    ui->setupUi(this);
    generateButton = ui->Generate;

    ui->ClassDistri->setToolTip("Select the distribution of fingerprints to be generated.");
    ui->FingersPerFolder->setToolTip("Set the number of fingerprints per directory. Some filesystems \n"
                                     "have limit on maximum number of files per directory and \n"
                                     "listing will be slower if directory contains to many files.");
    ui->Generate->setToolTip("Click to start the generation of fingerprints.");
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
    ui->customCheck->setToolTip("Check if custom seed value is to be given for \nramdom number generator.");
    ui->seedVal->setToolTip("Enter the value of seed for random number generator.");
    ui->noise_level->setToolTip("Change the interval for noise level");
    ui->num_scratches->setToolTip("Change the interval for number of scatches per Impression");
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
    connect(ui->noise_level, &SpanSlider::spanChanged, this, &Fingerprint_Window::sliderChanged);
    connect(ui->num_scratches, &SpanSlider::spanChanged, this, &Fingerprint_Window::sliderChanged);

    setFixedSize(width(), height() - 25);
    centre_on_screen(this);

    ui->customCheck->setChecked(false);
    ui->seedVal->setEnabled(false);
}

Fingerprint_Window::~Fingerprint_Window()
{
    stop_running_job();
    delete ui;
}

void Fingerprint_Window::custom_Clicked(bool checked) { ui->seedVal->setEnabled(checked); }

void Fingerprint_Window::translation_sliderChanged(int val) { ui->translation_label->setText(QString::number(val)); }

void Fingerprint_Window::rotation_sliderChanged(int val)
{
    ui->rotation_label->setText(QString::number(val) + "<sup>o</sup>");
}

void Fingerprint_Window::sliderChanged(int low, int high) { show_span_tip(low, high); }

void Fingerprint_Window::Opendir_Clicked()
{
    const QString directory = QFileDialog::getExistingDirectory(
        this, "Select Directory", ".", QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!directory.isEmpty())
        ui->OutputDir->setText(directory);
}

void Fingerprint_Window::Finger_load_defaults()
{
    ui->NumOfFinger->setValue(1);
    ui->ImprPerFinger->setValue(1);
    ui->ClassDistri->setCurrentIndex(0);
    ui->OutputDir->setText("./Fingerprints");
    ui->metaSave->setChecked(true);
    ui->FingersPerFolder->setValue(1000);
    ui->StartFinger->setValue(1);
    ui->ImageType->setCurrentIndex(0);
    ui->noise_level->setLowerPosition(0);
    ui->noise_level->setUpperPosition(0);
    ui->num_scratches->setLowerPosition(0);
    ui->num_scratches->setUpperPosition(0);
    ui->rot_slider->setValue(15);
    ui->trans_slider->setValue(50);
    ui->threads->setValue(default_thread_count());
    ui->customCheck->setChecked(false);
    ui->seedVal->setValue(1);
}

void Fingerprint_Window::Finger_save_config() { write_settings("Velkor.conf"); }

void Fingerprint_Window::load_conf_clicked()
{
    // A cancelled dialog gives an empty name, which opens no file.
    read_settings(QFileDialog::getOpenFileName(this, "Select File"));
}

bool Fingerprint_Window::write_settings(const QString& fileName)
{
    const auto number = [](int value) { return QString::number(value); };
    const QList<SettingValue> values = {
        {"NumFingerprints", "value", number(ui->NumOfFinger->value())},
        {"ImprPerFinger", "value", number(ui->ImprPerFinger->value())},
        {"ClassDistr", "value", number(ui->ClassDistri->currentIndex())},
        {"OutDir", "value", ui->OutputDir->text()},
        {"StartFinger", "value", number(ui->StartFinger->value())},
        {"FingerPerDir", "value", number(ui->FingersPerFolder->value())},
        {"ImageType", "value", number(ui->ImageType->currentIndex())},
        {"NumThreads", "value", number(ui->threads->value())},
        {"SaveMetaInfo", "value", ui->metaSave->isChecked() ? "1" : "0"},
        {"customSeed", "value", ui->customCheck->isChecked() ? "1" : "0"},
        {"customSeed", "seedValue", number(ui->seedVal->value())},
        {"NoiseLevel", "low", number(ui->noise_level->lowerPosition())},
        {"NoiseLevel", "high", number(ui->noise_level->upperPosition())},
        {"NumScratches", "low", number(ui->num_scratches->lowerPosition())},
        {"NumScratches", "high", number(ui->num_scratches->upperPosition())},
        {"Rotation", "value", number(ui->rot_slider->value())},
        {"Translation", "value", number(ui->trans_slider->value())},
    };
    return save_section(fileName, "FingerprintGen", values);
}

void Fingerprint_Window::read_settings(const QString& fileName)
{
    QDomDocument document;
    const QDomElement section = read_window_section(fileName, "FingerprintGen", document);
    if (section.isNull())
        return;
    // Each present element sets its widget; a missing attribute gives its default.
    const auto read = [&](const char* element, const char* attribute, const char* fallback, auto apply) {
        const QDomElement e = first_setting(section, element);
        if (!e.isNull())
            apply(e.attribute(attribute, fallback));
    };
    const auto toInt = [](const QString& text) { return text_to_int(text); };
    read("NumFingerprints", "value", "1", [&](const QString& v) { ui->NumOfFinger->setValue(toInt(v)); });
    read("ImprPerFinger", "value", "1", [&](const QString& v) { ui->ImprPerFinger->setValue(toInt(v)); });
    read("ClassDistr", "value", "0", [&](const QString& v) { ui->ClassDistri->setCurrentIndex(toInt(v)); });
    read("OutDir", "value", "./Fingerprints", [&](const QString& v) { ui->OutputDir->setText(v); });
    read("StartFinger", "value", "1", [&](const QString& v) { ui->StartFinger->setValue(toInt(v)); });
    read("FingerPerDir", "value", "1", [&](const QString& v) { ui->FingersPerFolder->setValue(toInt(v)); });
    read("ImageType", "value", "0", [&](const QString& v) { ui->ImageType->setCurrentIndex(toInt(v)); });
    read("NumThreads", "value", "1", [&](const QString& v) { ui->threads->setValue(toInt(v)); });
    read("SaveMetaInfo", "value", "1", [&](const QString& v) { ui->metaSave->setChecked(toInt(v) != 0); });
    read("customSeed", "value", "1", [&](const QString& v) { ui->customCheck->setChecked(toInt(v) != 0); });
    read("customSeed", "seedValue", "1", [&](const QString& v) { ui->seedVal->setValue(toInt(v)); });
    read("NoiseLevel", "low", "1", [&](const QString& v) { ui->noise_level->setLowerPosition(toInt(v)); });
    read("NoiseLevel", "high", "1", [&](const QString& v) { ui->noise_level->setUpperPosition(toInt(v)); });
    read("NumScratches", "low", "1", [&](const QString& v) { ui->num_scratches->setLowerPosition(toInt(v)); });
    read("NumScratches", "high", "1", [&](const QString& v) { ui->num_scratches->setUpperPosition(toInt(v)); });
    read("Rotation", "value", "1", [&](const QString& v) { ui->rot_slider->setValue(toInt(v)); });
    read("Translation", "value", "1", [&](const QString& v) { ui->trans_slider->setValue(toInt(v)); });
}

void Fingerprint_Window::Finger_Generate_Clicked()
{
    RunSettingsBlock& s = RunSettings;
    s.impressionsOnly = false;
    app = new threaded_app();

    s.NumFingerprints = ui->NumOfFinger->value();
    s.FingerPerDir = ui->FingersPerFolder->value();
    s.ImprPerFinger = ui->ImprPerFinger->value();
    s.OutDir = ui->OutputDir->text().toLocal8Bit().toStdString();
    s.SaveMetaInfo = ui->metaSave->isChecked();
    s.NumThreads = ui->threads->value();
    s.StartFinger = ui->StartFinger->value();
    s.ClassDistr = ui->ClassDistri->currentIndex();
    s.ImageType = ui->ImageType->currentText().toStdString();
    s.customSeed = ui->customCheck->isChecked();
    s.seedValue = s.customSeed ? static_cast<uint32_t>(ui->seedVal->value())
                               : static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    ui->seedVal->setValue(static_cast<int>(s.seedValue));
    s.NoiseLevel.high = ui->noise_level->upperPosition();
    s.NoiseLevel.low = ui->noise_level->lowerPosition();
    s.NumScratches.high = ui->num_scratches->upperPosition();
    s.NumScratches.low = ui->num_scratches->lowerPosition();
    s.Rotation = ui->rot_slider->value();
    s.Translation = ui->trans_slider->value();

    if (!make_dir(s.OutDir)) {
        show_information(nullptr, cannot_create_directory_text(s.OutDir));
        abandon_job();
        return;
    }
    write_settings(QString::fromLocal8Bit(s.OutDir.c_str()) + "/Velkor.conf");

    show_progress_for_job("Generating Fingerprints");

    app->events = &progress;
    app->control = &progress.control;
    connect(app, &threaded_app::finish, this, &Fingerprint_Window::worker_finished);
    ui->Generate->setEnabled(false);
    app->start();
    // A job that start() gave up on (a directory it could not make) never sends
    // finish(): the window goes back to Idle at once.
    if (app && app->threads.isEmpty()) {
        abandon_job();
        return;
    }
    RunSettings.runStartTime = QDateTime::currentDateTime();
}

