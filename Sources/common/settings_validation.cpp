#include "settings_validation.h"

#include <cctype>
#include <climits>

#include "image_format.h"
#include "number_text.h"

std::string setting_name(const SettingAttribute& row, SettingNames names)
{
    if (names == SettingNames::Options && row.option)
        return row.option;
    std::string name = row.element;
    if (std::string(row.attribute) != "value")
        name += std::string(" ") + row.attribute;
    return name;
}

std::string range_problem(const SettingAttribute& row, SettingNames names)
{
    return setting_name(row, names) + " takes a whole number from " + std::to_string(row.minimum) + " to " +
        std::to_string(row.maximum);
}

std::optional<long long> number_in_range(const SettingAttribute& row, const char* text)
{
    const std::optional<long long> number = whole_number(text);
    if (!number || *number < row.minimum || *number > row.maximum)
        return std::nullopt;
    return number;
}

std::optional<int> word_value(const SettingAttribute& row, const std::string& word)
{
    for (const SettingWord& accepted : row.words) {
        const std::string candidate = accepted.word;
        if (candidate.size() != word.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(word[i])) == candidate[i];
        if (same)
            return accepted.value;
    }
    return std::nullopt;
}

std::string image_type_problem(SettingNames names)
{
    return setting_name(*setting_row("ImageType"), names) +
        " takes an image type that can be written, such as jpg, jpeg, bmp, png, tif or tiff";
}

std::optional<std::string> settings_problem(RunSettingsBlock& s, SettingNames names)
{
    const SettingSection section = s.impressionsOnly ? SettingSection::Impression : SettingSection::Fingerprint;
    for (const SettingAttribute& row : settings_schema()) {
        if (!row.in(section))
            continue;
        long long value = 0;
        switch (row.kind) {
        case SettingKind::Integer:
            value = row.integer(s);
            break;
        case SettingKind::Seed:
            value = row.seed(s);
            break;
        case SettingKind::ImageTypeIndex:
            if (!image_format::writable_image_type(row.text(s)))
                return image_type_problem(names);
            continue;
        default:
            continue;
        }
        if (value < row.minimum || value > row.maximum)
            return range_problem(row, names);
    }
    if (!s.impressionsOnly && int64_t(s.StartFinger) + s.NumFingerprints - 1 > INT_MAX)
        return std::string("the last fingerprint number (StartFinger + NumFingerprints - 1) must not exceed 2147483647");
    return std::nullopt;
}
