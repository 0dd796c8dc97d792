// The command-line parser on arbitrary argument vectors: the input's bytes split at
// each zero byte are the arguments after the program name. Promises checked: the
// parser answers 0 or 2 (never anything else, never a crash), and a job that goes
// on has every setting within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "run_settings.h"
#include "settings_validation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words = {"Velkor"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    if (size > 0)
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    RunSettings = RunSettingsBlock();
    set_defaults();
    const CommandLineOutcome outcome = apply_command_line(int(words.size()), argv.data());
    if (outcome.exitStatus != 0 && outcome.exitStatus != 2)
        std::abort();
    if (outcome.proceed && outcome.exitStatus != 0)
        std::abort();
    if (outcome.proceed && outcome.action == CommandLineOutcome::Action::Job &&
        settings_problem(RunSettings, SettingNames::Options))
        std::abort();
    return 0;
}
