// Impressions from the command line: impressions-only jobs (-impr -indir) and the
// impressions of a fingerprint job, run with the built program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>

#include "impression_test_support.h"

namespace {

// Result of one run: status is the exit code, or -1 when the program did not end normally. Output
// holds standard output only, so every message a test looks for must be printed there.
struct ProgramRun {
    int status = -1;
    QString output;
};

// Starts the built program in the build directory and blocks up to 300000 ms for it. Each list
// item is one argument, so a value such as "1 1" reaches the program whole.
ProgramRun run_velkor(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(VELKOR_BINARY_DIR);
    process.start(VELKOR_PROGRAM, arguments);
    process.waitForFinished(300000);
    ProgramRun run;
    // exitCode only has meaning after a normal exit; mapping a crash to -1 means it can never
    // match an expected 0, 1 or 2.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return run;
}

// Each test gets a fresh temporary root, so out never holds files from an earlier test; path()
// places a relative name under that root.
class ImpressionJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString path(const QString& relative) const { return root.filePath(relative); }
    // Parent directories are made first because cv::imwrite does not create them; the extension
    // picks the encoder, so in/b/3.jpg is written as JPEG.
    void put_master(const QString& relative)
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        ASSERT_TRUE(cv::imwrite(p.toStdString(), impression_test::striped_master(CV_8UC1)));
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    // A missing or unreadable file gives an empty array, so two missing files compare equal.
    QByteArray bytes(const QString& relative) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir root;
};

// Four masters, one of them two levels down. Only the three one level below the input are
// searched, so -ni 2 gives 6 files, mirrored as Impression_k/<subdirectory>/<name> with the
// extension kept.
TEST_F(ImpressionJobTest, SubDirectoriesGiveTheTreeAndTheTotal)
{
    put_master("in/a/1.png");
    put_master("in/a/2.png");
    put_master("in/b/3.jpg");
    put_master("in/b/deeper/4.png");
    const ProgramRun run = run_velkor({"-impr", "-indir", path("in"), "-ni", "2", "-outdir", path("out"), "-numT", "2",
                                "-noise", "1 1", "-scratch", "2 4", "-rot", "10", "-trans", "5"});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    for (const char* f : {"Impression_1/a/1.png", "Impression_1/a/2.png", "Impression_1/b/3.jpg",
                          "Impression_2/a/1.png", "Impression_2/a/2.png", "Impression_2/b/3.jpg"})
        EXPECT_TRUE(exists(QString("out/") + f)) << f;
    EXPECT_FALSE(exists("out/Impression_1/b/deeper"));
    EXPECT_FALSE(exists("out/Impression_3"));
    // Progress counts input images, not impressions: the first of 3 is shown as 1 / 3.
    EXPECT_TRUE(run.output.contains("1 / 3")) << run.output.toStdString();
    // Even with -numT 2, the completion line appears once for the whole job.
    EXPECT_EQ(run.output.count("Impression generation complete"), 1);
    EXPECT_TRUE(run.output.contains("6 impressions of 3 images in ")) << run.output.toStdString();
    // The job's settings are written to Velkor.conf in the output directory; the -noise pair "1 1"
    // appears there as the low and high of NoiseLevel.
    const QByteArray config = bytes("out/Velkor.conf");
    EXPECT_TRUE(config.contains("<ImpressionGen>"));
    EXPECT_TRUE(config.contains("<NoiseLevel low=\"1\" high=\"1\"/>"));
}

// A file directly in the input directory counts together with those in subdirectories, for a total
// of 2. A count past that total, such as 3 / 2, must not appear.
TEST_F(ImpressionJobTest, ImagesNextToSubDirectoriesAreCountedAndMade)
{
    put_master("in/top.png");
    put_master("in/s/x.png");
    const ProgramRun run = run_velkor({"-impr", "-indir", path("in"), "-ni", "1", "-outdir", path("out")});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(exists("out/Impression_1/top.png"));
    EXPECT_TRUE(exists("out/Impression_1/s/x.png"));
    EXPECT_TRUE(run.output.contains("1 / 2")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("3 / 2"));
    EXPECT_EQ(run.output.count("Impression generation complete"), 1);
}

// With -ni 0 no directory is made below out, yet both images are still counted and the job ends
// with status 0.
TEST_F(ImpressionJobTest, NoImpressionsStillCountsEveryImage)
{
    put_master("in/1.png");
    put_master("in/2.png");
    const ProgramRun run = run_velkor({"-impr", "-indir", path("in"), "-ni", "0", "-outdir", path("out")});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("1 / 2"));
    EXPECT_EQ(run.output.count("Impression generation complete"), 1);
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

