// The progress dialog: label texts and bar values, pause/resume/cancel with a worker
// thread blocked on the pause condition, close as cancel, reset for the next run.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

#include "dialog.h"
#include "run_settings.h"

// Tests of the progress dialog: the label text on its own, the bar after each report, and pause,
// resume and cancel as seen by a worker thread that blocks in the dialog's pause control.
// RunSettings is global, so tests that change it set it back before they end.
class ProgressDialogTest : public QObject {
    Q_OBJECT

    // Waits like a worker after an item: while paused, until resumed or cancelled.
    static void worker_pause_step(dialog& progress, std::atomic<int>& stage)
    {
        // Stage 1 means the worker has reached the wait, and 2 means the wait returned. It is
        // atomic because the test thread polls it while this thread writes it.
        stage = 1;
        progress.control.wait_while_paused();
        stage = 2;
    }

private slots:
    void labelText_data()
    {
        QTest::addColumn<bool>("impressionsOnly");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("label");
        // The remaining time is elapsed / done * (total - done). Here 10 s for one item means 10 s
        // per item, and 4 items remain, giving 40 s.
        QTest::newRow("first of five after 10 s")
            << false << 1 << 5 << qint64(10) << "Generating Fingerprints (1 / 5)\nRemaining Time: 0:00:40";
        QTest::newRow("last item") << false << 5 << 5 << qint64(77) << "Generating Fingerprints (5 / 5)\nRemaining Time: 0:00:00";
        // With 90061 s for one item and one item left, the estimate is 90061 s, which is 1 day, 1
        // h, 1 min and 1 s. A day count is shown in front of h:mm:ss.
        QTest::newRow("one day one hour one minute one second")
            << false << 1 << 2 << qint64(90061) << "Generating Fingerprints (1 / 2)\nRemaining Time: 1 day 1:01:01";
        QTest::newRow("two days") << false << 1 << 2 << qint64(2 * 86400 + 3 * 3600 + 15)
                                  << "Generating Fingerprints (1 / 2)\nRemaining Time: 2 days 3:00:15";
        QTest::newRow("minutes and seconds") << false << 3 << 10 << qint64(105)
                                             << "Generating Fingerprints (3 / 10)\nRemaining Time: 0:04:05";
        // In impressions-only runs the label has no colon after "Remaining Time".
        QTest::newRow("impressions: no colon") << true << 1 << 5 << qint64(10)
                                               << "Generating Impressions (1 / 5)\nRemaining Time 0:00:40";
        // 10 s / 3 items * 1 item left is 3.33 s, and it is shown as 3 s.
        QTest::newRow("truncated estimate") << false << 3 << 4 << qint64(10)
                                            << "Generating Fingerprints (3 / 4)\nRemaining Time: 0:00:03";
        // When the count is past the total, the count is shown as given but the remaining time
        // stays at zero.
        QTest::newRow("more reports than total") << true << 7 << 5 << qint64(10)
                                                 << "Generating Impressions (7 / 5)\nRemaining Time 0:00:00";
    }
    void labelText()
    {
        QFETCH(bool, impressionsOnly);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, elapsed);
        QFETCH(QString, label);
        QCOMPARE(progress_dialog_label(impressionsOnly, done, total, elapsed), label);
    }

    void construction()
    {
        dialog progress;
        QCOMPARE(progress.progressBar->minimum(), 0);
        QCOMPARE(progress.progressBar->maximum(), 100);
        QCOMPARE(progress.progressBar->value(), 0);
        QCOMPARE(progress.progressBar->width(), 350);
        QCOMPARE(progress.minimumWidth(), 400);
        QCOMPARE(progress.maximumWidth(), 400);
        QCOMPARE(progress.pauseButton->text(), QString("Pause"));
        QCOMPARE(progress.cancelButton->text(), QString("Cancel"));
        QVERIFY(progress.progressLabel->text().isEmpty());
        QVERIFY(!progress.wasPaused());
        QVERIFY(!progress.wasCanceled());
    }

    void setValuesCountsAndUpdatesBar_data()
    {
        QTest::addColumn<bool>("impressionsOnly");
        QTest::addColumn<int>("completedBefore");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("bar");
        // The bar shows the whole percent done: 1/5 gives 20 and 1/3 gives 33. A count past the
        // total caps the bar at 100.
        QTest::newRow("first of five") << false << 0 << 5 << "Generating Fingerprints (1 / 5)\nRemaining Time: 0:00:40" << 20;
        QTest::newRow("last of five") << false << 4 << 5 << "Generating Fingerprints (5 / 5)\nRemaining Time: 0:00:00" << 100;
        QTest::newRow("one of three") << true << 0 << 3 << "Generating Impressions (1 / 3)\nRemaining Time 0:00:20" << 33;
        QTest::newRow("beyond the total") << true << 5 << 5 << "Generating Impressions (6 / 5)\nRemaining Time 0:00:00" << 100;
    }
    void setValuesCountsAndUpdatesBar()
    {
        QFETCH(bool, impressionsOnly);
        QFETCH(int, completedBefore);
        QFETCH(int, total);
        QFETCH(QString, label);
        QFETCH(int, bar);
        dialog progress;
        RunSettings.impressionsOnly = impressionsOnly;
        // progress() takes the elapsed time from this start, so 10 s here makes one item cost 10 s
        // in the expected labels.
        RunSettings.runStartTime = std::chrono::system_clock::now() - std::chrono::seconds(10);
        progress.progress(completedBefore + 1, total);
        QCOMPARE(progress.completedCount, completedBefore + 1);
        QCOMPARE(progress.progressLabel->text(), label);
        QCOMPARE(progress.progressBar->value(), bar);
        // This is set back so later tests that read the global settings see fingerprint mode.
        RunSettings.impressionsOnly = false;
    }

    void pauseAndResumeToggle()
    {
        dialog progress;
        QSignalSpy pausedSpy(&progress, &dialog::pausedS);
        QSignalSpy resumedSpy(&progress, &dialog::resumedS);
        // The same button both pauses and resumes. Its text and the signal it emits follow the
        // state.
        QTest::mouseClick(progress.pauseButton, Qt::LeftButton);
        QVERIFY(progress.wasPaused());
        QCOMPARE(progress.pauseButton->text(), QString("Resume"));
        QCOMPARE(pausedSpy.count(), 1);
        QTest::mouseClick(progress.pauseButton, Qt::LeftButton);
        QVERIFY(!progress.wasPaused());
        QCOMPARE(progress.pauseButton->text(), QString("Pause"));
        QCOMPARE(resumedSpy.count(), 1);
    }

    void resumeAndCancelWakeABlockedWorker_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("resume") << false;
        QTest::newRow("cancel while paused") << true;
    }
    void resumeAndCancelWakeABlockedWorker()
    {
        QFETCH(bool, cancel);
        dialog progress;
        progress.show();
        // The dialog must be paused before the worker starts, or wait_while_paused returns at once
        // and the thread never blocks.
        progress.paused();
        QSignalSpy waiting(&progress.control, &pause_control::worker_waiting);
        std::atomic<int> stage{0};
        std::thread worker([&] { worker_pause_step(progress, stage); });
        // The worker_waiting signal comes from the worker thread. The check polls until the worker
        // has reported that it is blocked.
        QTRY_COMPARE(waiting.count(), 1);
        QCOMPARE(stage.load(), 1); // held between items while paused
        if (cancel)
            QTest::mouseClick(progress.cancelButton, Qt::LeftButton);
        else
            progress.paused();
        QTRY_COMPARE(stage.load(), 2);
        worker.join();
        QVERIFY(!progress.wasPaused());
        QCOMPARE(progress.wasCanceled(), cancel);
        // Cancel hides the dialog, and resume leaves it shown.
        QCOMPARE(progress.isVisible(), !cancel);
    }

    void closingOrEscapeCancels_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("escape key") << true;
    }
    void closingOrEscapeCancels()
    {
        QFETCH(bool, escape);
        dialog progress;
        progress.show();
        // The window must be exposed before the key event is sent, so that Escape reaches the
        // shown dialog.
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        if (escape)
            QTest::keyClick(&progress, Qt::Key_Escape);
        else
            progress.close();
        QVERIFY(progress.wasCanceled());
        QVERIFY(!progress.isVisible());
    }

    void resetAfterCancelledRun()
    {
        dialog progress;
        // Paused, part-way through and cancelled: reset() must clear all three, and it returns
        // true here.
        progress.paused();
        progress.setValue(70);
        progress.canceled();
        QVERIFY(progress.wasCanceled());
        QVERIFY(progress.reset());
        QVERIFY(!progress.wasCanceled());
        QVERIFY(!progress.wasPaused());
        QCOMPARE(progress.progressBar->value(), 0);
        QCOMPARE(progress.pauseButton->text(), QString("Pause"));
    }
};

QTEST_MAIN(ProgressDialogTest)
#include "test_progress_dialog.moc"
