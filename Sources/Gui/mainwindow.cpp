/*
 * Runs the start window, whose buttons open the fingerprint window, the impression window and the
 * about window; each is made on its first click with this window as parent and kept for later
 * clicks. The two generation windows reload their settings file every time they are opened.
 * Closing or destroying the start window first cancels any running job in either generation window
 * and waits for it.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QEvent>

#include "about_window.h"
#include "fingerprint_window.h"
#include "impression_window.h"
#include "ui_mainwindow.h"
#include "window_helpers.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle("Velkor: Synthetic Fingerprint Generator");
    setFixedSize(width(), height() - 25);
    // Null until first use; the slots and stop_running_jobs() test them before use.
    fingerprintWindow = nullptr;
    impressionWindow = nullptr;
    aboutWindow = nullptr;

    ui->fingerprints->setToolTip("Generate New Fingerprints Database.");
    ui->about->setToolTip("About.");
    ui->exit->setToolTip("Exit Velkor.");
    ui->impressions->setToolTip("Generate impressions from existing Fingerprint Database.");

    connect(ui->fingerprints, &QPushButton::clicked, this, &MainWindow::fingerprints_Clicked);
    connect(ui->impressions, &QPushButton::clicked, this, &MainWindow::impressions_Clicked);
    connect(ui->about, &QPushButton::clicked, this, &MainWindow::about_Clicked);
    connect(ui->exit, &QPushButton::clicked, qApp, &QApplication::quit);

    centre_on_screen(this);
}

MainWindow::~MainWindow()
{
    // The generation windows are destroyed with this window: no job may still run.
    stop_running_jobs();
    delete ui;
}

void MainWindow::stop_running_jobs()
{
    if (fingerprintWindow)
        fingerprintWindow->stop_running_job();
    if (impressionWindow)
        impressionWindow->stop_running_job();
}

void MainWindow::fingerprints_Clicked()
{
    if (!fingerprintWindow) {
        // With this window as parent it is deleted along with it, which is why the destructor
        // stops jobs first; window-modal, it blocks input to the start window while open.
        fingerprintWindow = new Fingerprint_Window(this);
        fingerprintWindow->setWindowModality(Qt::WindowModal);
    }
    // Read on every opening, so the widgets show the file's values rather than those left from the
    // last visit.
    fingerprintWindow->read_settings("Velkor.conf");
    fingerprintWindow->show();
}

void MainWindow::impressions_Clicked()
{
    if (!impressionWindow) {
        impressionWindow = new Impression_Window(this);
        impressionWindow->setWindowModality(Qt::WindowModal);
    }
    impressionWindow->read_settings(".Velkor.conf");
    impressionWindow->setFocus(Qt::OtherFocusReason);
    impressionWindow->show();
}

void MainWindow::about_Clicked()
{
    if (!aboutWindow) {
        aboutWindow = new about_Window(this);
        aboutWindow->setFixedSize(aboutWindow->width(), aboutWindow->height());
        aboutWindow->setWindowModality(Qt::WindowModal);
        aboutWindow->setWindowTitle("About Velkor");
    }
    aboutWindow->show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    stop_running_jobs();
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    // The base handler runs first; then the generated form re-reads its translated texts.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
