#pragma once
// The value of a setting's option, read into its rows of the settings table: by
// the command line for the argument after the option, and by the library and the
// Python module for a setting passed by its keyword. The problem is the text the
// command line prints ("Error: <option> takes ...", a line of its own).

#include <optional>
#include <string>
#include <vector>

#include "run_settings.h"
#include "settings_schema.h"

// The value of the row's word written exactly as text (no letter case ignored).
std::optional<int> exact_word_value(const SettingAttribute& row, const char* text);

// One row's value (Value and NumberOrZero rows); a pair's ("low [high]", the
// smaller first) and a size's ("WxH") into both of their rows.
std::optional<std::string> take_option_value(RunSettingsBlock& s, const SettingAttribute& row, const char* value);
std::optional<std::string> take_option_pair(RunSettingsBlock& s, const SettingAttribute& low,
                                            const SettingAttribute& high, const char* value);
std::optional<std::string> take_option_size(RunSettingsBlock& s, const SettingAttribute& width,
                                            const SettingAttribute& height, const char* value);

// An option's value into its rows (those of the settings table with that option,
// in table order), then the flags the option marks: `value` for the rows that take
// one, switchOn for a switch, `word` for an optional word (nullptr: none given).
std::optional<std::string> apply_option_rows(RunSettingsBlock& s, const std::vector<const SettingAttribute*>& rows,
                                             const char* value, bool switchOn, const char* word);

// The setting whose row has this keyword, set from value as its option would take
// it (a switch from "1" or "0", an optional word from the word or ""), then the
// flag its option marks.
std::optional<std::string> apply_keyword_value(RunSettingsBlock& s, const std::string& keyword,
                                               const std::string& value);
