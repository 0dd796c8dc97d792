/*
 * Builds the sensor group of a window: a combo box of sensor kinds, two spin boxes for the frame
 * size, and pressure and moisture span sliders, each followed by a label that shows its interval.
 * Every widget takes its limits from the settings table, so the window offers only values a job
 * accepts. to_settings and from_settings copy between these widgets and a RunSettingsBlock. The
 * constructor ends by loading the defaults, so a new group never shows empty labels or
 * out-of-range values.
 */
#include "sensor_controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include "run_settings.h"
#include "settings_schema.h"
#include "span_slider.h"
#include "window_helpers.h"

SensorControls::SensorControls(QWidget* parent, int x, int y, int width) : QObject(parent)
{
    group = new QGroupBox("Sensor", parent);
    group->setObjectName("sensorGroup");
    // The group's height is the fixed 86 that height() returns, so a window can place the next
    // group below it before this one exists.
    group->setGeometry(x, y, width, height());
    // Each label is a 24-pixel-high child of the group; the returned pointer lets the value labels
    // be kept and filled in later.
    auto label = [&](const QString& text, int lx, int ly, int lw) {
        auto* l = new QLabel(text, group);
        l->setGeometry(lx, ly, lw, 24);
        return l;
    };

    label("Sensor", 14, 22, 52);
    sensor = new QComboBox(group);
    sensor->setObjectName("sensor");
    sensor->setGeometry(70, 22, 120, 24);
    // The words of the settings table, in its order (their values 0, 1, 2).
    for (const SettingWord& word : setting_row("Sensor")->words)
        sensor->addItem(word.word, word.value);
    sensor->setToolTip("The sensor that captures the impressions: none (black and white, as \n"
                       "before), optical or capacitive (grey levels).");

    label("Frame", 220, 22, 46);
    frameWidth = new QSpinBox(group);
    frameWidth->setObjectName("frameWidth");
    frameWidth->setGeometry(270, 22, 70, 24);
    label("x", 346, 22, 10);
    frameHeight = new QSpinBox(group);
    frameHeight->setObjectName("frameHeight");
    frameHeight->setGeometry(360, 22, 70, 24);
    // Both spin boxes take their limits from the "Frame" row of the table, one from its width
    // attribute and one from its height attribute.
    take_setting_range(frameWidth, "Frame", "width");
    take_setting_range(frameHeight, "Frame", "height");
    for (QSpinBox* box : {frameWidth, frameHeight})
        box->setToolTip("The sensor's frame in pixels; 0 x 0 is the sensor's own \n"
                        "(optical 275 x 400, capacitive 256 x 364).");

    auto span = [&](const char* name, const char* element, int sx) {
        auto* slider = new SpanSlider(Qt::Horizontal, group);
        slider->setObjectName(name);
        slider->setGeometry(sx, 54, 150, 24);
        // The "low" row's range applies to the whole slider, because both handles share one range.
        take_setting_range(slider, element, "low");
        // Position signals, not value signals, feed the label, so the shown interval follows a
        // drag even where a slider commits its value only on release.
        connect(slider, &SpanSlider::lowerPositionChanged, this, [this](int) { show_values(); });
        connect(slider, &SpanSlider::upperPositionChanged, this, [this](int) { show_values(); });
        return slider;
    };
    label("Pressure", 14, 54, 70);
    pressure = span("pressure", "Pressure", 86);
    pressure->setToolTip("The interval of each impression's pressure, percent: \n"
                         "0 barely touching, 50 ordinary, 100 a hard press.");
    // This label starts empty; show_values gives it text such as "5-95".
    pressureValue = label("", 240, 54, 50);
    label("Moisture", 296, 54, 70);
    moisture = span("moisture", "Moisture", 368);
    moisture->setToolTip("The interval of each impression's moisture, percent: \n"
                         "0 very dry, 50 normal, 100 very wet.");
    moistureValue = label("", 522, 54, 50);
    // This must come last, because from_settings touches every widget created above.
    set_defaults();
}

void SensorControls::show_values()
{
    auto text = [](const SpanSlider* s) {
        return QString::number(s->lowerPosition()) + "-" + QString::number(s->upperPosition());
    };
    pressureValue->setText(text(pressure));
    moistureValue->setText(text(moisture));
}

void SensorControls::to_settings(RunSettingsBlock& s) const
{
    s.Sensor = sensor->currentData().toInt();
    // Positions are read because they are what the labels show.
    s.Pressure = {pressure->lowerPosition(), pressure->upperPosition()};
    s.Moisture = {moisture->lowerPosition(), moisture->upperPosition()};
    s.FrameWidth = frameWidth->value();
    s.FrameHeight = frameHeight->value();
}

void SensorControls::from_settings(const RunSettingsBlock& s)
{
    const int index = sensor->findData(s.Sensor);
    // A value the combo does not list selects its first item instead of leaving the box with no
    // selection.
    sensor->setCurrentIndex(index >= 0 ? index : 0);
    // setSpan clamps the pair into the slider's range and puts it in order.
    pressure->setSpan(s.Pressure.low, s.Pressure.high);
    moisture->setSpan(s.Moisture.low, s.Moisture.high);
    frameWidth->setValue(s.FrameWidth);
    frameHeight->setValue(s.FrameHeight);
    // The labels are refreshed explicitly because the sliders emit position signals only when a
    // handle moves; loading values the sliders already hold would otherwise leave the labels
    // unchanged.
    show_values();
}

void SensorControls::set_defaults()
{
    RunSettingsBlock defaults;
    ::set_defaults(defaults);
    from_settings(defaults);
}
