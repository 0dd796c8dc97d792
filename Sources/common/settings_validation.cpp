/*
 * Checks a job's settings and words the messages for the first setting that fails. setting_name
 * names a row either by its command-line option or by its file element, and the *_problem helpers
 * build each message around that name. settings_problem walks the schema rows of the job's section
 * and skips those that fill synthesis options. The synthesis options' own check runs next, then
 * the rules that tie settings together. It stops at the first problem, so this order decides which
 * message the user sees.
 */
#include "settings_validation.h"

#include <cctype>
#include <climits>

#include "generator_settings.h"
#include "image_format.h"
#include "number_text.h"

// With Options names and a row that has an option, the option is the name; otherwise it is the
// element plus the attribute unless that is "value", e.g. "Frame width".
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

// Only the given word is lowercased, character by character, and compared with the accepted word
// as stored; the first accepted word of equal length that matches gives its value.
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

std::string word_problem(const SettingAttribute& row, SettingNames names)
{
    std::string words;
    for (size_t i = 0; i < row.words.size(); ++i)
        words += std::string(i == 0 ? "" : i + 1 == row.words.size() ? " or " : ", ") + row.words[i].word;
    return setting_name(row, names) + " takes " + words;
}

std::string frame_problem(SettingNames names)
{
    // The upper bound comes from the Frame width row, the lower from minFrameSide, e.g. "32 to
    // <maximum>".
    const SettingAttribute& width = *setting_row("Frame", "width");
    const std::string range = std::to_string(minFrameSide) + " to " + std::to_string(width.maximum);
    if (names == SettingNames::Options)
        return "-frame takes WxH: 0x0 (the sensor's own frame) or a width and a height from " + range;
    return "Frame takes a width and a height both 0 (the sensor's own frame) or both from " + range;
}

std::string image_type_problem(SettingNames names)
{
    return setting_name(*setting_row("ImageType"), names) +
        " takes an image type that can be written, such as jpg, jpeg, bmp, png, tif or tiff";
}

std::optional<std::string> settings_problem(RunSettingsBlock& s, SettingNames names)
{
    // The settings of the job itself, row by row; those of the synthesis by the
    // stages' own checks of the options the rows fill.
    const SettingSection section = s.impressionsOnly ? SettingSection::Impression : SettingSection::Fingerprint;
    for (const SettingAttribute& row : settings_schema()) {
        // Rows that fill synthesis options are left to the check at the synthesis_options call
        // below, so they are not reported twice.
        if (!row.in(section) || row.fill)
            continue;
        long long value = 0;
        // Only Integer and Seed values reach the range check below; image types and Word rows
        // return or continue here, and other kinds are not checked.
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
        case SettingKind::Word: {
            bool known = false;
            for (const SettingWord& word : row.words)
                known = known || word.value == row.integer(s);
            if (!known)
                return word_problem(row, names);
            continue;
        }
        default:
            continue;
        }
        if (value < row.minimum || value > row.maximum)
            return range_problem(row, names);
    }
    if (const std::string problem = velkor::synthesis_options(s, 0).check(names); !problem.empty())
        return problem;
    // Flat names and tar shards each name the files their own way; pairs of
    // impressions need impressions.
    const auto number = [&](const char* element) {
        // An element absent from numbers counts as 0, which means neither flat names nor a
        // protocol.
        const auto found = s.numbers.find(element);
        return found == s.numbers.end() ? 0 : found->second;
    };
    if (!s.impressionsOnly && number("Names") == 1 && s.Pack == PackFormat::Tar)
        return setting_name(*setting_row("Names"), names) + " flat and " + setting_name(*setting_row("Pack"), names) +
               " tar cannot be given together: the shards name their members themselves";
    if (!s.impressionsOnly && number("Protocol") != 0 && s.ImprPerFinger < 1)
        return setting_name(*setting_row("Protocol"), names) + " compares impressions: it needs " +
               setting_name(*setting_row("ImprPerFinger"), names) + " 1 or more";
    // The sum is done in 64 bits so it cannot overflow: StartFinger 2147483000 with
    // NumFingerprints 1000 gives 2147483999, above INT_MAX, and is rejected.
    if (!s.impressionsOnly && int64_t(s.StartFinger) + s.NumFingerprints - 1 > INT_MAX)
        return std::string("the last fingerprint number (StartFinger + NumFingerprints - 1) must not exceed 2147483647");
    return std::nullopt;
}
