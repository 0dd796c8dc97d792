// Option values as the command line gives them, and as the library and the Python
// module pass a setting by its keyword (see the header).
#include "option_values.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "image_format.h"
#include "number_text.h"
#include "settings_validation.h"

namespace {

void set_number(RunSettingsBlock& s, const SettingAttribute& row, long long number)
{
    if (row.kind == SettingKind::Seed)
        row.seed(s) = uint32_t(number);
    else
        row.integer(s) = int(number);
}

std::string option_error(const std::string& problem) { return "Error: " + problem + "\n"; }

} // namespace

// The value of the row's word written exactly as text (no letter case ignored).
std::optional<int> exact_word_value(const SettingAttribute& row, const char* text)
{
    for (const SettingWord& word : row.words)
        if (std::strcmp(word.word, text) == 0)
            return word.value;
    return std::nullopt;
}

// Reads the value of one row's option into its field. Every number is a whole
// number in the row's range, checked by the one validation of settings. The text
// to print when the value cannot be taken, nullopt when it was.
std::optional<std::string> take_option_value(RunSettingsBlock& s, const SettingAttribute& row, const char* value)
{
    switch (row.kind) {
    case SettingKind::Integer:
    case SettingKind::Seed: {
        if (!row.words.empty()) {
            // -cdist: a class name of the usage text, its first letter, or the first
            // word of the class's own name (whorl, tented, double), in any letter case.
            const std::optional<int> code = word_value(row, value);
            if (!code)
                return row.optionProblem;
            set_number(s, row, *code);
            return std::nullopt;
        }
        // -rot, -trans: a value that does not start with a number gives 0, as
        // "-rot abc" always has.
        if (row.optionValue == OptionValue::NumberOrZero && !leading_integer(value)) {
            set_number(s, row, 0);
            return std::nullopt;
        }
        const std::optional<long long> number = number_in_range(row, value);
        if (!number)
            return option_error(range_problem(row, SettingNames::Options));
        set_number(s, row, *number);
        return std::nullopt;
    }
    case SettingKind::Text:
        row.text(s) = value;
        return std::nullopt;
    case SettingKind::ImageTypeIndex: {
        // The first word of the value, jpg for none; any extension the image
        // library writes gray pictures in.
        std::string type = "jpg";
        std::istringstream in(value);
        std::string word;
        if (in >> word)
            type = word;
        row.text(s) = type;
        if (!image_format::writable_image_type(type))
            return option_error(image_type_problem(SettingNames::Options));
        return std::nullopt;
    }
    case SettingKind::SeedModeName:
    case SettingKind::PackName: {
        // Any letter case, as -cdist and -sensor take their words (-pack TAR).
        const std::optional<int> name = word_value(row, value);
        if (!name) {
            std::string words;
            for (const SettingWord& word : row.words)
                words += std::string(words.empty() ? "" : " or ") + word.word;
            return option_error(std::string(row.option) + " takes " + words);
        }
        if (row.kind == SettingKind::SeedModeName)
            row.seedMode(s) = SeedStreams(*name);
        else
            row.pack(s) = PackFormat(*name);
        return std::nullopt;
    }
    case SettingKind::Word: {
        const std::optional<int> word = word_value(row, value);
        if (!word)
            return option_error(word_problem(row, SettingNames::Options));
        row.integer(s) = *word;
        return std::nullopt;
    }
    case SettingKind::Flag:
        break;
    }
    return std::nullopt;
}

// -frame: "WxH", two whole numbers in the rows' range joined by an x; 0x0 or both
// sides from minFrameSide.
std::optional<std::string> take_option_size(RunSettingsBlock& s, const SettingAttribute& width,
                                            const SettingAttribute& height, const char* value)
{
    const std::string text = value;
    const size_t x = text.find_first_of("xX");
    const std::optional<long long> w =
        x == std::string::npos ? std::nullopt : number_in_range(width, text.substr(0, x).c_str());
    const std::optional<long long> h =
        x == std::string::npos ? std::nullopt : number_in_range(height, text.substr(x + 1).c_str());
    const bool none = w && h && *w == 0 && *h == 0;
    if (!w || !h || (!none && (*w < minFrameSide || *h < minFrameSide)))
        return option_error(frame_problem(SettingNames::Options));
    width.integer(s) = int(*w);
    height.integer(s) = int(*h);
    return std::nullopt;
}

// -noise, -scratch: "low high" or "low" alone (the high bound then stays), each a
// whole number in range; the smaller bound goes first. -pressure and -moisture,
// the sensor's intervals, take one number as both bounds: "-pressure 50" is a
// pressure of 50, not 50 up to whatever the high bound was.
std::optional<std::string> take_option_pair(RunSettingsBlock& s, const SettingAttribute& low,
                                            const SettingAttribute& high, const char* value)
{
    const std::string problem = option_error(std::string(low.option) + " takes one or two whole numbers from " +
                                             std::to_string(low.minimum) + " to " + std::to_string(low.maximum));
    std::istringstream in(value);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty() || words.size() > 2)
        return problem;
    const std::optional<long long> first = number_in_range(low, words[0].c_str());
    const bool oneIsBoth = std::strcmp(low.element, "Pressure") == 0 || std::strcmp(low.element, "Moisture") == 0;
    const std::optional<long long> second = words.size() == 2 ? number_in_range(high, words[1].c_str())
                                            : oneIsBoth        ? first
                                                               : std::optional<long long>(high.integer(s));
    if (!first || !second)
        return problem;
    low.integer(s) = int(std::min(*first, *second));
    high.integer(s) = int(std::max(*first, *second));
    return std::nullopt;
}


std::optional<std::string> apply_option_rows(RunSettingsBlock& s, const std::vector<const SettingAttribute*>& rows,
                                             const char* value, bool switchOn, const char* word)
{
    for (size_t r = 0; r < rows.size(); ++r) {
        const SettingAttribute& row = *rows[r];
        std::optional<std::string> problem;
        switch (row.optionValue) {
        case OptionValue::Switch:
            row.flag(s) = switchOn;
            break;
        case OptionValue::OptionalWord:
            row.flag(s) = (word ? exact_word_value(row, word) : std::nullopt).value_or(0) != 0;
            break;
        case OptionValue::Value:
        case OptionValue::NumberOrZero:
            problem = take_option_value(s, row, value);
            break;
        case OptionValue::PairLow:
            problem = take_option_pair(s, row, *rows.at(r + 1), value);
            break;
        case OptionValue::SizeWidth:
            problem = take_option_size(s, row, *rows.at(r + 1), value);
            break;
        case OptionValue::PairHigh:
        case OptionValue::SizeHeight:
        case OptionValue::None:
            break;
        }
        if (problem)
            return problem;
        if (row.optionMarks)
            row.optionMarks(s) = true;
        if (row.optionSets)
            row.optionSets(s);
    }
    return std::nullopt;
}

std::optional<std::string> apply_keyword_value(RunSettingsBlock& s, const std::string& keyword, const std::string& value)
{
    std::vector<const SettingAttribute*> rows;
    for (const SettingAttribute& row : settings_schema())
        if (row.keyword && keyword == row.keyword)
            for (const SettingAttribute& other : settings_schema())
                if (other.option && std::strcmp(other.option, row.option) == 0)
                    rows.push_back(&other);
    if (rows.empty())
        return "there is no setting " + keyword;
    // A switch is on unless the value says 0 (or false); an optional word is the value.
    const bool on = !(value == "0" || value == "false" || value == "False");
    return apply_option_rows(s, rows, value.c_str(), on, value.c_str());
}
