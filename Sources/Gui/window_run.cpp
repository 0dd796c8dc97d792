#include "window_run.h"

#include <QApplication>
#include <cstdio>

#include "run_settings.h"

int run_windows(int argc, char** argv)
{
    RunSettings.guiMode = true;
    QApplication app(argc, argv);
    std::printf("The window-based interface is not available yet.\n");
    return 1;
}
