#include "about_window.h"

#include "ui_infowindow.h"
#include "velkor_version.h"
#include "window_helpers.h"

about_Window::about_Window(QWidget* parent) : QMainWindow(parent), ui(new Ui::infoWindow)
{
    ui->setupUi(this);
    // The version, from the build's project version, stands before the copyright.
    ui->label_9->setText(QString("Velkor ") + VELKOR_VERSION + " \u00b7 " + ui->label_9->text());
    centre_on_screen(this);
}

about_Window::~about_Window() { delete ui; }
