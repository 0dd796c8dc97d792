// Pictures of every window as the user sees them (the Windows style and the tool-tip
// style sheet of the program). Each grab must have the window's size and show more
// than a blank area; with VELKOR_SCREENSHOT_DIR set the grabs are saved there as
// PNGs, for example under a real X server:
//   VELKOR_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a tests/gui_test_screenshots
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QScopeGuard>
#include <QSplashScreen>
#include <QTest>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "about_window.h"
#include "preview_pane.h"
#include "program_resources.h"
#include "dialog.h"
#include "fingerprint_window.h"
#include "impression_window.h"
#include "mainwindow.h"
#include "run_settings.h"
#include "span_slider.h"
#include "threaded_app.h"
#include "window_run.h"

namespace {

// The number of distinct colours of a picture (a blank or broken window has few).
int colour_count(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

class ScreenshotsTest : public QObject {
    Q_OBJECT

    void check_and_save(QWidget* window, const QString& name, const QSize& size)
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(50);
        const QImage picture = window->grab().toImage();
        QCOMPARE(picture.size() / picture.devicePixelRatio(), size);
        QVERIFY2(colour_count(picture) > 8, qPrintable(name));
        const QString dir = qEnvironmentVariable("VELKOR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(picture.save(QDir(dir).filePath(name + ".png")));
        }
    }

private slots:
    void initTestCase()
    {
        RunSettings.guiMode = true;
        apply_application_look();
        set_defaults();
        // The previews make pictures from the data of the build directory.
        const ResourceLoadStatus status = load_program_resources();
        QVERIFY2(status.failure == ResourceFailure::None, status.detail.c_str());
    }

    // Sets the window's preview going and waits until it has drawn.
    static void wait_for_preview(QWidget* window)
    {
        auto* preview = window->findChild<PreviewPane*>("preview");
        QVERIFY(preview);
        QSignalSpy drawn(preview, &PreviewPane::redrawn);
        preview->request();
        QVERIFY(drawn.wait(10000));
    }

    void splashScreen()
    {
        const QPixmap image(":images/Images/splash_screen.png");
        QCOMPARE(image.size(), QSize(540, 379));
        QSplashScreen splash(image);
        check_and_save(&splash, "splash_screen", QSize(540, 379));
    }

    void mainWindow()
    {
        MainWindow window;
        window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
        check_and_save(&window, "main_window", QSize(479, 270));
    }

    void aboutWindow()
    {
        MainWindow main;
        main.about_Clicked();
        check_and_save(main.aboutWindow, "about_window", QSize(441, 406));
    }

    // With a preview of an optical sensor's impressions.
    void fingerprintWindow()
    {
        Fingerprint_Window window;
        window.findChild<SpanSlider*>("noise_level")->setSpan(2, 6);
        window.findChild<QSpinBox*>("ImprPerFinger")->setValue(3);
        window.findChild<QComboBox*>("sensor")->setCurrentIndex(1);
        window.findChild<QSlider*>("rot_slider")->setValue(15);
        window.findChild<QSlider*>("trans_slider")->setValue(20);
        wait_for_preview(&window);
        check_and_save(&window, "fingerprint_window", QSize(985, 744));
    }

    // Its preview of the masters of a small job of the build's program.
    void impressionWindow()
    {
        QTemporaryDir dir;
        QProcess program;
        program.start(VELKOR_PROGRAM, {"-num", "2", "-itype", "png", "-outdir", dir.filePath("job")});
        QVERIFY(program.waitForFinished(60000));
        Impression_Window window;
        window.findChild<QLineEdit*>("InputDir")->setText(dir.filePath("job/Fingerprints"));
        window.findChild<SpanSlider*>("num_scratches")->setSpan(1, 4);
        window.findChild<QSpinBox*>("ImprPerFinger_2")->setValue(3);
        window.findChild<QComboBox*>("sensor")->setCurrentIndex(2);
        window.findChild<QSlider*>("trans_slider")->setValue(20);
        wait_for_preview(&window);
        check_and_save(&window, "impression_window", QSize(584, 616));
    }

    void progressDialog()
    {
        dialog progress;
        progress.reset();
        progress.setFixedSize(400, 120);
        RunSettings.impressionsOnly = false;
        RunSettings.runStartTime = std::chrono::system_clock::now() - std::chrono::seconds(35);
        progress.progress(7, 20);
        progress.paused();
        check_and_save(&progress, "progress_dialog", QSize(400, 120));
    }

    // The box a fingerprint window shows when its job has run to the end: titled
    // "Velkor", the information icon, the completion text (with the count of files
    // that could not be written, when there are any) on a visible label inside the
    // box, one OK button that is also the default.
    void informationBox_data()
    {
        QTest::addColumn<int>("failedWrites");
        QTest::addColumn<QString>("text");
        // 20 fingerprints of two impressions in ten seconds.
        QTest::newRow("complete") << 0
                                  << "Fingerprint Generation is Complete!\n20 masters, 40 impressions, 20 meta files\n"
                                     "in /tmp/db\ntime 0:00:10 (2.0 masters/s)";
        QTest::newRow("with failed files")
            << 2 << "Fingerprint Generation is Complete!\n20 masters, 40 impressions, 20 meta files\n"
                    "in /tmp/db\ntime 0:00:10 (2.0 masters/s)\n2 files could not be written or read";
    }
    void informationBox()
    {
        QFETCH(int, failedWrites);
        QFETCH(QString, text);
        Fingerprint_Window window;
        window.show();
        RunSettings.impressionsOnly = false;
        RunSettings.OutDir = "/tmp/db";
        RunSettings.ImprPerFinger = 2;
        RunSettings.SaveMetaInfo = true;
        window.progress.completedCount = 20;
        window.progress.jobStart = std::chrono::system_clock::now() - std::chrono::seconds(10);
        // The box counts what the job's coordinator was told is on disk.
        window.app = new threaded_app();
        window.app->failedWrites = failedWrites;
        window.app->written = {20, 40, 20};
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            auto close = qScopeGuard([box] { box->accept(); });
            QVERIFY(QTest::qWaitForWindowExposed(box));
            QCOMPARE(box->windowTitle(), QString("Velkor"));
            QCOMPARE(box->icon(), QMessageBox::Information);
            QCOMPARE(box->text(), text);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
            const QList<QLabel*> shown = box->findChildren<QLabel*>();
            const auto label = std::find_if(shown.begin(), shown.end(), [&](QLabel* l) { return l->text() == text; });
            QVERIFY(label != shown.end());
            QVERIFY((*label)->isVisible());
            QVERIFY(box->rect().contains(QRect((*label)->mapTo(box, QPoint(0, 0)), (*label)->size())));
            const QImage picture = box->grab().toImage();
            QVERIFY(colour_count(picture) > 8);
            const QString dir = qEnvironmentVariable("VELKOR_SCREENSHOT_DIR");
            if (!dir.isEmpty() && failedWrites == 0) {
                QDir().mkpath(dir);
                QVERIFY(picture.save(QDir(dir).filePath("information_box.png")));
            }
            seen = true;
        });
        window.worker_finished(); // returns when the box is closed
        QVERIFY(seen);
        QVERIFY(!window.app);
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "test_screenshots.moc"
