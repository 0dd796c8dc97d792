// What a run says when things go wrong, run as a user runs it: the fingerprints
// that could not be made are named with their reason, the last line counts what is
// on disk, a run with nothing left to make says so, a job that cannot start says why
// as an error, and a run short of memory or threads ends with our words instead of
// an abort.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "program_runner.h"

namespace {

class FaultReports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

int files_below(const QString& dir)
{
    int n = 0;
    for (const QString& f : tree(dir))
        n += !f.endsWith("/");
    return n;
}

// Maps 1001 to 2000 keep their headers (the set's check passes) but lose their
// pixels: each fingerprint that draws one is named with the map, none is blamed on
// the output, and the last line counts the masters that are there.
TEST_F(FaultReports, DamagedDensityMapsAreNamedAndOnlyWhatIsMadeIsCounted)
{
    const QString data = out("data");
    ASSERT_TRUE(QDir().mkpath(data + "/Densitymaps"));
    for (const char* dir : {"Filterbank", "noise_blob"})
        ASSERT_TRUE(QFile::link(VELKOR_BINARY_DIR "/" + QString(dir), data + "/" + dir));
    for (int n = 1; n <= 2000; ++n) {
        const QString name = QString("/Densitymaps/%1.jpeg").arg(n);
        QByteArray bytes = file_bytes(VELKOR_BINARY_DIR + name);
        ASSERT_FALSE(bytes.isEmpty());
        if (n > 1000)
            bytes.truncate(104); // the frame header ends at byte 102, the Huffman tables follow
        QFile map(data + name);
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write(bytes);
    }
    const RunResult run = run_program({"-num", "40", "-ni", "1", "-meta", "-itype", "png", "-seedmode", "index",
                                       "-seed", "5", "-numT", "2", "-data", data, "-outdir", out("job")});
    EXPECT_EQ(run.exitStatus, 1);
    const QString output = QString::fromStdString(run.output);
    EXPECT_FALSE(output.contains("Cannot write")) << run.output;
    const QRegularExpression named("^Fingerprint [0-9]+ not made: density map " + QRegularExpression::escape(data) +
                                       "/Densitymaps/(1[0-9]{3}|2000)\\.jpeg cannot be read or differs in size from the "
                                       "others$",
                                   QRegularExpression::MultilineOption);
    const int notMade = int(output.count(named));
    const int masters = files_below(out("job/Fingerprints"));
    EXPECT_GT(notMade, 5);
    EXPECT_EQ(masters + notMade, 40);
    EXPECT_EQ(files_below(out("job/Meta Info")), masters);
    EXPECT_TRUE(output.contains(QString("\n%1 masters, %1 impressions, %1 meta files in %2, ")
                                    .arg(masters)
                                    .arg(out("job"))))
        << run.output;
    EXPECT_TRUE(output.endsWith(QString(" masters/s, %1 failed (listed above)\n").arg(notMade))) << run.output;
}

// -keep over a finished slice and -resume of a finished job end their line and say
// that nothing was left (before, they stopped mid-line without a last line).
TEST_F(FaultReports, NothingLeftToMakeIsSaid)
{
    const QStringList job = {"-num", "6", "-seedmode", "index", "-seed", "8", "-itype", "png", "-outdir", out("done")};
    ASSERT_EQ(run_program(job).exitStatus, 0);
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {{"-keep", job + QStringList{"-keep"}}, {"-resume", {"-resume", out("done")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(c.args);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(QString::fromStdString(run.output).endsWith("\nNothing to make: all 6 fingerprints are in " +
                                                                  out("done") + "\n"))
            << run.output;
    }
}

// Short of memory, at limits that stop the run in different places (the workers'
// set-up, their threads, a fingerprint, the reports): always our words and exit
// status 1, never an abort, nothing on standard error.
TEST_F(FaultReports, ARunShortOfMemoryEndsWithALineOfOurs)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limits allow";
#endif
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    ASSERT_FALSE(prlimit.isEmpty());
    for (const char* limit : {"250000000", "300000000", "340000000", "360000000", "400000000"}) {
        SCOPED_TRACE(limit);
        QDir(out("oom")).removeRecursively();
        const RunResult run = run_program({"--as=" + QString(limit), VELKOR_PROGRAM, "-num", "20", "-ni", "2",
                                           "-fields", "-clean", "-numT", "8", "-outdir", out("oom")},
                                          {}, VELKOR_BINARY_DIR, prlimit);
        // Done, or stopped in our words; never an abort (exit status 134).
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << "\n" << run.output;
        EXPECT_EQ(run.errors, "");
        const QString output = QString::fromStdString(run.output);
        if (run.exitStatus == 1)
            EXPECT_TRUE(output.contains("out of memory") || output.contains("Cannot start 8 worker threads"))
                << run.output;
        else
            EXPECT_TRUE(output.contains("\n20 masters, 40 impressions in ")) << run.output;
    }
}

// More worker threads than the memory allows: the job stops before it makes
// anything and says to give fewer.
TEST_F(FaultReports, MoreThreadsThanTheSystemGivesStopTheJobAtOnce)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limits allow";
#endif
    const QString prlimit = QStandardPaths::findExecutable("prlimit");
    ASSERT_FALSE(prlimit.isEmpty());
    const RunResult run = run_program(
        {"--as=2000000000", VELKOR_PROGRAM, "-num", "3000", "-numT", "1024", "-outdir", out("threads")}, {},
        VELKOR_BINARY_DIR, prlimit);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(QRegularExpression("\nError: Cannot (start 1024 worker threads: the system started only [0-9]+|set up "
                                   "1024 workers: out of memory \\(worker [0-9]+ could not be made\\)); give fewer "
                                   "threads \\(-numT\\)\n$")
                    .match(QString::fromStdString(run.output))
                    .hasMatch())
        << run.output;
    EXPECT_EQ(files_below(out("threads/Fingerprints")), 0);
}

} // namespace
