#include "about_window.h"

#include "ui_infowindow.h"
#include "window_helpers.h"

about_Window::about_Window(QWidget* parent) : QMainWindow(parent), ui(new Ui::infoWindow)
{
    ui->setupUi(this);
    centre_on_screen(this);
}

about_Window::~about_Window() { delete ui; }
