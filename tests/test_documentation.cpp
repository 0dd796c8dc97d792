// The manual page and the shell completion describe every option the program
// takes: an option added to the usage text and forgotten in either fails here.
#include <gtest/gtest.h>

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
    const std::string manual = file_text(VELKOR_SOURCE_DIR "/packaging/velkor.1.in");
    const std::string completion = file_text(VELKOR_SOURCE_DIR "/packaging/velkor.bash-completion");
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
}

} // namespace
