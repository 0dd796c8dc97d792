#pragma once
// The window that sets up and runs an impressions-only job: the input and output
// directories, the impression settings, Generate, the progress dialog, and settings
// save, load and defaults.

#include "generation_window.h"
#include "preview_synthesis.h"

class PreviewPane;
class QLabel;
class SensorControls;

namespace Ui {
class ImpressionWindow;
}

class Impression_Window : public generation_window {
    Q_OBJECT
public:
    explicit Impression_Window(QWidget* parent = nullptr);
    ~Impression_Window() override;

    // The "ImpressionGen" section of a settings file. The writer shows an
    // information box naming the file when it cannot be written, and returns false.
    bool write_settings(const QString& fileName);
    void read_settings(const QString& fileName);
    // The widgets as job settings, and back.
    void settings_from_widgets(RunSettingsBlock& settings) const;
    void widgets_from_settings(const RunSettingsBlock& settings);

    Ui::ImpressionWindow* ui;
    // The "Sensor" group: sensor, frame, pressure and moisture.
    SensorControls* sensorControls = nullptr;
    // "low-high" beside the noise-level and scratch sliders.
    QLabel* noiseLevelValue = nullptr;
    QLabel* scratchesValue = nullptr;
    // The first input image and its first impressions for the current settings.
    PreviewPane* preview = nullptr;

    // The preview's pictures: the job's first input image, impressions from seed 1
    // (a job draws its own seed; the window has no seed of its own).
    PreviewPictures preview_pictures(int shown) const;
    static constexpr uint32_t previewSeed = 1;

public slots:
    void Impression_load_defaults();
    void Impression_save_config();
    void inputDir_Clicked();
    void outputDir_Clicked();
    void Impression_Generate_Clicked();
    void load_conf_clicked();
    void translation_sliderChanged(int val);
    void rotation_sliderChanged(int val);
    void sliderChanged(int low, int high);
    void show_span_values();
};
