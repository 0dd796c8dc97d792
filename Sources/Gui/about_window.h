#pragma once
// The about window: banner, a short description and the credits.

#include <QMainWindow>

namespace Ui {
class infoWindow;
}

class about_Window : public QMainWindow {
    Q_OBJECT
public:
    explicit about_Window(QWidget* parent = nullptr);
    ~about_Window() override;

    Ui::infoWindow* ui;
};
