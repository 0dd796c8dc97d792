#pragma once
// The command-line run: settings, options, resources, one job. Returns the exit status.
int run_command_line(int argc, char** argv);
