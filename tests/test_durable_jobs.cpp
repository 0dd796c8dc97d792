// Reproducible, durable and resumable jobs, run as a user runs them: the same
// files whatever the number of threads, slices of one job that add up to the whole,
// files that appear whole or not at all, interruption by a signal, and -resume.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <climits>
#include <csignal>

#include "output_layout.h"
#include "program_runner.h"

namespace {

class DurableJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

const QStringList aJob = {"-seed", "4711", "-meta", "-ni", "2", "-noise", "1 4", "-scratch", "0 3",
                          "-rot", "12", "-trans", "6", "-itype", "png", "-npd", "7"};

// Files left half-written under a temporary name anywhere in a tree.
QStringList partial_files(const QString& root)
{
    QStringList found;
    for (const QString& f : tree(root))
        if (f.endsWith(".part"))
            found << f;
    return found;
}

// With either seed mode the impressions of a fingerprint depend only on the job's
// seed; with index seeds the masters do not depend on the threads either.
TEST_F(DurableJobs, ThreadCountDoesNotChangeTheFiles)
{
    for (const char* mode : {"worker", "index"}) {
        SCOPED_TRACE(mode);
        const QString one = out(QString("one_") + mode), two = out(QString("two_") + mode);
        const QStringList job = aJob + QStringList{"-num", "9", "-seedmode", mode};
        ASSERT_EQ(run_program(job + QStringList{"-numT", "1", "-outdir", one}).exitStatus, 0);
        ASSERT_EQ(run_program(job + QStringList{"-numT", "2", "-outdir", two}).exitStatus, 0);
        int sameImpressions = 0, sameMasters = 0;
        for (int n = 1; n <= 9; ++n) {
            const QString dir = QString("/fp_%1/%2.png").arg(directory_number(n, 7)).arg(n);
            sameMasters += file_bytes(one + "/Fingerprints" + dir) == file_bytes(two + "/Fingerprints" + dir);
            for (int k = 1; k <= 2; ++k) {
                const QString impression = QString("/Impression_%1").arg(k) + dir;
                ASSERT_FALSE(file_bytes(one + impression).isEmpty());
                // A worker-seeded master differs with the threads, and its
                // impressions with it; fingerprint 1 is made by worker 1 alike.
                if (QString(mode) == "index" || n == 1)
                    sameImpressions += file_bytes(one + impression) == file_bytes(two + impression);
            }
        }
        if (QString(mode) == "index") {
            EXPECT_EQ(sameMasters, 9);
            EXPECT_EQ(sameImpressions, 18);
            EXPECT_EQ(identical_files(one, two), 9 * 4);
        } else {
            EXPECT_EQ(sameImpressions, 2);
        }
    }
    // Two runs of one worker-seeded job with two threads are identical too.
    ASSERT_EQ(run_program(aJob + QStringList{"-num", "9", "-numT", "2", "-outdir", out("again")}).exitStatus, 0);
    EXPECT_EQ(identical_files(out("two_worker"), out("again")), 9 * 4);
}

// An impressions-only job: the seed decides the impressions, the threads do not.
TEST_F(DurableJobs, ImpressionsOnlyFollowTheSeed)
{
    ASSERT_EQ(run_program({"-num", "5", "-seed", "3", "-itype", "png", "-outdir", out("masters")}).exitStatus, 0);
    const QString input = out("masters/Fingerprints");
    auto impressions = [&](const QString& name, const QString& seed, const QString& threads) {
        const RunResult run = run_program({"-indir", input, "-impr", "-ni", "2", "-noise", "1 3", "-seed", seed,
                                           "-numT", threads, "-outdir", out(name)});
        EXPECT_EQ(run.exitStatus, 0) << run.output;
    };
    impressions("s3", "3", "1");
    impressions("s3_two_threads", "3", "2");
    impressions("s4", "4", "1");
    EXPECT_EQ(identical_files(out("s3"), out("s3_two_threads")), 10);
    EXPECT_EQ(identical_files(out("s3"), out("s4")), 0);
    EXPECT_TRUE(file_bytes(out("s3/Velkor.conf")).contains("<customSeed value=\"1\" seedValue=\"3\"/>"));
}

// Index seeds: two slices written into one tree make the whole job.
TEST_F(DurableJobs, SlicesAddUpToTheWholeJob)
{
    const QStringList job = aJob + QStringList{"-seedmode", "index", "-numT", "2"};
    ASSERT_EQ(run_program(job + QStringList{"-num", "40", "-outdir", out("whole")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-start", "21", "-num", "20", "-outdir", out("sliced")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-start", "1", "-num", "20", "-outdir", out("sliced")}).exitStatus, 0);
    EXPECT_EQ(identical_files(out("whole"), out("sliced")), 40 * 4);
    // Each slice kept its own settings; neither wrote the job's file.
    EXPECT_TRUE(QFileInfo::exists(out("sliced/Velkor-21-40.conf")));
    EXPECT_TRUE(QFileInfo::exists(out("sliced/Velkor-1-20.conf")));
    EXPECT_FALSE(QFileInfo::exists(out("sliced/Velkor.conf")));
}

// A job killed while a file is half written leaves it under a temporary name only;
// -resume then completes the tree as an uninterrupted run would have made it.
TEST_F(DurableJobs, KilledJobResumesToTheSameTree)
{
    const QStringList job = QStringList{"-num", "300", "-seedmode", "index", "-npd", "50", "-meta", "-ni", "1",
                                        "-itype", "bmp", "-seed", "99", "-numT", "2"};
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("whole")}).exitStatus, 0);
    // Files: 3 per fingerprint, written in turn by two workers.
    for (const int killAt : {2, 317, 899}) {
        SCOPED_TRACE(killAt);
        const QString dir = out(QString("killed_%1").arg(killAt));
        const RunResult killed =
            run_program(job + QStringList{"-outdir", dir}, {QString("VELKOR_TEST_KILL_AT_FILE=%1").arg(killAt)});
        EXPECT_EQ(killed.exitStatus, -1); // ended by SIGKILL
        EXPECT_FALSE(partial_files(dir).isEmpty());
        EXPECT_LT(job_files(dir).size(), 900);
        const RunResult resumed = run_program({"-resume", dir});
        ASSERT_EQ(resumed.exitStatus, 0) << resumed.output;
        EXPECT_TRUE(partial_files(dir).isEmpty());
        EXPECT_EQ(identical_files(out("whole"), dir), 900);
        EXPECT_EQ(file_bytes(out("whole/Velkor.conf")).replace(out("whole").toUtf8(), "X"),
                  file_bytes(dir + "/Velkor.conf").replace(dir.toUtf8(), "X"));
    }
    // Resuming a finished job makes nothing.
    const RunResult nothing = run_program({"-resume", out("whole")});
    EXPECT_EQ(nothing.exitStatus, 0);
}

