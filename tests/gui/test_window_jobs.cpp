// Real small jobs started from the generation windows: progress to the total, the
// files on disk, the completion box, Generate enabled again; pause holds the workers
// between items, resume releases them, cancel stops them without a completion box;
// jobs that cannot start return the window to Idle; quitting waits for a running job.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>

#include "../file_tree.h"
#include "program_resources.h"
#include "fingerprint_window.h"
#include "impression_window.h"
#include "mainwindow.h"
#include "run_settings.h"
#include "span_slider.h"
#include "threaded_app.h"
#include "window_run.h"

namespace {

int count_files(const QString& directory, const QString& pattern = "*")
{
    int n = 0;
    QDirIterator it(directory, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Accepts every message box as soon as it shows and remembers its first line (and
// its warning icon), and its whole text.
class BoxCloser : public QObject {
public:
    QStringList texts;
    QStringList wholeTexts;
    BoxCloser()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // An error box carries the warning icon.
            texts << box->windowTitle() + (box->icon() == QMessageBox::Warning ? "(warning)" : "") + "|" +
                         box->text().section('\n', 0, 0);
            wholeTexts << box->text();
            box->accept();
        });
        timer.start(20);
    }

private:
    QTimer timer;
};

} // namespace

class WindowJobsTest : public QObject {
    Q_OBJECT
    QTemporaryDir out;

    void setup_fingerprint_window(Fingerprint_Window& w, const QString& outDir, int count, int threads, int impressions)
    {
        w.findChild<QSpinBox*>("NumOfFinger")->setValue(count);
        w.findChild<QSpinBox*>("threads")->setValue(threads);
        w.findChild<QSpinBox*>("ImprPerFinger")->setValue(impressions);
        w.findChild<QComboBox*>("ImageType")->setCurrentIndex(3); // png
        w.findChild<QCheckBox*>("metaSave")->setChecked(true);
        w.findChild<QLineEdit*>("OutputDir")->setText(outDir);
        w.findChild<SpanSlider*>("noise_level")->setSpan(1, 2);
        w.findChild<SpanSlider*>("num_scratches")->setSpan(0, 2);
    }

private slots:
    void initTestCase()
    {
        // The installed data lies in the build directory, the working directory of
        // the tests.
        QVERIFY(out.isValid());
        RunSettings.guiMode = true;
        set_defaults();
        const ResourceLoadStatus status = load_program_resources();
        QVERIFY2(status.failure == ResourceFailure::None, status.detail.c_str());
    }

