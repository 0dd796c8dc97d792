// The windows' previews: the pictures are, pixel for pixel, the first fingerprint
// (or the first input's impressions) of the job the program runs with the same
// settings; a change of a setting draws them anew; missing inputs are said.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <opencv2/core.hpp>

#include "fingerprint_window.h"
#include "impression_window.h"
#include "preview_pane.h"
#include "program_resources.h"
#include "run_settings.h"
#include "span_slider.h"

namespace {

// Runs the build's program; true when it ended with status 0.
bool run_program(const QStringList& arguments)
{
    QProcess program;
    program.start(VELKOR_PROGRAM, arguments);
    return program.waitForFinished(120000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

// Whether the PNG file holds exactly the picture's pixels.
bool same_pixels(const cv::Mat& picture, const QString& path)
{
    QImage file(path);
    if (file.isNull() || picture.empty())
        return false;
    file = file.convertToFormat(QImage::Format_Grayscale8);
    if (file.width() != picture.cols || file.height() != picture.rows)
        return false;
    for (int y = 0; y < picture.rows; ++y)
        if (std::memcmp(file.constScanLine(y), picture.ptr<uchar>(y), size_t(picture.cols)) != 0)
            return false;
    return true;
}

// Redraws the window's preview now and returns it.
PreviewPane* drawn_preview(QWidget* window)
{
    auto* preview = window->findChild<PreviewPane*>("preview");
    preview->redraw();
    return preview;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT
    QTemporaryDir work;

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        RunSettings.guiMode = true;
        set_defaults();
        const ResourceLoadStatus status = load_program_resources();
        QVERIFY2(status.failure == ResourceFailure::None, status.detail.c_str());
    }

    // The window's settings and the same job on the command line: its first master
    // and impressions are the preview's pictures. Worker seeds deal the first number
    // to the first worker; index seeds derive it from the number; of more
    // impressions than cells the first ones are shown.
    void fingerprintPreviewIsTheJobsFirstFingerprint_data()
    {
        QTest::addColumn<bool>("indexSeeds");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("impressions");
        QTest::addColumn<int>("sensor");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("worker seeds") << false << 1 << 2 << 0 << QStringList{"-ni", "2"};
        QTest::newRow("index seeds from 5, optical") << true << 5 << 3 << 1
                                                     << QStringList{"-seedmode", "index", "-start", "5", "-ni", "3",
                                                                    "-sensor", "optical"};
        QTest::newRow("five impressions, capacitive") << false << 1 << 5 << 2
                                                      << QStringList{"-ni", "5", "-sensor", "capacitive"};
    }
    void fingerprintPreviewIsTheJobsFirstFingerprint()
    {
        QFETCH(bool, indexSeeds);
        QFETCH(int, start);
        QFETCH(int, impressions);
        QFETCH(int, sensor);
        QFETCH(QStringList, options);
        Fingerprint_Window window;
        window.findChild<QCheckBox*>("customCheck")->setChecked(true);
        window.findChild<QSpinBox*>("seedVal")->setValue(77);
        window.findChild<QCheckBox*>("seedMode")->setChecked(indexSeeds);
        window.findChild<QSpinBox*>("StartFinger")->setValue(start);
        window.findChild<QSpinBox*>("ImprPerFinger")->setValue(impressions);
        window.findChild<QComboBox*>("sensor")->setCurrentIndex(sensor);
        window.findChild<SpanSlider*>("noise_level")->setSpan(1, 3);
        window.findChild<SpanSlider*>("num_scratches")->setSpan(0, 2);
        window.findChild<QSlider*>("rot_slider")->setValue(12);
        window.findChild<QSlider*>("trans_slider")->setValue(15);
        const PreviewPane* preview = drawn_preview(&window);
        const PreviewPictures& shown = preview->pictures();
        QVERIFY2(shown.problem.empty(), shown.problem.c_str());
        QCOMPARE(int(shown.impressions.size()), std::min(impressions, preview->shown_impressions()));
        QCOMPARE(preview->caption_text(), QString("Fingerprint %1, seed 77").arg(start));

        const QString job = work.filePath(QTest::currentDataTag());
        QVERIFY(run_program(QStringList{"-seed", "77", "-num", "2", "-numT", "2", "-itype", "png", "-noise", "1 3",
                                        "-scratch", "0 2", "-rot", "12", "-trans", "15", "-outdir", job} +
                            options));
        QVERIFY(same_pixels(shown.master, job + QString("/Fingerprints/fp_1/%1.png").arg(start)));
        for (size_t k = 0; k < shown.impressions.size(); ++k)
            QVERIFY2(same_pixels(shown.impressions[k], job + QString("/Impression_%1/fp_1/%2.png").arg(k + 1).arg(start)),
                     qPrintable(QString("impression %1").arg(k + 1)));
    }

    // A setting's change draws the pane anew once the changes settle, within the
    // settling time and the synthesis; the pictures follow the new setting.
    void aChangeRedrawsThePreview()
    {
        Fingerprint_Window window;
        window.show();
        auto* preview = window.findChild<PreviewPane*>("preview");
        QSignalSpy drawn(preview, &PreviewPane::redrawn);
        window.findChild<QSpinBox*>("ImprPerFinger")->setValue(1);
        QVERIFY(drawn.wait(5000));
        const cv::Mat before = preview->pictures().impressions.at(0).clone();
        // Three quick changes make one drawing.
        drawn.clear();
        for (int rotation : {20, 30, 40})
            window.findChild<QSlider*>("rot_slider")->setValue(rotation);
        QVERIFY(drawn.wait(5000));
        QTest::qWait(2 * PreviewPane::settleMilliseconds);
        QCOMPARE(drawn.count(), 1);
        QVERIFY(cv::norm(before, preview->pictures().impressions.at(0), cv::NORM_L1) > 0);
        // The cells show what was drawn: the master's cell has a picture.
        QVERIFY(!window.findChild<QLabel*>("previewCell0")->pixmap().isNull());
    }

    // The impressions window: the job's first input file (in the job's order) and
    // its impressions from seed 1, as the command line's impressions-only job with
    // seed 1 makes them.
    void impressionPreviewIsTheJobsFirstInput()
    {
        const QString masters = work.filePath("masters");
        QVERIFY(run_program({"-num", "3", "-itype", "png", "-seed", "4", "-outdir", masters}));
        Impression_Window window;
        window.findChild<QLineEdit*>("InputDir")->setText(masters + "/Fingerprints");
        window.findChild<QSpinBox*>("ImprPerFinger_2")->setValue(2);
        window.findChild<QComboBox*>("sensor")->setCurrentIndex(1);
        window.findChild<SpanSlider*>("noise_level")->setSpan(0, 2);
        window.findChild<QSlider*>("trans_slider")->setValue(10);
        const PreviewPictures& shown = drawn_preview(&window)->pictures();
        QVERIFY2(shown.problem.empty(), shown.problem.c_str());
        QCOMPARE(int(shown.impressions.size()), 2);
        QVERIFY(same_pixels(shown.master, masters + "/Fingerprints/fp_1/1.png"));

        const QString job = work.filePath("impressions");
        QVERIFY(run_program({"-impr", "-indir", masters + "/Fingerprints", "-ni", "2", "-seed", "1", "-sensor", "optical",
                             "-noise", "0 2", "-trans", "10", "-outdir", job}));
        for (int k = 1; k <= 2; ++k)
            QVERIFY2(same_pixels(shown.impressions[size_t(k - 1)], job + QString("/Impression_%1/fp_1/1.png").arg(k)),
                     qPrintable(QString("impression %1").arg(k)));

        // No input images: the pane says so and shows no picture.
        window.findChild<QLineEdit*>("InputDir")->setText(work.filePath("nothing"));
        const PreviewPane* empty = drawn_preview(&window);
        QVERIFY(empty->pictures().master.empty());
        QCOMPARE(empty->caption_text(), "No image files in " + work.filePath("nothing"));
    }
};

QTEST_MAIN(PreviewTest)
#include "test_preview.moc"
