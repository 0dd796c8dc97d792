// The windows as a module of their own (velkor-windows.so), which the program loads
// only when it starts without arguments: a command-line run then loads none of Qt's
// widget and GUI libraries (nor their X11, OpenGL and font libraries). The module
// carries its own copy of the stages; only this entry is visible from outside.
#include "window_run.h"

extern "C" __attribute__((visibility("default"))) int velkor_run_windows(int argc, char** argv)
{
    return run_windows(argc, argv);
}
