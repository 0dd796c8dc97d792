// A job made in slices gets its whole-job files (manifest, shard index, pair lists)
// from -finish once every slice is done: the same files a job made in one piece
// writes, and none while a slice is missing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "program_runner.h"

namespace {

TEST(WholeJobFiles, FinishWritesWhatAJobInOnePieceWrites)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    for (const char* pack : {"none", "tar"}) {
        SCOPED_TRACE(pack);
        const QStringList job = {"-num", "7", "-npd", "3", "-ni", "3", "-minutiae", "-manifest", "-protocol", "fvc",
                                 "-seedmode", "index", "-seed", "2", "-itype", "png", "-pack", pack};
        const QString one = temp.filePath(QString("one_") + pack), sliced = temp.filePath(QString("sliced_") + pack);
        ASSERT_EQ(run_program(job + QStringList{"-outdir", one}).exitStatus, 0);
        ASSERT_EQ(run_program(job + QStringList{"-setup", "-outdir", sliced}).exitStatus, 0);
        const QString config = sliced + "/Velkor.conf";
        ASSERT_EQ(run_program({"-cfg", config, "-start", "1", "-num", "3"}).exitStatus, 0);
        // A slice missing: nothing of the whole job is written.
        const RunResult early = run_program({"-finish", sliced});
        EXPECT_EQ(early.exitStatus, 1) << early.output;
        EXPECT_NE(early.output.find("is not complete"), std::string::npos) << early.output;
        EXPECT_FALSE(QFile::exists(sliced + "/pairs-genuine.txt"));
        ASSERT_EQ(run_program({"-cfg", config, "-start", "4", "-num", "4"}).exitStatus, 0);
        const RunResult finished = run_program({"-finish", sliced});
        ASSERT_EQ(finished.exitStatus, 0) << finished.output;
        QStringList whole = {"pairs-genuine.txt", "pairs-impostor.txt", "correspondences.jsonl", "manifest.jsonl"};
        if (QString(pack) == "tar")
            whole << "Shards/shardindex.json";
        for (const QString& name : whole)
            EXPECT_EQ(file_bytes(sliced + "/" + name), file_bytes(one + "/" + name)) << name.toStdString();
        // 7 fingers of 3: 21 genuine pairs and 21 impostor pairs, across the slices.
        EXPECT_EQ(file_bytes(sliced + "/pairs-impostor.txt").count('\n'), 21);
        EXPECT_EQ(run_program({"-verify", sliced}).exitStatus, 0);
    }
    ASSERT_EQ(run_program({"-num", "2", "-outdir", temp.filePath("plain")}).exitStatus, 0);
    const RunResult nothing = run_program({"-finish", temp.filePath("plain")});
    EXPECT_EQ(nothing.exitStatus, 0);
    EXPECT_NE(nothing.output.find("Nothing to write"), std::string::npos) << nothing.output;
    EXPECT_EQ(run_program({"-finish", temp.filePath("plain"), "-num", "3"}).exitStatus, 2);
}

} // namespace
