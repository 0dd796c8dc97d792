// The manual page and the shell completion the build writes (from their templates
// and the settings table) describe every option the program takes, and the
// manual page's own words describe no option the program does not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The option names of the usage text: the first word of each "   -name ..." line.
std::vector<std::string> usage_options()
{
    std::vector<std::string> names;
    std::istringstream lines(usage_text());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("   -", 0) == 0)
            names.push_back(line.substr(3, line.find_first_of(" ", 3) - 3));
    return names;
}

TEST(Documentation, ManualPageAndCompletionNameEveryOption)
{
    const std::vector<std::string> options = usage_options();
    ASSERT_GT(options.size(), 20u);
    const std::string manual = file_text(VELKOR_BINARY_DIR "/packaging/velkor.1");
    const std::string completion = file_text(VELKOR_BINARY_DIR "/packaging/velkor.bash-completion");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(completion.empty());
    // The name as a whole word: followed by a space, a line end, or the end of a
    // case pattern or word list.
    auto names = [](const std::string& text, const std::string& name) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const char next = at + name.size() < text.size() ? text[at + name.size()] : ' ';
            if (next == ' ' || next == '\n' || next == '|' || next == ')' || next == '"')
                return true;
        }
        return false;
    };
    for (const std::string& option : options) {
        // The manual page escapes the dash: \-name.
        EXPECT_TRUE(names(manual, "\\" + option)) << option << " is not in the manual page";
        EXPECT_TRUE(names(completion, option)) << option << " is not in the completion";
    }
    EXPECT_EQ(completion.find('@'), std::string::npos) << "a marker is left in the completion";
    EXPECT_EQ(manual.find("every option not described"), std::string::npos) << "a marker is left in the manual page";
}

// Every option the manual page's template describes at the head of an entry is one
// the program takes (an entry left behind by an option that was renamed or removed
// fails here).
TEST(Documentation, ManualPageDescribesNoOptionTheProgramLacks)
{
    const std::vector<std::string> options = usage_options();
    std::istringstream lines(file_text(VELKOR_SOURCE_DIR "/packaging/velkor.1.in"));
    bool entry = false, inOptions = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0)
            inOptions = line == ".SH OPTIONS";
        if (inOptions && entry && line.rfind(".B", 0) == 0) {
            // ".BI \-name ...", ".BR \-name ", \-alias": the entry's first option.
            const size_t dash = line.find("\\-");
            if (dash != std::string::npos) {
                std::string name;
                for (size_t i = dash; i < line.size() && line[i] != ' ' && line[i] != '"'; ++i)
                    if (line[i] != '\\')
                        name += line[i];
                if (name != "--help" && name != "--version" && name != "-deep") {
                    EXPECT_NE(std::find(options.begin(), options.end(), name), options.end()) << line;
                }
            }
        }
        entry = line == ".TP";
    }
}

} // namespace

// The manual page holds text and troff requests only: a control character (a form
// feed where "\f" was meant, say) shows as garbage ("13R,P143" for the exit
// statuses); the exit statuses are all listed.
TEST(Documentation, ManualPageHoldsNoControlCharacters)
{
    for (const char* path : {VELKOR_SOURCE_DIR "/packaging/velkor.1.in", VELKOR_BINARY_DIR "/packaging/velkor.1"}) {
        SCOPED_TRACE(path);
        const std::string text = file_text(path);
        ASSERT_FALSE(text.empty());
        const auto control = std::find_if(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t';
        });
        EXPECT_EQ(control, text.end()) << "a control character at byte " << (control - text.begin());
    }
    const std::string manual = file_text(VELKOR_BINARY_DIR "/packaging/velkor.1");
    const std::string statuses = manual.substr(manual.find(".SH EXIT STATUS"));
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B \"130, 143\"\n"})
        EXPECT_NE(statuses.find(status), std::string::npos) << status;
}
