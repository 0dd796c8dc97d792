#pragma once
// The one validation of a job's settings, driven by the settings table: the command
// line checks each option's value with it, the configuration file's reader each
// attribute, the windows and the coordinator the whole block before a job starts.
// Every number must be a whole number within its row's range; a problem is told in
// one line that names the option (or the element) and what it accepts.

#include <optional>
#include <string>

#include "settings_schema.h"

// How a problem names a setting: by its command-line option, or by its element
// (and attribute, when that is not "value") as a settings file holds it.
enum class SettingNames { Options, Elements };

// The name of a row in the problem lines: "-numT", or "NumThreads", "NoiseLevel high".
std::string setting_name(const SettingAttribute& row, SettingNames names);

// "<name> takes a whole number from <minimum> to <maximum>".
std::string range_problem(const SettingAttribute& row, SettingNames names);

// The number when text is a whole number within the row's range.
std::optional<long long> number_in_range(const SettingAttribute& row, const char* text);

// The value a word stands for in the row's words (letter case ignored).
std::optional<int> word_value(const SettingAttribute& row, const std::string& word);

// "<name> takes none, optical or capacitive": the row's words.
std::string word_problem(const SettingAttribute& row, SettingNames names);

// "-frame takes WxH: ..." (or "Frame takes ..."): the frame's two rows together.
std::string frame_problem(SettingNames names);

// "<name> takes an image type that can be written, such as jpg, jpeg, bmp, png, tif or tiff".
std::string image_type_problem(SettingNames names);

// The first setting of a job of the block's kind (impressionsOnly or not) that
// lies outside what it accepts, as one problem line; nullopt when the job can run.
// Also checks that the last fingerprint number, StartFinger + NumFingerprints - 1,
// is an int, that the pressure and moisture ranges are low first, and that the
// frame is 0 x 0 or has both sides from minFrameSide.
std::optional<std::string> settings_problem(RunSettingsBlock& settings, SettingNames names);