    void fingerprintJobRunsToTheEnd()
    {
        BoxCloser boxes;
        Fingerprint_Window window;
        window.show();
        const QString dir = out.filePath("fp");
        setup_fingerprint_window(window, dir, 3, 2, 1);
        auto* generate = window.findChild<QPushButton*>("Generate");
        QTest::mouseClick(generate, Qt::LeftButton);
        QVERIFY(window.app);
        QVERIFY(!generate->isEnabled());
        QVERIFY(window.progress.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(generate->isEnabled(), 120000);
        QTRY_COMPARE(boxes.texts, QStringList{"Velkor|Fingerprint Generation is Complete!"});
        // The box says what was made, where and in what time, as the command line does.
        QVERIFY2(QRegularExpression("^Fingerprint Generation is Complete!\n3 masters, 3 impressions, 3 meta files\nin " +
                                    QRegularExpression::escape(QDir(dir).absolutePath()) +
                                    "\ntime 0:00:[0-9][0-9] \\([0-9.]+ masters/s\\)$")
                     .match(boxes.wholeTexts.value(0))
                     .hasMatch(),
                 qPrintable(boxes.wholeTexts.value(0)));
        QVERIFY(!window.app);
        QVERIFY(!window.progress.isVisible());
        QCOMPARE(window.progress.completedCount, 3);
        QCOMPARE(window.progress.progressLabel->text(), QString("Generating Fingerprints (3 / 3)\nRemaining Time: 0:00:00"));
        QCOMPARE(window.progress.progressBar->value(), 100);
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(QFile::exists(dir + QString("/Fingerprints/fp_1/%1.png").arg(n)));
            QVERIFY(QFile::exists(dir + QString("/Impression_1/fp_1/%1.png").arg(n)));
        }
        QCOMPARE(count_files(dir + "/Meta Info"), 3);
        // The job's configuration file holds the window's section with the seed the
        // job used: the same settings with that seed, given as a custom seed, make
        // the same files byte for byte.
        const QByteArray saved = file_bytes(dir + "/Velkor.conf");
        QVERIFY2(saved.contains("<customSeed value=\"0\" seedValue=\""), saved.constData());
        Fingerprint_Window again;
        again.read_settings(dir + "/Velkor.conf");
        QCOMPARE(again.findChild<QSpinBox*>("NumOfFinger")->value(), 3);
        const int seed = again.findChild<QSpinBox*>("seedVal")->value();
        QVERIFY(seed > 1); // a clock seed
        QVERIFY(saved.contains(QString("seedValue=\"%1\"").arg(seed).toUtf8()));
        QCOMPARE(window.findChild<QSpinBox*>("seedVal")->value(), seed); // and the window shows it
        again.findChild<QCheckBox*>("customCheck")->setChecked(true);
        const QString rerun = out.filePath("fp_again");
        again.findChild<QLineEdit*>("OutputDir")->setText(rerun);
        again.show();
        boxes.texts.clear();
        QTest::mouseClick(again.findChild<QPushButton*>("Generate"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(again.findChild<QPushButton*>("Generate")->isEnabled(), 120000);
        QTRY_COMPARE(boxes.texts, QStringList{"Velkor|Fingerprint Generation is Complete!"});
        QStringList files = tree(dir);
        files.removeAll("Velkor.conf");
        QStringList rerunFiles = tree(rerun);
        rerunFiles.removeAll("Velkor.conf");
        QCOMPARE(rerunFiles, files);
        int compared = 0;
        for (const QString& f : files)
            if (!f.endsWith("/")) {
                QVERIFY2(file_bytes(dir + "/" + f) == file_bytes(rerun + "/" + f), qPrintable(f));
                ++compared;
            }
        QCOMPARE(compared, 9); // three masters, impressions and meta files
    }

    void impressionJobRunsToTheEnd()
    {
        QVERIFY(QFile::exists(out.filePath("fp/Fingerprints/fp_1/3.png")));
        BoxCloser boxes;
        Impression_Window window;
        window.show();
        const QString dir = out.filePath("impr");
        window.findChild<QLineEdit*>("InputDir")->setText(out.filePath("fp/Fingerprints"));
        window.findChild<QLineEdit*>("OutputDir_2")->setText(dir);
        window.findChild<QSpinBox*>("ImprPerFinger_2")->setValue(2);
        window.findChild<QSpinBox*>("threads_2")->setValue(2);
        auto* generate = window.findChild<QPushButton*>("Generate");
        QTest::mouseClick(generate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(generate->isEnabled(), 120000);
        QTRY_COMPARE(boxes.texts, QStringList{"Velkor|Impressions Generation is Complete!"});
        QVERIFY2(boxes.wholeTexts.value(0).startsWith("Impressions Generation is Complete!\n6 impressions of 3 images\nin "),
                 qPrintable(boxes.wholeTexts.value(0)));
        QCOMPARE(window.progress.completedCount, 3);
        QCOMPARE(window.progress.progressLabel->text(), QString("Generating Impressions (3 / 3)\nRemaining Time 0:00:00"));
        QCOMPARE(window.progress.progressBar->value(), 100);
        for (int k = 1; k <= 2; ++k)
            for (int n = 1; n <= 3; ++n)
                QVERIFY(QFile::exists(dir + QString("/Impression_%1/fp_1/%2.png").arg(k).arg(n)));
        Impression_Window reader;
        reader.read_settings(dir + "/Velkor.conf");
        QCOMPARE(reader.findChild<QSpinBox*>("ImprPerFinger_2")->value(), 2);
        QCOMPARE(reader.findChild<QLineEdit*>("InputDir")->text(), out.filePath("fp/Fingerprints"));

        // A fingerprint job after it is a normal master job again.
        boxes.texts.clear();
        Fingerprint_Window fingerprint;
        setup_fingerprint_window(fingerprint, out.filePath("fp2"), 1, 1, 0);
        fingerprint.Finger_Generate_Clicked();
        QVERIFY(!RunSettings.impressionsOnly);
        QTRY_VERIFY_WITH_TIMEOUT(fingerprint.findChild<QPushButton*>("Generate")->isEnabled(), 120000);
        QTRY_COMPARE(boxes.texts, QStringList{"Velkor|Fingerprint Generation is Complete!"});
        QVERIFY(QFile::exists(out.filePath("fp2/Fingerprints/fp_1/1.png")));
    }

    void pauseResumeCancel()
    {
        BoxCloser boxes;
        Fingerprint_Window window;
        window.show();
        const QString dir = out.filePath("paused");
        const int total = 1000;
        setup_fingerprint_window(window, dir, total, 2, 0);
        auto* generate = window.findChild<QPushButton*>("Generate");
        QTest::mouseClick(generate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.progress.completedCount >= 1, 60000);

        QSignalSpy waiting(&window.progress.control, &pause_control::worker_waiting);
        QTest::mouseClick(window.progress.pauseButton, Qt::LeftButton);
        QCOMPARE(window.progress.pauseButton->text(), QString("Resume"));
        // Each worker finishes the item it is on, then says it waits before
        // reporting it: neither the count nor the files on disk move any more.
        QTRY_VERIFY_WITH_TIMEOUT(waiting.count() == 2, 60000);
        QCoreApplication::processEvents(); // reports sent before the waits
        const int held = window.progress.completedCount;
        const int files = count_files(dir + "/Fingerprints");
        QTest::qWait(500);
        QCOMPARE(window.progress.completedCount, held);
        QCOMPARE(count_files(dir + "/Fingerprints"), files);
        QVERIFY(files >= held && files <= held + 2); // at most one unreported item per worker
        QVERIFY(held < total);

        QTest::mouseClick(window.progress.pauseButton, Qt::LeftButton); // resume
        QCOMPARE(window.progress.pauseButton->text(), QString("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(window.progress.completedCount > held, 60000);

        QTest::mouseClick(window.progress.cancelButton, Qt::LeftButton);
        QVERIFY(!window.progress.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(generate->isEnabled(), 60000);
        QVERIFY(!window.app);
        QTest::qWait(200);
        QVERIFY(boxes.texts.isEmpty()); // no completion box after a cancel
        const int made = count_files(dir + "/Fingerprints");
        QVERIFY(made < total);
        QCOMPARE(window.progress.completedCount, made);

        // The next run starts with clear flags and the button reading "Pause".
        setup_fingerprint_window(window, out.filePath("again"), 1, 1, 0);
        QTest::mouseClick(generate, Qt::LeftButton);
        QVERIFY(!window.progress.wasCanceled());
        QCOMPARE(window.progress.pauseButton->text(), QString("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(generate->isEnabled(), 60000);
        QTRY_COMPARE(boxes.texts, QStringList{"Velkor|Fingerprint Generation is Complete!"});
    }

    void cancelWhilePaused()
    {
        BoxCloser boxes;
        Impression_Window window;
        window.show();
        window.findChild<QLineEdit*>("InputDir")->setText(out.filePath("fp/Fingerprints"));
        window.findChild<QLineEdit*>("OutputDir_2")->setText(out.filePath("impr_paused"));
        window.findChild<QSpinBox*>("threads_2")->setValue(1);
        window.Impression_Generate_Clicked();
        QSignalSpy waiting(&window.progress.control, &pause_control::worker_waiting);
        window.progress.paused();
        QVERIFY(window.progress.wasPaused());
        QTRY_VERIFY_WITH_TIMEOUT(waiting.count() == 1, 60000); // the worker waits after its first item
        window.progress.canceled();
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QPushButton*>("Generate")->isEnabled(), 60000);
        QTest::qWait(200);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(window.progress.completedCount < 3);
    }

    void jobsThatCannotStartReturnToIdle_data()
    {
        QTest::addColumn<bool>("impressions");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        const QString missing = out.filePath("no/such/dir");
        // Missing parents are made; a file on the way (blocked/Fingerprints) stops it.
        const QString unmakable = out.filePath("blocked/Fingerprints/dir");
        const QString notADirectory = ": Not a directory";
        QTest::newRow("fingerprint output") << false << QString() << unmakable
                                            << "Velkor(warning)|Cannot create directory: " + unmakable + notADirectory;
        // start() itself gives up: a file stands where its "Fingerprints" directory goes.
        const QString blocked = out.filePath("blocked");
        QTest::newRow("fingerprint tree") << false << QString() << blocked
                                          << "Velkor(warning)|Cannot create directory: " + blocked + "/Fingerprints" +
                                                 notADirectory;
        QTest::newRow("impression output") << true << out.filePath("fp/Fingerprints") << unmakable
                                           << "Velkor(warning)|Cannot create directory: " + unmakable + notADirectory;
        QTest::newRow("missing input") << true << missing << out.filePath("x") << "Velkor|Path does not exist: " + missing;
        QTest::newRow("no images") << true << out.filePath("empty_in") << out.filePath("y") << "Velkor|No Image Files!";
    }
    void jobsThatCannotStartReturnToIdle()
    {
        QFETCH(bool, impressions);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, message);
        QDir().mkpath(out.filePath("empty_in"));
        QDir().mkpath(out.filePath("blocked"));
        QFile blocker(out.filePath("blocked/Fingerprints"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        BoxCloser boxes;
        std::unique_ptr<QMainWindow> window;
        QPushButton* generate;
        dialog* progress;
        if (impressions) {
            auto* w = new Impression_Window;
            w->findChild<QLineEdit*>("InputDir")->setText(input);
            w->findChild<QLineEdit*>("OutputDir_2")->setText(output);
            window.reset(w);
            progress = &w->progress;
            w->show();
            QTest::mouseClick(w->findChild<QPushButton*>("Generate"), Qt::LeftButton);
            QTRY_VERIFY(!w->app);
        } else {
            auto* w = new Fingerprint_Window;
            w->findChild<QLineEdit*>("OutputDir")->setText(output);
            window.reset(w);
            progress = &w->progress;
            w->show();
            QTest::mouseClick(w->findChild<QPushButton*>("Generate"), Qt::LeftButton);
            QVERIFY(!w->app);
        }
        generate = window->findChild<QPushButton*>("Generate");
        QTRY_VERIFY(generate->isEnabled());
        QVERIFY(!progress->isVisible());
        QTest::qWait(100);
        QCOMPARE(boxes.texts, QStringList{message});
    }

    // Tar shards from the window: the job's file records them, so the command
    // line's -verify and the window's Verify find the job whole; a missing shard
    // is named in a box with the warning icon.
    void packedJobAndVerify()
    {
        BoxCloser boxes;
        Fingerprint_Window window;
        window.show();
        const QString dir = out.filePath("packed");
        setup_fingerprint_window(window, dir, 3, 1, 1);
        window.findChild<QCheckBox*>("packShards")->setChecked(true);
        QTest::mouseClick(window.findChild<QPushButton*>("Generate"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QPushButton*>("Generate")->isEnabled(), 120000);
        QTRY_COMPARE(boxes.texts, QStringList{"Velkor|Fingerprint Generation is Complete!"});
        QVERIFY(QFile::exists(dir + "/Shards/fp_000001.tar"));
        QVERIFY(!QFile::exists(dir + "/Fingerprints/fp_1/1.png"));
        QVERIFY(file_bytes(dir + "/Velkor.conf").contains("<Pack value=\"tar\"/>"));

        boxes.texts.clear();
        window.verify_job(dir);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith("Velkor|Complete: 3 fingerprints"), qPrintable(boxes.texts[0]));
        QVERIFY(QFile::remove(dir + "/Shards/fp_000001.tar"));
        boxes.texts.clear();
        window.verify_job(dir);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.wholeTexts.last().contains("Incomplete") && boxes.texts[0].startsWith("Velkor(warning)|"),
                 qPrintable(boxes.wholeTexts.last()));
    }

    // Resume from the window: an index-seeded job with files missing is made whole
    // again from its Velkor.conf, byte for byte as it was, and the window shows the
    // job's settings; a worker-seeded job cannot be resumed and says so.
    void resumeMakesWhatIsMissing()
    {
        BoxCloser boxes;
        const QString dir = out.filePath("resumed");
        QProcess program;
        program.start(VELKOR_PROGRAM, {"-num", "4", "-ni", "1", "-seedmode", "index", "-seed", "9", "-itype", "png",
                                       "-outdir", dir});
        QVERIFY(program.waitForFinished(60000) && program.exitCode() == 0);
        const QByteArray master = file_bytes(dir + "/Fingerprints/fp_1/3.png");
        const QByteArray impression = file_bytes(dir + "/Impression_1/fp_1/4.png");
        QVERIFY(QFile::remove(dir + "/Fingerprints/fp_1/3.png"));
        QVERIFY(QFile::remove(dir + "/Impression_1/fp_1/4.png"));
        Fingerprint_Window window;
        window.show();
        QVERIFY(window.resume_job(dir));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QPushButton*>("Generate")->isEnabled(), 120000);
        QTRY_COMPARE(boxes.texts, QStringList{"Velkor|Fingerprint Generation is Complete!"});
        // Two fingerprints were made again, the others kept.
        QVERIFY2(boxes.wholeTexts[0].contains("\n2 masters, 2 impressions\n"), qPrintable(boxes.wholeTexts[0]));
        QCOMPARE(file_bytes(dir + "/Fingerprints/fp_1/3.png"), master);
        QCOMPARE(file_bytes(dir + "/Impression_1/fp_1/4.png"), impression);
        QCOMPARE(window.findChild<QSpinBox*>("NumOfFinger")->value(), 4);
        QVERIFY(window.findChild<QCheckBox*>("seedMode")->isChecked());
        QCOMPARE(window.findChild<QLineEdit*>("OutputDir")->text(), dir);

        boxes.texts.clear();
        QVERIFY(!window.resume_job(out.filePath("fp")));
        QTRY_COMPARE(boxes.texts,
                     QStringList{"Velkor(warning)|Cannot resume: the job in " + out.filePath("fp") +
                                 " was not made with index seeds"});
        RunSettings.resumeJob = RunSettings.keepFinished = false;
    }

    void quittingWaitsForTheRunningJob()
    {
        BoxCloser boxes;
        auto* main = new MainWindow;
        main->show();
        main->fingerprints_Clicked();
        Fingerprint_Window* window = main->fingerprintWindow;
        const QString dir = out.filePath("quit");
        setup_fingerprint_window(*window, dir, 1000, 2, 1);
        window->Finger_Generate_Clicked();
        QTRY_VERIFY_WITH_TIMEOUT(window->progress.completedCount >= 1, 60000);
        // The progress dialog takes input although the main window is application
        // modal (clicks through the window system, where modality applies).
        QPushButton* pause = window->progress.pauseButton;
        const QPoint where = pause->mapTo(&window->progress, pause->rect().center());
        QVERIFY(QTest::qWaitForWindowExposed(&window->progress));
        QTest::mouseClick(window->progress.windowHandle(), Qt::LeftButton, {}, where);
        QTRY_VERIFY(window->progress.wasPaused());
        QTest::mouseClick(window->progress.windowHandle(), Qt::LeftButton, {}, where);
        QTRY_VERIFY(!window->progress.wasPaused());
        main->close(); // cancels the job and waits until its workers are released
        QVERIFY(!window->app);
        QVERIFY(!window->progress.isVisible());
        const int made = count_files(dir + "/Fingerprints");
        QTest::qWait(500);
        QCOMPARE(count_files(dir + "/Fingerprints"), made);
        QVERIFY(made >= 1 && made < 1000);
        // Every master that was reported has its impression: no half-written item.
        QCOMPARE(count_files(dir + "/Impression_1"), made);
        QVERIFY(boxes.texts.isEmpty());

        // Destroying the windows while a job runs waits for it as well.
        window->Finger_Generate_Clicked();
        QTRY_VERIFY_WITH_TIMEOUT(window->progress.completedCount >= 1, 60000);
        delete main;
        QVERIFY(boxes.texts.isEmpty());
    }
};

QTEST_MAIN(WindowJobsTest)
#include "test_window_jobs.moc"
