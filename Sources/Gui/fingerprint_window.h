#pragma once
// The window that sets up and runs a master fingerprint job: every job setting as a
// widget, Generate, the progress dialog, and settings save, load and defaults.

#include "generation_window.h"
#include "preview_synthesis.h"

class PreviewPane;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class SensorControls;

namespace Ui {
class GeneratorWindow;
}

class Fingerprint_Window : public generation_window {
    Q_OBJECT
public:
    explicit Fingerprint_Window(QWidget* parent = nullptr);
    ~Fingerprint_Window() override;

    // The "FingerprintGen" section of a settings file. The writer shows an
    // information box naming the file when it cannot be written, and returns false.
    bool write_settings(const QString& fileName);
    void read_settings(const QString& fileName);
    // The widgets as job settings, and back.
    void settings_from_widgets(RunSettingsBlock& settings) const;
    void widgets_from_settings(const RunSettingsBlock& settings);

    Ui::GeneratorWindow* ui;
    // Index seeds: one stream per fingerprint number instead of one per worker.
    QCheckBox* seedMode = nullptr;
    QComboBox* ridges = nullptr;
    // The "Save Labels" group: minutiae files (and ISO records), masks, manifest.
    QGroupBox* saveLabels = nullptr;
    QCheckBox* saveMinutiae = nullptr;
    QCheckBox* saveMinutiaeIso = nullptr;
    QCheckBox* saveMasks = nullptr;
    QCheckBox* saveManifest = nullptr;
    QCheckBox* saveFields = nullptr;
    QCheckBox* saveClean = nullptr;
    // The "Sensor" group: sensor, frame, pressure and moisture.
    SensorControls* sensorControls = nullptr;
    // Pack every numbered directory into one tar file (Shards/fp_d.tar).
    QCheckBox* packShards = nullptr;
    // A box for each further label kind, with the row of its switch.
    std::vector<std::pair<const SettingAttribute*, QCheckBox*>> furtherLabels;
    // Continue an interrupted job, check a finished one (a directory chosen).
    QPushButton* resumeButton = nullptr;
    QPushButton* verifyButton = nullptr;
    // What the current settings make first.
    PreviewPane* preview = nullptr;

    // The preview's pictures for the current widgets: fingerprint StartFinger of
    // the custom seed, or of the seed box's value when Custom Seed is off (a job
    // then draws its own seed).
    PreviewPictures preview_pictures(int shown) const;
    // Runs the job in the directory again from its Velkor.conf, keeping what is
    // finished (as -resume does); false, with a box saying why, when it cannot.
    bool resume_job(const QString& directory);
    // Checks the job in the directory (as -verify does) and shows the report.
    void verify_job(const QString& directory);

public slots:
    void Finger_load_defaults();
    void resume_clicked();
    void verify_clicked();
    void Finger_save_config();
    void Opendir_Clicked();
    void Finger_Generate_Clicked();
    void custom_Clicked(bool checked);
    void load_conf_clicked();
    void translation_sliderChanged(int val);
    void rotation_sliderChanged(int val);
    void sliderChanged(int low, int high);
    // The labels beside the noise-level and scratch sliders show "low-high" of
    // the handles' current positions.
    void show_span_values();

private:
    // Shows the progress dialog and starts the job RunSettings holds.
    void start_fingerprint_job();
};
