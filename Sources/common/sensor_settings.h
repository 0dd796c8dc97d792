#pragma once
// The options of the sensor stage (see the Noise stage's sensor_model.h): which
// sensor captures the impressions and the ranges of their pressure and moisture,
// in whole percent, as the settings table holds them (Sensor, Pressure, Moisture).

#include <string>

#include "settings_schema.h"
#include "settings_validation.h"

namespace noise {

enum class SensorKind { None = 0, Optical = 1, Capacitive = 2 };

// The name of a sensor kind ("none", "optical", "capacitive") and back; false for
// an unknown name (letter case is ignored).
const char* sensor_name(SensorKind kind);
bool sensor_from_name(const std::string& name, SensorKind& kind);

constexpr int sensorPercentMinimum = 0;
constexpr int sensorPercentMaximum = 100;

// The ranges a job sets, in percent; a value made without a job's settings takes
// the settings table's defaults.
struct SensorSettings {
    SensorKind kind = SensorKind(setting_default("Sensor"));
    int pressureLow = setting_default("Pressure", "low");
    int pressureHigh = setting_default("Pressure", "high");
    int moistureLow = setting_default("Moisture", "low");
    int moistureHigh = setting_default("Moisture", "high");

    // Empty when the options can be used; otherwise the first problem, in the
    // words of the command line (or of the settings file): the sensor is one of
    // the table's words, each bound is within its row's range, low not above high.
    std::string check(SettingNames names = SettingNames::Options) const;
};

} // namespace noise
