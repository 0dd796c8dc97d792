#pragma once
// The window-based run: splash screen, main window, event loop. Returns the exit status.
int run_windows(int argc, char** argv);
