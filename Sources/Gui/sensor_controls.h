#pragma once
// The sensor settings in both windows: a group below the impression settings with
// the sensor's combo box, the frame's width and height (0 x 0: the sensor's own),
// and the pressure and moisture spans, their limits from the settings table.

#include <QObject>

class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QWidget;
class SpanSlider;
struct RunSettingsBlock;

class SensorControls : public QObject {
public:
    // The group is placed at (x, y) on parent, `width` wide and height() high.
    SensorControls(QWidget* parent, int x, int y, int width);

    static constexpr int height() { return 86; }

    void to_settings(RunSettingsBlock& s) const;
    void from_settings(const RunSettingsBlock& s);
    // none, pressure 5-95, moisture 15-85, frame 0 x 0.
    void set_defaults();

    QGroupBox* group = nullptr;
    QComboBox* sensor = nullptr;
    QSpinBox* frameWidth = nullptr;
    QSpinBox* frameHeight = nullptr;
    SpanSlider* pressure = nullptr;
    SpanSlider* moisture = nullptr;

private:
    void show_values();
    QLabel* pressureValue = nullptr;
    QLabel* moistureValue = nullptr;
};
