#pragma once
// The command line of a run started with arguments: one job described by options,
// optionally on top of a configuration file given with -cfg.
//
// Exit statuses: 0 for -h and -v, 2 for every rejected command line (usage text, option
// errors). Everything is written to standard output.

#include <string>
#include <vector>

// What the parser decided: go on with the job, or end with a text and a status.
// `text` is printed in both cases (it may hold "Wrong Configuration File!" for a
// run that goes on).
struct CommandLineOutcome {
    bool proceed = true;
    int exitStatus = 0;
    std::string text;
    // What a run that goes on does: the job; only the job's directory and its
    // Velkor.conf (-setup); or the check of a finished job's tree (-verify, whose
    // settings come from the tree's Velkor.conf).
    enum class Action { Job, Setup, Verify, Finish };
    Action action = Action::Job;
    bool deepVerify = false;
};

// "Velkor <version>" and a line end: what -v and --version print.
std::string version_text();

// The usage text, line by line, each line ended by a line end.
const std::string& usage_text();

// An option of the usage text, in its order: a command (no rows) or the option of
// a setting with its rows of the settings table. The manual page's and the
// completion's option lists are made from these at build time.
struct SettingAttribute;
struct DocumentedOption {
    std::string option;
    std::string placeholder;
    std::string help;
    std::vector<const SettingAttribute*> rows;
};
std::vector<DocumentedOption> documented_options();

// Applies the arguments to RunSettings without printing or ending the process.
CommandLineOutcome apply_command_line(int argc, char** argv);
