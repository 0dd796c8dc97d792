#pragma once
// The window-based run: splash screen, main window, event loop. Returns the exit status.

class QWidget;

int run_windows(int argc, char** argv);

// Finds the data (data_location.h) and loads the filter bank and the noise blobs.
// When the data is found nowhere, a box with the warning icon names the places
// tried. On a failed load shows an information box titled "Velkor" (parent
// `parent`) with "Not able to load Filter Bank." or "Not able to load Noise
// Blobs.". False once the box is closed (the program then ends with status 1).
bool load_filter_bank(QWidget* parent);

// The look of the window-based run: the "Windows" style and the tool-tip style sheet.
void apply_application_look();

// The tool-tip style sheet of the application.
extern const char* const toolTipStyleSheet;