TEST_F(DurableJobs, ResumeRejectsWhatItCannotContinue)
{
    ASSERT_EQ(run_program({"-num", "1", "-outdir", out("worker")}).exitStatus, 0);
    ASSERT_EQ(run_program({"-num", "1", "-seedmode", "index", "-outdir", out("index"), "-setup"}).exitStatus, 0);
    const struct {
        const char* name;
        QStringList args;
        std::string output;
    } cases[] = {
        {"worker seeds", {"-resume", out("worker")}, "Error: -resume needs a job made with -seedmode index\n"},
        {"other options", {"-resume", out("worker"), "-num", "3"},
         "Error: -resume takes its settings from the job's directory; give it alone or with -data and -numT: -resume "
         "<path> [-data <dir>] [-numT <number>]\n"},
        {"threads out of range", {"-resume", out("index"), "-numT", "0"},
         "Error: -numT takes a whole number from 1 to 1024\n"},
        {"no job there", {"-resume", out("nothing")},
         "Error: -resume: " + out("nothing").toStdString() + "/Velkor.conf cannot be read or holds no fingerprint job\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(c.args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output, c.output);
    }
}

// A job made with -data resumes with -data (and with another number of threads): the
// tree is the one of one run.
TEST_F(DurableJobs, ResumeTakesTheDataAndTheThreadsAnew)
{
    const QString data = out("data");
    ASSERT_TRUE(QDir().mkpath(data));
    for (const char* dir : {"Filterbank", "noise_blob", "Densitymaps"})
        ASSERT_TRUE(QFile::link(VELKOR_BINARY_DIR "/" + QString(dir), data + "/" + dir));
    // A copy of the program that finds no data of its own.
    const QString program = out("bin/velkor");
    ASSERT_TRUE(QDir().mkpath(out("bin")));
    ASSERT_TRUE(QFile::copy(VELKOR_PROGRAM, program));
    const QStringList job = {"-num", "12", "-ni", "1", "-seedmode", "index", "-seed", "6", "-itype", "png"};
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("whole")}).exitStatus, 0);
    const QString dir = out("stopped");
    EXPECT_EQ(run_program(job + QStringList{"-data", data, "-numT", "2", "-outdir", dir},
                          {"VELKOR_TEST_SIGNAL_AT_ITEM=6:15"}, "/", program)
                  .exitStatus,
              143);
    EXPECT_EQ(run_program({"-resume", dir}, {}, "/", program).exitStatus, 1); // no data without -data
    const RunResult resumed = run_program({"-resume", dir, "-data", data, "-numT", "1"}, {}, "/", program);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.output;
    EXPECT_EQ(identical_files(out("whole"), dir), 12 * 2);
}

