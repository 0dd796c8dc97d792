// Program entry: without arguments the window-based interface, with any argument
// one command-line job.
#include "command_line_run.h"
#include "window_run.h"

int main(int argc, char** argv)
{
    if (argc > 1)
        return run_command_line(argc, argv);
    return run_windows(argc, argv);
}
