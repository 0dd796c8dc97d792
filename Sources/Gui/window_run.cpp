#include "window_run.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>
#include <QStyleFactory>
#include <cstdio>

#include "data_location.h"
#include "program_resources.h"
#include "mainwindow.h"
#include "run_settings.h"
#include "window_helpers.h"

const char* const toolTipStyleSheet =
    "QToolTip {            border: 1px solid darkgray;            padding: 2px;            border-radius: 5px;"
    "            opacity: 200;            background-color: gray;            color: white;         }";

void apply_application_look()
{
    QApplication::setStyle(QStyleFactory::create("Windows"));
    qApp->setStyleSheet(toolTipStyleSheet);
    // The forms' sans-serif family is a wide one that many systems lack; Qt's
    // fallback there (DejaVu Sans) is wider still and clips the fixed-width labels.
    // Where the family is missing, a condensed sans-serif stands in for it.
    const QString formFamily = "MS Reference Sans Serif";
    if (!QFontDatabase::hasFamily(formFamily))
        QFont::insertSubstitutions(formFamily, {"DejaVu Sans Condensed", "Liberation Sans Narrow", "Arial Narrow"});
}

bool load_filter_bank(QWidget* parent)
{
    // The windows look for the data in the same places as the command line
    // (without -data, which only the command line has).
    const DataSearch data = locate_data("");
    if (!data.found) {
        const std::string text = data_not_found_text(data);
        std::printf("%s", text.c_str());
        std::fflush(stdout);
        show_error(parent, QString::fromLocal8Bit(text.c_str()).trimmed());
        return false;
    }
    const ResourceLoadStatus status = load_program_resources();
    if (status.failure == ResourceFailure::None)
        return true;
    // The file that failed goes to the console for whoever installed the data.
    std::printf("%s\n", status.detail.c_str());
    std::fflush(stdout);
    show_information(parent, status.failure == ResourceFailure::FilterBank ? "Not able to load Filter Bank."
                                                                           : "Not able to load Noise Blobs.");
    return false;
}

int run_windows(int argc, char** argv)
{
    // There is no console window to hide on this platform.
    RunSettings.guiMode = true;
    QApplication application(argc, argv);
    apply_application_look();
    // The icon of every window, the same picture as the desktop entry's.
    QApplication::setWindowIcon(QIcon(":/images/Images/velkor_icon.png"));

    const QPixmap splashImage(":images/Images/splash_screen.png");
    auto* splash = new QSplashScreen(splashImage);
    splash->show();

    auto* mainWindow = new MainWindow(nullptr);
    mainWindow->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
    set_defaults();
    if (!load_filter_bank(mainWindow)) {
        delete mainWindow;
        delete splash;
        return 1;
    }
    mainWindow->show();
    splash->finish(mainWindow);

    const int result = application.exec();
    // Exit, or closing the main window, while a job runs: the job is cancelled and
    // its workers finish their current item before the windows go away.
    mainWindow->stop_running_jobs();
    delete mainWindow;
    delete splash;
    return result;
}
