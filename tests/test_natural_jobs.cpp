// Natural masters through the program, as a user runs them: -ridges natural with
// index seeds makes the same files for any thread count and any split into slices,
// every label kind, -verify, -resume and -pack tar work on them, the job's
// Velkor.conf records the choice (a classic job's does not name it, and
// "-ridges classic" writes what no -ridges writes), and a wrong word is refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "program_runner.h"

namespace {

class NaturalJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

const QStringList job = {"-num", "5", "-ni", "2", "-seed", "4", "-seedmode", "index", "-noise", "0 2",
                         "-rot", "10", "-trans", "5", "-itype", "png", "-meta", "-minutiae", "iso", "-masks",
                         "-manifest", "-fields", "-clean", "-ridges", "natural"};

// The files of a job below its root, without its settings files and manifest (a
// slice writes its own) and its lock.
QStringList made_files(const QString& root)
{
    QStringList files;
    for (const QString& file : job_files(root))
        if (!file.contains(".velkor-lock") && !file.startsWith("manifest"))
            files << file;
    return files;
}

bool same_made_files(const QString& a, const QString& b)
{
    const QStringList files = made_files(a);
    if (files.isEmpty() || files != made_files(b))
        return false;
    for (const QString& file : files)
        if (file_bytes(a + "/" + file) != file_bytes(b + "/" + file))
            return false;
    return true;
}

} // namespace

TEST_F(NaturalJobs, SameFilesForAnyThreadsAndSlices)
{
    const RunResult one = run_program(job + QStringList{"-numT", "1", "-outdir", out("one")});
    ASSERT_EQ(one.exitStatus, 0) << one.output;
    ASSERT_EQ(run_program(job + QStringList{"-numT", "3", "-outdir", out("three")}).exitStatus, 0);
    EXPECT_TRUE(same_made_files(out("one"), out("three")));
    EXPECT_GT(made_files(out("one")).size(), 60);

    QStringList first = job, second = job;
    first.replace(first.indexOf("-num") + 1, "2");
    second.replace(second.indexOf("-num") + 1, "3");
    ASSERT_EQ(run_program(first + QStringList{"-start", "1", "-outdir", out("sliced")}).exitStatus, 0);
    ASSERT_EQ(run_program(second + QStringList{"-start", "3", "-outdir", out("sliced")}).exitStatus, 0);
    EXPECT_TRUE(same_made_files(out("one"), out("sliced")));

    EXPECT_TRUE(file_bytes(out("one") + "/Velkor.conf").contains("<Ridges value=\"natural\"/>"));
    const RunResult verified = run_program({"-verify", out("one"), "-deep"});
    EXPECT_EQ(verified.exitStatus, 0) << verified.output;
}

// A job missing some of its files is made whole by -resume from its Velkor.conf,
// which must bring back the natural synthesis; the packed job verifies too.
TEST_F(NaturalJobs, ResumeAndPackKeepTheNaturalSynthesis)
{
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("whole")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("cut")}).exitStatus, 0);
    for (const QString& file : made_files(out("cut")))
        if (file.contains("/4.") || file.contains("/5.")) {
            ASSERT_TRUE(QFile::remove(out("cut") + "/" + file)) << file.toStdString();
        }
    const RunResult resumed = run_program({"-resume", out("cut")});
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.output;
    EXPECT_TRUE(same_made_files(out("whole"), out("cut")));

    const RunResult packed = run_program(job + QStringList{"-pack", "tar", "-outdir", out("packed")});
    ASSERT_EQ(packed.exitStatus, 0) << packed.output;
    EXPECT_EQ(run_program({"-verify", out("packed")}).exitStatus, 0);
}

TEST_F(NaturalJobs, ClassicIsTheDefaultAndWrongWordsAreRefused)
{
    const QStringList classic = {"-num", "2", "-ni", "1", "-seed", "4", "-seedmode", "index", "-itype", "png", "-meta"};
    ASSERT_EQ(run_program(classic + QStringList{"-outdir", out("default")}).exitStatus, 0);
    ASSERT_EQ(run_program(classic + QStringList{"-ridges", "classic", "-outdir", out("classic")}).exitStatus, 0);
    ASSERT_EQ(run_program(classic + QStringList{"-ridges", "natural", "-outdir", out("natural")}).exitStatus, 0);
    EXPECT_TRUE(same_made_files(out("default"), out("classic")));
    EXPECT_FALSE(file_bytes(out("default") + "/Velkor.conf").contains("Ridges"));
    EXPECT_FALSE(file_bytes(out("classic") + "/Velkor.conf").contains("Ridges"));
    const QString master = "/Fingerprints/fp_1/1.png";
    EXPECT_NE(file_bytes(out("default") + master), file_bytes(out("natural") + master));
    // The meta file names the class and points of the natural draw.
    EXPECT_TRUE(file_bytes(out("natural") + "/Meta Info/fp_1/1.txt").startsWith("Type : "));

    const RunResult wrong = run_program(classic + QStringList{"-ridges", "smooth", "-outdir", out("wrong")});
    EXPECT_EQ(wrong.exitStatus, 2);
    EXPECT_NE(wrong.output.find("-ridges"), std::string::npos) << wrong.output;
}
