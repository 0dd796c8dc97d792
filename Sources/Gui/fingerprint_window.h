#pragma once
// The window that sets up and runs a master fingerprint job: every job setting as a
// widget, Generate, the progress dialog, and settings save, load and defaults.

#include "generation_window.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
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

public slots:
    void Finger_load_defaults();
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
};
