// Sensors through the program, as a user runs them: a sensor's impressions come
// from streams of their own (so the geometry the impression stream draws is that
// of -sensor none), the same for one thread and two; a frame without a sensor is an
// exact cut of the impression, its mask and its minutiae; a small capacitive frame
// gives frame-sized files whose minutiae are flagged visible where the contact
// region holds them, and -verify accepts them.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>

#include "capture_presets.h"
#include "program_runner.h"

namespace {

class SensorJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

// Index seeds, so that jobs with other thread counts make the same masters.
const QStringList job = {"-num", "3", "-ni", "2", "-seed", "8", "-seedmode", "index", "-rot", "15", "-trans", "20",
                         "-noise", "0 2", "-itype", "png", "-masks", "-minutiae", "iso", "-manifest"};

cv::Mat picture(const QString& path) { return cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED); }

QString impression(const QString& root, int k, int n) { return QString("%1/Impression_%2/fp_1/%3").arg(root).arg(k).arg(n); }
QString mask(const QString& root, int k, int n) { return QString("%1/Masks_%2/fp_1/%3.png").arg(root).arg(k).arg(n); }

// A number array of impression k of fingerprint n's manifest line ("frame_origin",
// "frame") or a number ("translation_x").
std::vector<double> manifest_numbers(const QString& root, int k, int n, const QString& key)
{
    const QString manifest = QString::fromUtf8(file_bytes(root + "/manifest.jsonl"));
    for (const QString& line : manifest.split('\n'))
        if (line.contains(QString("\"path\": \"Impression_%1/fp_1/%2.png\"").arg(k).arg(n))) {
            const QRegularExpression value("\"" + key + "\": (\\[[^\\]]*\\]|[-0-9.]+)");
            const QRegularExpressionMatch found = value.match(line);
            std::vector<double> numbers;
            if (found.hasMatch())
                for (const QString& part : found.captured(1).remove('[').remove(']').split(','))
                    if (!part.trimmed().isEmpty())
                        numbers.push_back(part.trimmed().toDouble());
            return numbers;
        }
    return {};
}

// The minutiae of an .xyt file as (column, row) pixels of an image `height` rows high.
std::vector<cv::Point> xyt_pixels(const QString& path, int height)
{
    std::vector<cv::Point> points;
    for (const QByteArray& line : file_bytes(path).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4)
            points.emplace_back(fields[0].toInt(), height - fields[1].toInt());
    }
    return points;
}

// A sensor's impressions come from streams of their own: the geometry the
// impression stream draws (rotation, translation) is that of -sensor none; one
// thread and two write the same files; the images have a scanner's grey levels on
// the sensor's frame.
TEST_F(SensorJobs, SensorRendersEachImpressionsOwnStreamWhateverTheThreads)
{
    ASSERT_EQ(run_program(job + QStringList{"-numT", "1", "-outdir", out("none")}).exitStatus, 0);
    const RunResult one = run_program(job + QStringList{"-sensor", "optical", "-numT", "1", "-outdir", out("one")});
    ASSERT_EQ(one.exitStatus, 0) << one.output;
    ASSERT_EQ(run_program(job + QStringList{"-sensor", "optical", "-numT", "2", "-outdir", out("two")}).exitStatus, 0);
    const int files = int(job_files(out("one")).size());
    EXPECT_GT(files, 30);
    EXPECT_EQ(identical_files(out("one"), out("two")), files);

    int rich = 0;
    for (int n = 1; n <= 3; ++n)
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(QString("impression %1 of %2").arg(k).arg(n).toStdString());
            for (const char* key : {"rotation_deg", "translation_x", "translation_y"})
                EXPECT_EQ(manifest_numbers(out("one"), k, n, key), manifest_numbers(out("none"), k, n, key)) << key;
            const cv::Mat written = picture(impression(out("one"), k, n) + ".png");
            ASSERT_EQ(written.size(), cv::Size(328, 364));
            std::vector<int> seen(256, 0);
            for (auto it = written.begin<uchar>(); it != written.end<uchar>(); ++it)
                seen[*it] = 1;
            rich += std::count(seen.begin(), seen.end(), 1) >= 150;
        }
    EXPECT_GE(rich, 5);
}

// A frame without a sensor is an exact cut: the impression, its mask and its
// minutiae are those of the job without the frame, moved by the frame's origin,
// the minutiae kept 8 px inside the frame.
TEST_F(SensorJobs, FrameCutsImpressionMaskAndMinutiaeAlike)
{
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("whole")}).exitStatus, 0);
    const RunResult framed = run_program(job + QStringList{"-frame", "192x192", "-outdir", out("framed")});
    ASSERT_EQ(framed.exitStatus, 0) << framed.output;
    int kept = 0;
    for (int n = 1; n <= 3; ++n)
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(QString("impression %1 of %2").arg(k).arg(n).toStdString());
            const std::vector<double> corner = manifest_numbers(out("framed"), k, n, "frame_origin");
            ASSERT_EQ(corner.size(), 2u);
            const cv::Rect part{int(corner[0]), int(corner[1]), 192, 192};
            const cv::Mat whole = picture(impression(out("whole"), k, n) + ".png");
            ASSERT_EQ(cv::Rect(0, 0, 275, 400) & part, part);
            EXPECT_EQ(cv::countNonZero(picture(impression(out("framed"), k, n) + ".png") != whole(part)), 0);
            EXPECT_EQ(cv::countNonZero(picture(mask(out("framed"), k, n)) != picture(mask(out("whole"), k, n))(part)), 0);
            std::vector<cv::Point> expected;
            for (const cv::Point& p : xyt_pixels(impression(out("whole"), k, n) + ".xyt", 400)) {
                const cv::Point q = p - part.tl();
                if (q.x >= 8 && q.y >= 8 && q.x < 192 - 8 && q.y < 192 - 8)
                    expected.push_back(q);
            }
            EXPECT_EQ(xyt_pixels(impression(out("framed"), k, n) + ".xyt", 192), expected);
            kept += int(expected.size());
        }
    EXPECT_GT(kept, 60);
}

