// Program entry: without arguments the window-based interface, with any argument
// one command-line job.
#include <opencv2/core/utils/logger.hpp>

#include "command_line_run.h"
#include "window_run.h"

int main(int argc, char** argv)
{
    // Everything the program has to say goes to standard output in its own words;
    // the image library's own diagnostics (e.g. for an unreadable file) stay quiet.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    if (argc > 1)
        return run_command_line(argc, argv);
    return run_windows(argc, argv);
}
