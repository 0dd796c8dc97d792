// The one reader of whole numbers in settings text, and the settings schema that
// the configuration files and the windows walk.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "number_text.h"
#include "settings_schema.h"

namespace {

struct NumberCase {
    const char* text;
    int value;
};

class LeadingInt : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LeadingInt, ReadsLikeAtoiAndSaturates) { EXPECT_EQ(leading_int(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Texts, LeadingInt,
                         ::testing::Values(NumberCase{"42", 42}, NumberCase{"  17abc", 17}, NumberCase{"-3", -3},
                                           NumberCase{"+8", 8}, NumberCase{"png", 0}, NumberCase{"", 0},
                                           NumberCase{"-", 0}, NumberCase{"2.9", 2},
                                           NumberCase{"99999999999", INT_MAX}, NumberCase{"-99999999999", INT_MIN},
                                           NumberCase{"99999999999999999999999", INT_MAX}));

TEST(LeadingInteger, EndsAfterTheDigits)
{
    const char* text = " -12x5";
    const char* end = nullptr;
    EXPECT_EQ(leading_integer(text, &end), -12);
    EXPECT_STREQ(end, "x5");
    EXPECT_EQ(leading_integer("x5", &end), std::nullopt);
    EXPECT_STREQ(end, "x5");
}

// Seeds take the whole unsigned 32-bit range; a negative number wraps.
TEST(LeadingSeed, UnsignedThirtyTwoBits)
{
    EXPECT_EQ(leading_seed("3000000000"), 3000000000u);
    EXPECT_EQ(leading_seed("4294967295"), 4294967295u);
    EXPECT_EQ(leading_seed("-1"), 4294967295u);
    EXPECT_EQ(leading_seed("abc"), 0u);
}

// A whole number is the whole text: blanks around it, a sign, digits, nothing else.
TEST(WholeNumber, OnlyTheWholeText)
{
    EXPECT_EQ(whole_number("42"), 42);
    EXPECT_EQ(whole_number(" \t-7\n"), -7);
    EXPECT_EQ(whole_number("+0"), 0);
    EXPECT_EQ(whole_number("9223372036854775806"), 9223372036854775806LL);
    for (const char* text : {"", " ", "-", "abc", "12abc", "1.5", "1e3", "0x10", "1 2", "99999999999999999999"})
        EXPECT_EQ(whole_number(text), std::nullopt) << text;
}

// Every row accepts the texts a reader takes for its missing attributes, and every
// row that holds a number has a range.
TEST(SettingsSchema, RangesHoldTheTextsOfMissingAttributes)
{
    for (const SettingAttribute& row : settings_schema()) {
        const bool number = row.kind != SettingKind::Text && row.kind != SettingKind::SeedModeName &&
            row.kind != SettingKind::PackName && row.kind != SettingKind::Word;
        if (number) {
            EXPECT_LE(row.minimum, row.maximum) << row.element;
        }
        for (const char* missing : {row.missingInFingerprint, row.missingInImpression}) {
            if (!missing)
                continue;
            RunSettingsBlock settings;
            EXPECT_TRUE(apply_checked_setting_text(settings, row, missing)) << row.element << " " << row.attribute;
        }
    }
}

// Every setting element a writer orders is in the table for that section, and
// every row of a section is written by both of that section's writers.
TEST(SettingsSchema, WritersCoverTheirSection)
{
    for (SettingSection section : {SettingSection::Fingerprint, SettingSection::Impression}) {
        std::set<std::string> inSection;
        for (const SettingAttribute& row : settings_schema())
            if (row.in(section))
                inSection.insert(row.element);
        for (SettingsWriter writer : {SettingsWriter::CommandLineJob, SettingsWriter::Window}) {
            std::set<std::string> written;
            for (const std::string& name : element_order(section, writer))
                written.insert(name);
            std::set<std::string> expected = inSection;
            // The command-line job does not record the input directory of an
            // impressions-only job; the impression window does, but has no seed
            // and offers no labels.
            if (section == SettingSection::Impression && writer == SettingsWriter::CommandLineJob)
                expected.erase("InputDir");
            // The impression window does not pack jobs into tar files; the windows
            // do not write the protocol, the flat names or the skin's settings (a
            // window's sensor job takes their defaults).
            if (section == SettingSection::Impression && writer == SettingsWriter::Window)
                expected.erase("Pack");
            if (writer == SettingsWriter::Window)
                for (const char* name : {"Protocol", "Names", "Distortion", "Placement", "Preset"})
                    expected.erase(name);
            if (section == SettingSection::Impression && writer == SettingsWriter::Window)
                for (const char* name : {"customSeed", "SaveMinutiae", "SaveMasks", "SaveManifest"})
                    expected.erase(name);
            EXPECT_EQ(written, expected);
        }
    }
}

} // namespace
