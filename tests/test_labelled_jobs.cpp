// Labelled databases, made as a user makes them: the label files of a job with
// -minutiae iso, -masks and -manifest, 500 ppi in the written images, a manifest
// that a JSON reader other than ours loads and whose lines point at existing
// files, the same tree after a kill and -resume with another thread count, and
// the labels of an impressions-only job.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>

#include "program_runner.h"

namespace {

class LabelledJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

// The manifest read by python3's own JSON reader: per line "kind fingerprint
// impression minutiae_count loops key_count missing_files minutiae_file mask_file"
// (null as "None", an absent file as "-"). Empty when python3 is not installed.
QStringList manifest_summary(const QString& root, const QString& name)
{
    const char* script = "import json, os, sys\n"
                         "root = sys.argv[1]\n"
                         "for line in open(os.path.join(root, sys.argv[2]), encoding='utf-8'):\n"
                         "    e = json.loads(line)\n"
                         "    files = [e[k] for k in ('path', 'minutiae_file', 'minutiae_record', 'mask_file') if e[k]]\n"
                         "    missing = [f for f in files if not os.path.isfile(os.path.join(root, f))]\n"
                         "    loops = len(e['loops']) if e['loops'] is not None else None\n"
                         "    print(e['kind'], e['fingerprint'], e['impression'], e['minutiae_count'], loops, len(e),\n"
                         "          len(missing), e['minutiae_file'] or '-', e['mask_file'] or '-')\n";
    QProcess python;
    python.start("python3", {"-c", script, root, name});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {"python3 failed: " + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool have_python() { return !QStandardPaths::findExecutable("python3").isEmpty(); }

// Lines of a text file.
int line_count(const QString& path) { return int(file_bytes(path).count('\n')); }

// The pHYs chunk of a PNG file: pixels per unit x, y and the unit (1: metre).
struct PngDensity {
    uint32_t x = 0, y = 0;
    int unit = -1;
};
PngDensity png_density(const QString& path)
{
    const QByteArray png = file_bytes(path);
    const int at = png.indexOf("pHYs");
    PngDensity d;
    if (at < 0 || at + 13 > png.size())
        return d;
    auto big32 = [&](int i) {
        return uint32_t(uint8_t(png[i])) << 24 | uint32_t(uint8_t(png[i + 1])) << 16 |
               uint32_t(uint8_t(png[i + 2])) << 8 | uint32_t(uint8_t(png[i + 3]));
    };
    d.x = big32(at + 4);
    d.y = big32(at + 8);
    d.unit = uint8_t(png[at + 12]);
    return d;
}

// The minutiae of an .xyt file as (column, row) pixels of an image 400 rows high.
std::vector<cv::Point> xyt_pixels(const QString& path)
{
    std::vector<cv::Point> points;
    for (const QByteArray& line : file_bytes(path).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4)
            points.emplace_back(fields[0].toInt(), 400 - fields[1].toInt());
    }
    return points;
}

const QStringList labelOptions = {"-minutiae", "iso", "-masks", "-manifest"};

TEST_F(LabelledJobs, EveryLabelFileAndTheManifest)
{
    const QString job = out("job");
    const RunResult run = run_program(QStringList{"-num", "4", "-ni", "2", "-seed", "31", "-seedmode", "index", "-npd",
                                                  "3", "-itype", "png", "-noise", "0 2", "-scratch", "0 3", "-rot", "10",
                                                  "-trans", "5", "-numT", "2", "-outdir", job} +
                                      labelOptions);
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    QStringList expected = {"manifest.jsonl"};
    for (int n = 1; n <= 4; ++n) {
        const QString at = QString("/fp_%1/%2.").arg(n <= 3 ? 1 : 2).arg(n);
        expected << "Fingerprints" + at + "png" << "Minutiae" + at + "xyt" << "Minutiae" + at + "fmr"
                 << "Manifest" + at + "jsonl";
        for (int k = 1; k <= 2; ++k)
            expected << QString("Impression_%1").arg(k) + at + "png" << QString("Impression_%1").arg(k) + at + "xyt"
                     << QString("Impression_%1").arg(k) + at + "fmr" << QString("Masks_%1").arg(k) + at + "png";
    }
    expected.sort();
    EXPECT_EQ(job_files(job), expected);

    // Every image says 500 ppi (19685 pixels per metre).
    for (const char* image : {"/Fingerprints/fp_1/1.png", "/Impression_2/fp_2/4.png", "/Masks_1/fp_1/2.png"}) {
        const PngDensity d = png_density(job + image);
        EXPECT_EQ(d.x, 19685u) << image;
        EXPECT_EQ(d.y, 19685u) << image;
        EXPECT_EQ(d.unit, 1) << image;
    }

    // A mask is 0/255, holds the impression's ridges and leaves the corners out; the
    // impression's minutiae lie inside it.
    for (int n = 1; n <= 4; ++n) {
        const QString at = QString("/fp_%1/%2.").arg(n <= 3 ? 1 : 2).arg(n);
        const cv::Mat mask = cv::imread((job + "/Masks_1" + at + "png").toStdString(), cv::IMREAD_GRAYSCALE);
        const cv::Mat impression = cv::imread((job + "/Impression_1" + at + "png").toStdString(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(mask.empty());
        ASSERT_EQ(mask.size(), impression.size());
        EXPECT_EQ(cv::countNonZero(mask == 0) + cv::countNonZero(mask == 255), int(mask.total()));
        const int ink = cv::countNonZero(impression < 128);
        EXPECT_GT(ink, 5000);
        EXPECT_GE(cv::countNonZero((impression < 128) & (mask == 255)), ink * 99 / 100);
        EXPECT_EQ(mask.at<uchar>(0, 0), 0);
        EXPECT_EQ(mask.at<uchar>(399, 274), 0);
        const std::vector<cv::Point> minutiae = xyt_pixels(job + "/Impression_1" + at + "xyt");
        EXPECT_GT(minutiae.size(), 20u);
        for (const cv::Point& p : minutiae)
            EXPECT_EQ(mask.at<uchar>(p), 255) << n << ": " << p;
    }

    if (!have_python())
        GTEST_SKIP() << "python3 is not installed: the manifest is not read";
    const QStringList lines = manifest_summary(job, "manifest.jsonl");
    ASSERT_EQ(lines.size(), 12) << lines.join("\n").toStdString();
    int row = 0;
    for (int n = 1; n <= 4; ++n) {
        for (int k = 0; k <= 2; ++k) {
            const QStringList f = lines[row++].split(' ');
            ASSERT_EQ(f.size(), 9) << lines[row - 1].toStdString();
            const QString at = QString("/fp_%1/%2.").arg(n <= 3 ? 1 : 2).arg(n);
            EXPECT_EQ(f[0], k == 0 ? "master" : "impression");
            EXPECT_EQ(f[1].toInt(), n);
            EXPECT_EQ(f[2].toInt(), k);
            const QString minutiae = (k == 0 ? QString("Minutiae") : QString("Impression_%1").arg(k)) + at + "xyt";
            EXPECT_EQ(f[7], minutiae);
            EXPECT_EQ(f[3].toInt(), line_count(job + "/" + minutiae));
            EXPECT_EQ(f[5], "28"); // the same keys on every line
            EXPECT_EQ(f[6], "0");  // every file it names exists
            EXPECT_EQ(f[8], k == 0 ? QString("-") : QString("Masks_%1").arg(k) + at + "png");
        }
    }
}

// The dense labels: -fields writes the orientation field and period map of every
// master and impression, -clean each impression's clean target; the manifest
// names them, -verify checks them, -resume remakes them and -pack tar holds them.
TEST_F(LabelledJobs, DenseLabelsThroughManifestVerifyResumeAndPack)
{
    const QStringList job = {"-num", "3", "-ni", "2", "-seed", "41", "-seedmode", "index", "-itype", "png",
                             "-noise", "0 0", "-rot", "10", "-trans", "5", "-fields", "-clean", "-manifest", "-masks"};
    const QString whole = out("whole");
    const RunResult run = run_program(job + QStringList{"-numT", "2", "-outdir", whole});
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    QStringList expected = {"manifest.jsonl"};
    for (int n = 1; n <= 3; ++n) {
        const QString at = QString("/fp_1/%1.").arg(n);
        expected << "Fingerprints" + at + "png" << "Manifest" + at + "jsonl" << "Orientation" + at + "png"
                 << "Period" + at + "png";
        for (const char* kind : {"Impression_", "Masks_", "Orientation_", "Period_", "Clean_"})
            for (int k = 1; k <= 2; ++k)
                expected << QString(kind) + QString::number(k) + at + "png";
    }
    expected.sort();
    EXPECT_EQ(job_files(whole), expected);
    EXPECT_TRUE(file_bytes(whole + "/Velkor.conf").contains("<SaveFields value=\"1\"/>"));
    EXPECT_TRUE(file_bytes(whole + "/Velkor.conf").contains("<SaveClean value=\"1\"/>"));

    // The pictures' encodings: whole degrees 0..179 and 255 outside the print;
    // ten times the period in pixels (ridges 6 to 13 px apart) and 0 outside, on
    // the same pixels; a clean target is black and white, its ridges inside the
    // impression's mask and most of the impression's ridge pixels on it.
    for (const char* k : {"", "_1", "_2"}) {
        SCOPED_TRACE(k);
        const std::string at = std::string(k) + "/fp_1/2.png";
        const cv::Mat orientation = cv::imread(whole.toStdString() + "/Orientation" + at, cv::IMREAD_UNCHANGED);
        const cv::Mat period = cv::imread(whole.toStdString() + "/Period" + at, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(orientation.type(), CV_8UC1);
        ASSERT_EQ(period.size(), orientation.size());
        const cv::Mat outside = orientation == 255;
        EXPECT_EQ(cv::countNonZero(outside & (orientation > 179)), cv::countNonZero(orientation > 179));
        EXPECT_EQ(outside.size(), period.size());
        EXPECT_EQ(cv::countNonZero(outside != (period == 0)), 0);
        EXPECT_GT(cv::countNonZero(~outside), int(orientation.total()) / 4);
        EXPECT_EQ(cv::countNonZero(~outside & ((period < 60) | (period > 130))), 0);
    }
    for (int k = 1; k <= 2; ++k) {
        const std::string at = std::to_string(k) + "/fp_1/2.png";
        const cv::Mat clean = cv::imread(whole.toStdString() + "/Clean_" + at, cv::IMREAD_GRAYSCALE);
        const cv::Mat impression = cv::imread(whole.toStdString() + "/Impression_" + at, cv::IMREAD_GRAYSCALE);
        const cv::Mat mask = cv::imread(whole.toStdString() + "/Masks_" + at, cv::IMREAD_GRAYSCALE);
        ASSERT_EQ(clean.size(), impression.size());
        EXPECT_EQ(cv::countNonZero(clean == 0) + cv::countNonZero(clean == 255), int(clean.total()));
        EXPECT_EQ(cv::countNonZero((clean == 0) & (mask == 0)), 0);
        const cv::Mat ridges = (impression < 128) & (mask == 255);
        EXPECT_GE(cv::countNonZero(ridges & (clean == 0)) * 4, cv::countNonZero(ridges) * 3);
    }

    if (have_python()) {
        const char* script = "import json, os, sys\n"
                             "for line in open(os.path.join(sys.argv[1], 'manifest.jsonl')):\n"
                             "    e = json.loads(line)\n"
                             "    names = [e[k] for k in ('orientation_file', 'period_file', 'clean_file') if e.get(k)]\n"
                             "    print(e['kind'], len(names), all(os.path.isfile(os.path.join(sys.argv[1], f)) for f in names))\n";
        QProcess python;
        python.start("python3", {"-c", script, whole});
        ASSERT_TRUE(python.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines, (QStringList{"master 2 True", "impression 3 True", "impression 3 True"} +
                          QStringList{"master 2 True", "impression 3 True", "impression 3 True"} +
                          QStringList{"master 2 True", "impression 3 True", "impression 3 True"}));
    }

    // -verify checks them: a lost clean target and a cut period map are named.
    ASSERT_EQ(run_program({"-verify", whole}).exitStatus, 0);
    const QString broken = out("broken");
    ASSERT_EQ(run_program(job + QStringList{"-numT", "1", "-outdir", broken}).exitStatus, 0);
    ASSERT_TRUE(QFile::remove(broken + "/Clean_2/fp_1/3.png"));
    QFile period(broken + "/Period_1/fp_1/1.png");
    ASSERT_TRUE(period.resize(period.size() / 2));
    const RunResult verified = run_program({"-verify", broken});
    EXPECT_EQ(verified.exitStatus, 1);
    EXPECT_TRUE(verified.output.find("Clean_2/fp_1/3.png") != std::string::npos) << verified.output;
    EXPECT_TRUE(verified.output.find("Period_1/fp_1/1.png") != std::string::npos) << verified.output;

    // A job killed half way and resumed ends as the whole run.
    const QString killed = out("killed");
    EXPECT_EQ(run_program(job + QStringList{"-numT", "2", "-outdir", killed}, {"VELKOR_TEST_KILL_AT_FILE=20"}).exitStatus,
              -1);
    ASSERT_EQ(run_program({"-resume", killed}).exitStatus, 0);
    EXPECT_EQ(identical_files(whole, killed), int(expected.size()));

    // Packed: the tar file holds every file of the loose run but the manifest, which
    // lies at the root with the same lines, naming the members.
    const QString packed = out("packed");
    ASSERT_EQ(run_program(job + QStringList{"-numT", "2", "-pack", "tar", "-outdir", packed}).exitStatus, 0);
    const QStringList looseLines = QString(file_bytes(whole + "/manifest.jsonl")).split('\n', Qt::SkipEmptyParts);
    const QStringList packedLines = QString(file_bytes(packed + "/manifest.jsonl")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(packedLines.size(), looseLines.size());
    EXPECT_TRUE(packedLines[0].startsWith("{\"path\": \"Shards/fp_000001.tar:000000001_0.png\"")) << packedLines[0].toStdString();
    EXPECT_EQ(packedLines[0].count("Shards/fp_000001.tar:000000001_0."), looseLines[0].count("/fp_1/1."));
    QProcess tar;
    tar.start("tar", {"-tf", packed + "/Shards/fp_000001.tar"});
    ASSERT_TRUE(tar.waitForFinished(60000));
    const QStringList members = QString(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(members.size(), expected.size() - 1) << members.join(" ").toStdString();
    EXPECT_EQ(run_program({"-verify", packed}).exitStatus, 0);
}

// A labelled job killed while writing a label file, or the manifest itself, and
// resumed with another thread count ends as the same tree as one uninterrupted run.
TEST_F(LabelledJobs, KilledJobResumesToTheSameLabels)
{
    const QStringList job = QStringList{"-num", "6", "-ni", "2", "-seed", "77", "-seedmode", "index", "-npd", "4",
                                        "-itype", "png", "-noise", "1 3", "-rot", "8", "-trans", "4"} +
                            labelOptions;
    ASSERT_EQ(run_program(job + QStringList{"-numT", "1", "-outdir", out("whole")}).exitStatus, 0);
    // The configuration file, 12 files a fingerprint, then the manifest: file 74.
    const int files = 6 * 12 + 1;
    ASSERT_EQ(job_files(out("whole")).size(), files);
    for (const int killAt : {30, 74}) {
        SCOPED_TRACE(killAt);
        const QString dir = out(QString("killed_%1").arg(killAt));
        const RunResult killed = run_program(job + QStringList{"-numT", "2", "-outdir", dir},
                                             {QString("VELKOR_TEST_KILL_AT_FILE=%1").arg(killAt)});
        EXPECT_EQ(killed.exitStatus, -1);
        EXPECT_FALSE(QFile::exists(dir + "/manifest.jsonl"));
        const RunResult resumed = run_program({"-resume", dir});
        ASSERT_EQ(resumed.exitStatus, 0) << resumed.output;
        EXPECT_EQ(identical_files(out("whole"), dir), files);
    }
}

// An impressions-only job: masks and the manifest always; minutiae where the input
// has them, beside the image or in the Minutiae directory of the tree the input
// belongs to.
TEST_F(LabelledJobs, ImpressionsOnlyJobLabelsWhatItKnows)
{
    ASSERT_EQ(run_program({"-num", "2", "-seed", "5", "-itype", "png", "-minutiae", "-outdir", out("masters")}).exitStatus,
              0);
    const QString masters = out("masters");
    ASSERT_TRUE(QDir().mkpath(out("in")));
    ASSERT_TRUE(QFile::copy(masters + "/Fingerprints/fp_1/1.png", out("in/a.png")));
    ASSERT_TRUE(QFile::copy(masters + "/Minutiae/fp_1/1.xyt", out("in/a.xyt")));
    ASSERT_TRUE(QFile::copy(masters + "/Fingerprints/fp_1/2.png", out("in/b.png")));

    const QStringList impressions = {"-impr", "-ni", "1", "-seed", "9", "-minutiae", "-masks", "-manifest"};
    ASSERT_EQ(run_program(impressions + QStringList{"-indir", out("in"), "-outdir", out("beside")}).exitStatus, 0);
    EXPECT_EQ(job_files(out("beside")),
              (QStringList{"Impression_1/a.png", "Impression_1/a.xyt", "Impression_1/b.png", "Manifest/a.png.jsonl",
                           "Manifest/b.png.jsonl", "Masks_1/a.png", "Masks_1/b.png", "manifest.jsonl"}));

    ASSERT_EQ(
        run_program(impressions + QStringList{"-indir", masters + "/Fingerprints", "-outdir", out("tree")}).exitStatus, 0);
    for (const char* name : {"/Impression_1/fp_1/1.xyt", "/Impression_1/fp_1/2.xyt", "/Masks_1/fp_1/2.png"})
        EXPECT_TRUE(QFile::exists(out("tree") + name)) << name;

    if (!have_python())
        GTEST_SKIP() << "python3 is not installed: the manifest is not read";
    const QStringList lines = manifest_summary(out("beside"), "manifest.jsonl");
    ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], QString("impression 1 1 %1 None 28 0 Impression_1/a.xyt Masks_1/a.png")
                            .arg(line_count(out("beside/Impression_1/a.xyt"))));
    EXPECT_EQ(lines[1], "impression 2 1 None None 28 0 - Masks_1/b.png");
}

} // namespace