// SIGINT and SIGTERM: the workers finish the fingerprint in hand, the job says how
// far it got, no file is left half written.
TEST_F(DurableJobs, SignalsStopTheJobCleanly)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const QString dir = out(QString("signal_%1").arg(signal));
        QProcess process;
        process.setWorkingDirectory(VELKOR_BINARY_DIR);
        process.start(VELKOR_PROGRAM, {"-num", "2000", "-ni", "2", "-numT", "2", "-outdir", dir});
        // Wait for the first reported fingerprint on the progress line.
        QByteArray output;
        while (!output.contains(" 1 / 2000") && process.waitForReadyRead(60000))
            output += process.readAllStandardOutput();
        ASSERT_TRUE(output.contains(" 1 / 2000"));
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(60000));
        output += process.readAllStandardOutput();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_EQ(process.readAllStandardError(), QByteArray());
        const int made = int(job_files(dir).filter(QRegularExpression("^Fingerprints/")).size());
        EXPECT_GE(made, 1);
        EXPECT_LT(made, 2000);
        EXPECT_TRUE(output.endsWith(QString("\nInterrupted: %1 of 2000 fingerprints written\n").arg(made).toUtf8()))
            << output.right(200).toStdString();
        // Every master that was made has its impressions: the job stopped between
        // fingerprints.
        EXPECT_EQ(job_files(dir).size(), made * 3);
        EXPECT_TRUE(partial_files(dir).isEmpty());
    }
}

// A job stopped by a signal keeps every fingerprint it reported, loose or packed
// (a packed directory that is not complete keeps them in its log), and -resume makes
// only the others: the tree is then the one an uninterrupted run makes. SIGKILL
// gives no last line; the fingerprints it stopped are made again.
TEST_F(DurableJobs, AnInterruptedJobLosesNothingLooseOrPacked)
{
    const QStringList job = {"-num", "80", "-ni", "1", "-meta", "-itype", "png", "-seedmode", "index",
                             "-seed", "321", "-numT", "2"};
    const struct {
        const char* name;
        QStringList options;
        int files;
    } layouts[] = {{"loose", {}, 80 * 3},
                   // The tar files and their shard index.
                   {"one tar file", {"-pack", "tar"}, 1 + 1},
                   {"tar files of 25", {"-pack", "tar", "-npd", "25"}, 4 + 1}};
    for (const auto& layout : layouts) {
        const QString reference = out(QString("reference %1").arg(layout.name));
        ASSERT_EQ(run_program(job + layout.options + QStringList{"-outdir", reference}).exitStatus, 0);
        for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(layout.name) + ", signal " + std::to_string(signal));
            const QString dir = out(QString("%1 %2").arg(layout.name).arg(signal));
            // The signal comes just before fingerprint 30 is begun.
            const RunResult stoppedRun = run_program(job + layout.options + QStringList{"-outdir", dir},
                                                     {QString("VELKOR_TEST_SIGNAL_AT_ITEM=30:%1").arg(signal)});
            const QString output = QString::fromStdString(stoppedRun.output);
            const RunResult resumed = run_program({"-resume", dir});
            ASSERT_EQ(resumed.exitStatus, 0) << resumed.output;
            EXPECT_EQ(identical_files(reference, dir), layout.files);
            EXPECT_TRUE(partial_files(dir).isEmpty()) << partial_files(dir).join(' ').toStdString();
            if (signal == SIGKILL) {
                EXPECT_EQ(stoppedRun.exitStatus, -1);
                continue;
            }
            EXPECT_EQ(stoppedRun.exitStatus, 128 + signal);
            const QRegularExpressionMatch stopped =
                QRegularExpression("\nInterrupted: (\\d+) of 80 fingerprints written\n$").match(output);
            ASSERT_TRUE(stopped.hasMatch()) << output.right(300).toStdString();
            // Before number 30 its worker (the even numbers) had made 2 to 28.
            const int kept = stopped.captured(1).toInt();
            EXPECT_GE(kept, 14);
            EXPECT_LT(kept, 80);
            // The resumed run made exactly the others.
            EXPECT_NE(resumed.output.find(" 1 / " + std::to_string(80 - kept) + ","), std::string::npos) << resumed.output;
            EXPECT_EQ(resumed.output.find(" / 80,"), std::string::npos) << resumed.output;
        }
    }
}

TEST(DirectoryNumbers, ExactForEveryInt)
{
    EXPECT_EQ(directory_number(1, 1000), 1);
    EXPECT_EQ(directory_number(1000, 1000), 1);
    EXPECT_EQ(directory_number(1001, 1000), 2);
    EXPECT_EQ(directory_number(16777216, 1000), 16778);
    EXPECT_EQ(directory_number(16777217, 1000), 16778);
    EXPECT_EQ(directory_number(16778000, 1000), 16778);
    EXPECT_EQ(directory_number(16778001, 1000), 16779);
    EXPECT_EQ(directory_number(16777217, 1), 16777217);
    EXPECT_EQ(directory_number(INT_MAX, 1000), 2147484);
    EXPECT_EQ(directory_number(INT_MAX, 1), INT_MAX);
    EXPECT_EQ(directory_number(INT_MAX - 1, INT_MAX), 1);
    EXPECT_EQ(directory_number(0, 1000), 0);
}

} // namespace
