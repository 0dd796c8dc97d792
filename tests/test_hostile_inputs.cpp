// Hostile command lines, settings files, inputs and full disks: each ends with a
// message of ours on standard output naming the problem, nothing on standard
// error, and the right exit status, losing nothing already made.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config_file.h"
#include "file_output.h"
#include "program_runner.h"
#include "run_settings.h"

namespace {

class HostileInputs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string path(const std::string& relative) const { return dir.filePath(QString::fromStdString(relative)).toStdString(); }
    QString qpath(const std::string& relative) const { return QString::fromStdString(path(relative)); }
    void put(const std::string& relative, const QByteArray& bytes) const
    {
        QFile file(qpath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

std::vector<uchar> master_bytes(const char* type)
{
    cv::Mat image(400, 275, CV_8UC1, cv::Scalar(255));
    for (int r = 10; r < 200; r += 9)
        cv::circle(image, {137, 200}, r, cv::Scalar(40), 3);
    std::vector<uchar> bytes;
    cv::imencode(std::string(".") + type, image, bytes);
    return bytes;
}

bool exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

TEST_F(HostileInputs, CommandLinesAndSettingsFilesAreRejectedWithTheirReason)
{
    const QByteArray section = "<Velkor><FingerprintGen>";
    const QByteArray end = "</FingerprintGen></Velkor>";
    put("class7.conf", section + "<ClassDistr value=\"7\"/>" + end);
    put("class-1.conf", section + "<ClassDistr value=\"-1\"/>" + end);
    put("class1000000.conf", section + "<ClassDistr value=\"1000000\"/>" + end);
    put("start.conf", section + "<StartFinger value=\"2147483646\"/><NumFingerprints value=\"3\"/>" + end);
    put("empty.conf", "");
    put("reversed.conf", section + "<Pressure low=\"90\" high=\"10\"/>" + end);
    put("twice.conf", section + "<Sensor value=\"optical\"/><Sensor value=\"capacitive\"/>" + end);
    ASSERT_EQ(::mkfifo(path("fifo.conf").c_str(), 0600), 0);
    const std::string usageStart = "Usage: 1. Velkor -num <number> [options]\n";
    const std::string lastNumber =
        "the last fingerprint number (StartFinger + NumFingerprints - 1) must not exceed 2147483647\n";
    const struct {
        QStringList args;
        int status;
        std::string output; // exact, or its start when it ends in the usage text's first line
    } cases[] = {
        {{"-numT", "100000"}, 2, "Error: -numT takes a whole number from 1 to 1024\n"},
        {{"-start", "2147483646", "-num", "3", "-numT", "3"}, 2, "Error: " + lastNumber},
        {{"-num", "-5"}, 2, "Error: -num takes a whole number from 0 to 2147483647\n"},
        {{"-num", "abc"}, 2, "Error: -num takes a whole number from 0 to 2147483647\n"},
        {{"-noise", "0 2000000000"}, 2, "Error: -noise takes one or two whole numbers from 0 to 20\n"},
        {{"-noise", "0 200000"}, 2, "Error: -noise takes one or two whole numbers from 0 to 20\n"},
        {{"-scratch", "0 10000000"}, 2, "Error: -scratch takes one or two whole numbers from 0 to 100\n"},
        {{"-seed", "99999999999999999999"}, 2, "Error: -seed takes a whole number from 0 to 2147483647\n"},
        {{"-seed", "12abc"}, 2, "Error: -seed takes a whole number from 0 to 2147483647\n"},
        {{"-itype", "exr"}, 2,
         "Error: -itype takes an image type that can be written, such as jpg, jpeg, bmp, png, tif or tiff\n"},
        {{"-cdist", "apple"}, 2, "\nInvalid argument for -cdist options\n\n"},
        {{"-impr", "-indir", qpath("in")}, 2, "Error: -impr needs -ni <number>\n"},
        {{"-cfg", qpath("class7.conf")}, 2,
         "Wrong Configuration File!\nError: " + path("class7.conf") + ": ClassDistr takes a whole number from 0 to 6\n"},
        {{"-cfg", qpath("class-1.conf")}, 2,
         "Wrong Configuration File!\nError: " + path("class-1.conf") + ": ClassDistr takes a whole number from 0 to 6\n"},
        {{"-cfg", qpath("class1000000.conf")}, 2,
         "Wrong Configuration File!\nError: " + path("class1000000.conf") +
             ": ClassDistr takes a whole number from 0 to 6\n"},
        {{"-cfg", qpath("start.conf")}, 2,
         "Wrong Configuration File!\nError: " + path("start.conf") + ": " + lastNumber},
        // A pair the file gives the wrong way round, a setting given twice: named
        // with the file (an option may still mend the first).
        {{"-cfg", qpath("reversed.conf")}, 2,
         "Wrong Configuration File!\nError: " + path("reversed.conf") + ": Pressure low must not exceed Pressure high\n"},
        {{"-cfg", qpath("reversed.conf"), "-pressure", "10 90", "-outdir", qpath("mended"), "-setup"}, 0,
         "Wrote " + path("mended") + "/Velkor.conf\n"},
        {{"-cfg", qpath("twice.conf")}, 2,
         "Wrong Configuration File!\nError: " + path("twice.conf") + ": Sensor is given 2 times\n"},
        {{"-cfg", qpath("empty.conf"), "-num", "1"}, 2,
         "Wrong Configuration File!\nError: " + path("empty.conf") + ": empty\n"},
        {{"-cfg", qpath("fifo.conf")}, 2,
         "Wrong Configuration File!\nError: " + path("fifo.conf") + ": not a regular file\n"},
        {{"-cfg", "/dev/zero", "-h"}, 0, usageStart},
        {{"-cfg", qpath("fifo.conf"), "-h"}, 0, usageStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RunResult run = run_program(c.args);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.errors, "");
        if (c.output == usageStart) {
            EXPECT_EQ(run.output.substr(0, c.output.size()), c.output);
        } else {
            EXPECT_EQ(run.output, c.output);
        }
    }
}

// A Velkor.conf already in the output directory that no reader could use (nested
// 40,000 levels deep) is replaced by the job's own settings.
TEST_F(HostileInputs, ADeeplyNestedSettingsFileInTheOutputDirectoryIsReplaced)
{
    ASSERT_TRUE(QDir().mkpath(qpath("out")));
    QByteArray deep;
    for (int i = 0; i < 40000; ++i)
        deep += "<a>";
    put("out/Velkor.conf", deep);
    const RunResult run = run_program({"-num", "1", "-seed", "5", "-outdir", qpath("out")});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.errors, "");
    set_defaults();
    ASSERT_TRUE(read_config_file(path("out/Velkor.conf")));
    EXPECT_EQ(RunSettings.seedValue, 5u);
}

// Inputs of an impressions-only job: damaged, huge, links that lead nowhere, into
// a loop or back into the input, a name that is not UTF-8, and the job's own
// output inside its input directory. The good ones are made; every other one is
// named; a second run makes no impressions of impressions.
TEST_F(HostileInputs, ImpressionsOnlyInputsAreMadeOrNamed)
{
    ASSERT_TRUE(QDir().mkpath(qpath("in/sub")));
    const std::vector<uchar> png = master_bytes("png");
    const std::vector<uchar> jpg = master_bytes("jpg");
    put("in/good.png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
    const std::string oddName = "in/sub/caf\xe9.png"; // Latin-1, not UTF-8
    {
        const int fd = ::open(path(oddName).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, png.data(), png.size()), ssize_t(png.size()));
        ::close(fd);
    }
    put("in/cut.jpg", QByteArray(reinterpret_cast<const char*>(jpg.data()), qsizetype(jpg.size() / 2)));
    QByteArray bomb(reinterpret_cast<const char*>(png.data()), 64);
    bomb[16] = 0, bomb[17] = 0, bomb[18] = char(0x75), bomb[19] = char(0x30); // 30000 wide
    bomb[20] = 0, bomb[21] = 0, bomb[22] = char(0x75), bomb[23] = char(0x30); // 30000 high
    put("in/bomb.png", bomb);
    ASSERT_EQ(::symlink("nowhere.png", path("in/gone.png").c_str()), 0);
    ASSERT_EQ(::symlink("loop.png", path("in/loop.png").c_str()), 0);
    ASSERT_EQ(::symlink(".", path("in/again").c_str()), 0);

    // The same seed in both rounds: without one each round would be another job.
    const QStringList job = {"-impr", "-indir", qpath("in"), "-ni", "1", "-seed", "4", "-outdir", qpath("in/out")};
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const RunResult run = run_program(job);
        EXPECT_EQ(run.exitStatus, 1); // skipped inputs are failures of the job
        EXPECT_EQ(run.errors, "");
        for (const std::string& line :
             {"Skipped " + path("in") + "/again: a link back into the input directory",
              "Skipped " + path("in") + "/gone.png: a link that leads nowhere",
              "Skipped " + path("in") + "/loop.png: a loop of links",
              "Skipped " + path("in") + "/./cut.jpg: the image data is damaged or cut short",
              "Skipped " + path("in") + "/./bomb.png: 30000 x 30000 pixels, impressions need 275 x 400"})
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
        EXPECT_TRUE(exists(path("in/out/Impression_1/good.png")));
        EXPECT_TRUE(exists(path("in/out/Impression_1/sub/caf\xe9.png")));
        EXPECT_FALSE(exists(path("in/out/Impression_1/cut.jpg")));
        EXPECT_FALSE(exists(path("in/out/Impression_1/out")));
        EXPECT_FALSE(exists(path("in/out/Impression_1/again")));
    }
    // Run on its own output tree, a job takes no impressions as inputs either.
    const RunResult again =
        run_program({"-impr", "-indir", qpath("in/out"), "-ni", "1", "-seed", "4", "-outdir", qpath("in/out")});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.output.find("No Image Files!"), std::string::npos) << again.output;
}

