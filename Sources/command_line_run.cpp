#include "command_line_run.h"

#include <QCoreApplication>
#include <cstdio>

#include "filter_bank.h"
#include "run_settings.h"

int run_command_line(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RunSettings.guiMode = false;
    RunSettings.runStartTime = QDateTime::currentDateTime();
    set_defaults();
    load_filter_bank();
    std::printf("Fingerprint generation is not available yet.\n");
    return 1;
}
