// Program entry: without arguments the window-based interface, with any argument
// one command-line job.
#include <QtGlobal>
#include <cstdlib>
#include <fcntl.h>
#include <opencv2/core/utils/logger.hpp>
#include <unistd.h>

#include "command_line_run.h"
#include "window_run.h"

namespace {

void drop_qt_message(QtMsgType, const QMessageLogContext&, const QString&) {}

// Everything the program has to say goes to standard output in its own words;
// what the libraries would say (the image decoders about a damaged file, Qt about
// its own matters) is not for the user. The image library's log is off and Qt's
// messages are dropped; the decoders write to standard error directly, so it is
// sent to /dev/null. VELKOR_KEEP_STDERR=1 keeps it, for debugging and for the
// sanitizers' reports.
void silence_library_messages()
{
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    const char* keep = std::getenv("VELKOR_KEEP_STDERR");
    if (keep && *keep && *keep != '0')
        return;
    qInstallMessageHandler(drop_qt_message);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != STDERR_FILENO) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

} // namespace

int main(int argc, char** argv)
{
    silence_library_messages();
    if (argc > 1)
        return run_command_line(argc, argv);
    return run_windows(argc, argv);
}