// -sensor capacitive -frame 192x192: frame-sized impressions and masks, every
// minutia 8 px inside the frame and flagged visible in the manifest exactly where
// it lies inside the contact region (and off the creases), records of a 192 x 192
// image, and -verify -deep accepts the tree.
TEST_F(SensorJobs, SmallCapacitiveFrameHoldsItsLabels)
{
    const QString root = out("small");
    const RunResult run = run_program(job + QStringList{"-sensor", "capacitive", "-frame", "192x192", "-outdir", root});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    int minutiae = 0, underCreases = 0;
    for (int n = 1; n <= 3; ++n)
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(QString("impression %1 of %2").arg(k).arg(n).toStdString());
            ASSERT_EQ(picture(impression(root, k, n) + ".png").size(), cv::Size(192, 192));
            const cv::Mat region = picture(mask(root, k, n));
            ASSERT_EQ(region.size(), cv::Size(192, 192));
            EXPECT_GT(cv::countNonZero(region), 192 * 192 / 4);
            const std::vector<cv::Point> points = xyt_pixels(impression(root, k, n) + ".xyt", 192);
            const std::vector<double> visible = manifest_numbers(root, k, n, "minutiae_visible");
            ASSERT_EQ(visible.size(), points.size());
            for (size_t m = 0; m < points.size(); ++m) {
                const cv::Point p = points[m];
                ASSERT_TRUE(p.x >= 8 && p.y >= 8 && p.x < 192 - 8 && p.y < 192 - 8) << p;
                if (visible[m] == 1)
                    EXPECT_EQ(region.at<uchar>(p), 255) << p;
                else if (region.at<uchar>(p))
                    ++underCreases;
                minutiae += visible[m] == 1;
            }
            const QByteArray record = file_bytes(impression(root, k, n) + ".fmr");
            ASSERT_GT(record.size(), 24);
            EXPECT_EQ(uint8_t(record[14]) << 8 | uint8_t(record[15]), 192); // width
            EXPECT_EQ(uint8_t(record[16]) << 8 | uint8_t(record[17]), 192); // height
            EXPECT_EQ(manifest_numbers(root, k, n, "frame"), (std::vector<double>{192, 192}));
        }
    EXPECT_GT(minutiae, 30);
    EXPECT_LT(underCreases, minutiae / 4);
    const RunResult verify = run_program({"-verify", root, "-deep"});
    EXPECT_EQ(verify.exitStatus, 0) << verify.output;
}

// A preset job reproduces from its seed, records the preset and the values it set
// in its settings file (an option after the preset overriding it), and -resume
// continues it with them.
TEST_F(SensorJobs, PresetJobsReproduceAndRecordTheirSettings)
{
    const QStringList preset = {"-num", "2", "-ni", "2", "-seed", "3", "-seedmode", "index", "-itype", "png",
                                "-minutiae", "-masks", "-manifest", "-preset", "hard", "-moisture", "40 60"};
    ASSERT_EQ(run_program(preset + QStringList{"-outdir", out("a")}).exitStatus, 0);
    ASSERT_EQ(run_program(preset + QStringList{"-numT", "2", "-outdir", out("b")}).exitStatus, 0);
    const int files = int(job_files(out("a")).size());
    EXPECT_GT(files, 15);
    EXPECT_EQ(identical_files(out("a"), out("b")), files);
    const QString conf = QString::fromUtf8(file_bytes(out("a") + "/Velkor.conf"));
    EXPECT_TRUE(conf.contains("<Preset value=\"hard\"")) << conf.toStdString();
    EXPECT_TRUE(conf.contains("<Moisture low=\"40\" high=\"60\"")) << conf.toStdString();
    EXPECT_TRUE(conf.contains("<Sensor value=\"optical\"")) << conf.toStdString();
    // The values the preset sets, given one by one, make the same files.
    int count = 0;
    const CapturePreset& hard = capture_presets(count)[2];
    auto pair = [](IntPair p) { return QString("%1 %2").arg(p.low).arg(p.high); };
    const QStringList spelt = {"-num", "2", "-ni", "2", "-seed", "3", "-seedmode", "index", "-itype", "png",
                               "-minutiae", "-masks", "-manifest", "-sensor", "optical", "-pressure",
                               pair(hard.pressure), "-moisture", "40 60", "-distortion", pair(hard.distortion), "-rot",
                               QString::number(hard.rotation), "-trans", QString::number(hard.translation),
                               "-placement", QString::number(hard.placement), "-outdir", out("c")};
    ASSERT_EQ(hard.sensor, 1);
    ASSERT_EQ(run_program(spelt).exitStatus, 0);
    EXPECT_EQ(identical_files(out("a"), out("c")), files);
}

} // namespace