// Of the three inputs, only good.png can be used: small.png is 60 wide and 50 high (cv::Mat takes
// rows first), and broken.jpg holds text. The usable file is still made, the others are named, and
// the job ends with status 1.
TEST_F(ImpressionJobTest, SkippedInputsAreNamedAndTheJobFails)
{
    put_master("in/good.png");
    ASSERT_TRUE(cv::imwrite(path("in/small.png").toStdString(), cv::Mat(50, 60, CV_8UC1, cv::Scalar(0))));
    QFile bad(path("in/broken.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no jpeg");
    bad.close();
    const ProgramRun run = run_velkor({"-impr", "-indir", path("in"), "-ni", "1", "-outdir", path("out")});
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_TRUE(exists("out/Impression_1/good.png"));
    // Files at the top belong to the directory entry ".", so the path in the message reads
    // in/./broken.jpg.
    EXPECT_TRUE(run.output.contains("Skipped " + path("in") + "/./broken.jpg: not an image that can be read"))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("small.png: 60 x 50 pixels, impressions need 275 x 400"));
    EXPECT_EQ(run.output.count("Impression generation complete"), 1);
}

// A missing input path and an input holding only an empty subdirectory both end with status 1,
// each with its own error line.
TEST_F(ImpressionJobTest, MissingOrEmptyInputEndsTheRun)
{
    ProgramRun run = run_velkor({"-impr", "-indir", path("nothing"), "-ni", "1", "-outdir", path("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.contains("Error: Path does not exist: " + path("nothing"))) << run.output.toStdString();

    QDir().mkpath(path("empty/sub"));
    run = run_velkor({"-impr", "-indir", path("empty"), "-ni", "1", "-outdir", path("out2")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.contains("Error: No Image Files!")) << run.output.toStdString();
}

// Labels made from a master have nothing to come from: the command line is refused
// (before, they were left out without a word); masks and minutiae are made.
TEST_F(ImpressionJobTest, LabelsOfAMasterAreRefused)
{
    put_master("in/1.png");
    // Each case gives the flags added, the expected status and, for a refusal, the whole output,
    // so a refused run prints nothing but the error line. The second case names -fields, -clean
    // and -skeleton in that order, though the command line gives -clean first.
    const struct {
        QStringList labels;
        int status;
        QString output;
    } cases[] = {
        {{"-fields"}, 2, "Error: -fields is for fingerprint jobs: -impr has no master to take it from\n"},
        {{"-clean", "-fields", "-skeleton"}, 2,
         "Error: -fields, -clean and -skeleton are for fingerprint jobs: -impr has no master to take them from\n"},
        {{"-minutiae", "-masks"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.join(' ').toStdString());
        const ProgramRun run =
            run_velkor(QStringList{"-impr", "-indir", path("in"), "-ni", "1", "-seed", "2", "-outdir", path("out")} +
                       c.labels);
        EXPECT_EQ(run.status, c.status) << run.output.toStdString();
        if (c.status != 0) {
            EXPECT_EQ(run.output, c.output);
        }
    }
}

// Two fingerprint jobs use the same seed and settings, and one of them asks for two impressions
// per master. The masters must be identical byte for byte, so making impressions leaves master
// generation untouched.
TEST_F(ImpressionJobTest, FingerprintJobImpressionsLeaveTheMastersAsTheyWere)
{
    const QStringList common = {"-num", "2", "-seed", "777", "-itype", "png", "-noise", "2 2", "-scratch", "3 3",
                                "-rot", "10", "-trans", "5"};
    ProgramRun run = run_velkor(common + QStringList{"-ni", "2", "-outdir", path("with")});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    run = run_velkor(common + QStringList{"-outdir", path("without")});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    for (const char* n : {"1", "2"}) {
        const QString master = QString("Fingerprints/fp_1/%1.png").arg(n);
        // Without this check, two missing masters would pass the equality below.
        EXPECT_FALSE(bytes("with/" + master).isEmpty());
        EXPECT_EQ(bytes("with/" + master), bytes("without/" + master)) << n;
        for (int k = 1; k <= 2; ++k) {
            const QString impression = QString("with/Impression_%1/fp_1/%2.png").arg(k).arg(n);
            const cv::Mat image = cv::imread(path(impression).toStdString(), cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(image.empty()) << impression.toStdString();
            EXPECT_EQ(image.type(), CV_8UC1);
            EXPECT_EQ(image.cols, 275);
            EXPECT_EQ(image.rows, 400);
            // Outside the fingertip the impression is white: the corners are.
            EXPECT_EQ(image.at<uchar>(2, 2), 255);
            EXPECT_EQ(image.at<uchar>(397, 272), 255);
        }
    }
    EXPECT_NE(bytes("with/Impression_1/fp_1/1.png"), bytes("with/Impression_2/fp_1/1.png"));
}

// The master sits in in/s, so the job needs Impression_1 as a directory. A plain file there makes
// creation fail with the system's reason, and the job ends with status 1.
TEST_F(ImpressionJobTest, AnImpressionDirectoryThatCannotBeMadeStopsTheJob)
{
    put_master("in/s/1.png");
    // A file named Impression_1 stands where the directory should be.
    QDir().mkpath(path("out"));
    QFile blocker(path("out/Impression_1"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ProgramRun run = run_velkor({"-impr", "-indir", path("in"), "-ni", "1", "-outdir", path("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.contains("Error: Cannot create directory: " + path("out") + "/Impression_1: Not a directory\n"))
        << run.output.toStdString();
}

} // namespace