// A second job on a tree another job is writing into stops at once, naming the
// tree; the slices of one job share it.
TEST_F(HostileInputs, ATreeAnotherJobHoldsIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(qpath("out")));
    const int fd = ::open(path("out/.velkor-lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const RunResult blocked = run_program({"-num", "1", "-outdir", qpath("out")});
    EXPECT_EQ(blocked.exitStatus, 1);
    EXPECT_EQ(blocked.errors, "");
    EXPECT_EQ(blocked.output, "Error: Another job is writing into " + path("out") + "\n");
    EXPECT_FALSE(exists(path("out/Fingerprints")));

    ASSERT_EQ(::flock(fd, LOCK_SH), 0); // as a slice holds it
    EXPECT_EQ(run_program({"-num", "1", "-seed", "3", "-outdir", qpath("out")}).exitStatus, 1);
    const RunResult slice = run_program({"-start", "1", "-num", "1", "-seed", "3", "-outdir", qpath("out")});
    EXPECT_EQ(slice.exitStatus, 0) << slice.output;
    ::close(fd);
    EXPECT_EQ(run_program({"-num", "1", "-seed", "3", "-outdir", qpath("out")}).exitStatus, 0);
}

// A full disk: every image format is encoded in memory and written with checked
// writes, so a failed write leaves the old file and no partial one, and says why;
// a settings file that cannot be written keeps the old one whole.
TEST_F(HostileInputs, WritesOnAFullDiskKeepTheOldFiles)
{
    set_write_failure_hook([](const std::string&) { return true; });
    const cv::Mat image(400, 275, CV_8UC1, cv::Scalar(128));
    for (const char* type : {"jpg", "jpeg", "bmp", "png", "tif", "tiff"}) {
        SCOPED_TRACE(type);
        const std::string file = path(std::string("old.") + type);
        put(std::string("old.") + type, "old");
        std::string reason;
        EXPECT_FALSE(write_image_file(file, image, &reason));
        EXPECT_EQ(reason, "No space left on device");
        QFile old(QString::fromStdString(file));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
        EXPECT_FALSE(exists(partial_file_path(file)));
    }
    set_defaults();
    const QByteArray settings = "<Velkor>\n <FingerprintGen>\n  <NumFingerprints value=\"9\"/>\n </FingerprintGen>\n</Velkor>\n";
    put("Velkor.conf", settings);
    EXPECT_FALSE(write_config_file(path("Velkor.conf")));
    set_write_failure_hook(nullptr);
    QFile kept(qpath("Velkor.conf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), settings);
    EXPECT_FALSE(exists(partial_file_path(path("Velkor.conf"))));
}
