#pragma once
// The start window: opens the fingerprint and impression generation windows and the
// about window (each created on first use and kept), and quits.

#include <QMainWindow>

namespace Ui {
class MainWindow;
}

class Fingerprint_Window;
class Impression_Window;
class about_Window;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Cancels a job that is still running in either generation window and waits
    // until its workers have finished their current item and been released.
    void stop_running_jobs();

    Ui::MainWindow* ui;
    Fingerprint_Window* fingerprintWindow;
    Impression_Window* impressionWindow;
    about_Window* aboutWindow;

public slots:
    void fingerprints_Clicked();
    void impressions_Clicked();
    void about_Clicked();

protected:
    void changeEvent(QEvent* event) override;
    // Closing the main window ends the program: a running job is cancelled first
    // and its workers finish their current item (the progress dialog, a window of
    // its own, would otherwise keep the program running unseen).
    void closeEvent(QCloseEvent* event) override;
};
