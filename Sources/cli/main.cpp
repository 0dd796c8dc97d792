// Program entry: without arguments the window-based interface, with any argument
// one command-line job. The windows live in a module of their own
// (Sources/Gui/module), loaded only on that path, so a command-line run starts
// without Qt's widget and GUI libraries.
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <opencv2/core/utils/logger.hpp>
#include <string>
#include <unistd.h>

#include "fast_forms.h"
#include "command_line_run.h"
#include "data_location.h"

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
    if (environment_switch("VELKOR_KEEP_STDERR"))
        return;
    qInstallMessageHandler(drop_qt_message);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != STDERR_FILENO) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

// The windows' module: beside the program (the build directory), else where the
// installation puts it, <libdir>/velkor, found from the program's own bin directory.
int run_windows_module(int argc, char** argv)
{
    const std::string here = executable_directory();
    const std::string places[] = {here, here + "/" VELKOR_WINDOWS_FROM_BIN};
    std::string problem = "velkor-windows.so is neither in " + places[0] + " nor in " + places[1];
    for (const std::string& place : places) {
        const std::string path = place + "/velkor-windows.so";
        if (here.empty() || ::access(path.c_str(), F_OK) != 0)
            continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto entry = module ? reinterpret_cast<int (*)(int, char**)>(::dlsym(module, "velkor_run_windows")) : nullptr;
        if (entry)
            return entry(argc, argv);
        const char* reason = ::dlerror();
        problem = reason ? reason : path;
        break;
    }
    std::printf("Error: cannot load the windows: %s\n", problem.c_str());
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    silence_library_messages();
    if (argc > 1)
        return run_command_line(argc, argv);
    return run_windows_module(argc, argv);
}
