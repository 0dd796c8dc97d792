// The impression steps as one list: each step its own name and stream, and a step
// added to the list changes nothing of the others: the test-only step
// (VELKOR_TEST_STEP) adds its draws to the manifest and leaves every image and
// every other draw as it was.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "impression_pipeline.h"
#include "program_runner.h"

namespace {

TEST(ImpressionSteps, EveryStepHasANameAndAStreamOfItsOwn)
{
    std::set<std::string> names;
    std::set<uint32_t> streams;
    for (const noise::ImpressionStep* step : noise::impression_steps()) {
        EXPECT_TRUE(names.insert(step->name).second) << step->name;
        if (step->stream != Stream::None && step->stream != Stream::Impressions) {
            EXPECT_TRUE(streams.insert(uint32_t(step->stream)).second) << step->name;
        }
        EXPECT_NE(step->apply, nullptr);
        EXPECT_NE(step->active, nullptr);
    }
    // Streams of impressions 1 .. 1000000 of every step id never meet.
    std::set<uint64_t> seeds;
    for (Stream stream : {Stream::Impressions, Stream::Sensor, Stream::TestMark})
        for (int k : {1, 2, 1000000})
            seeds.insert(stream_seed(7, 3, stream, k));
    EXPECT_EQ(seeds.size(), 1u + 3u + 3u);
}

TEST(ImpressionSteps, AnAddedStepRecordsItsDrawsAndChangesNothingElse)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QStringList job = {"-num", "3", "-ni", "2", "-minutiae", "-masks", "-manifest", "-noise", "1 3",
                             "-rot", "10", "-trans", "5", "-seedmode", "index", "-seed", "3", "-itype", "png"};
    const QString off = temp.filePath("off"), on = temp.filePath("on");
    ASSERT_EQ(run_program(job + QStringList{"-outdir", off}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-outdir", on}, {"VELKOR_TEST_STEP=1"}).exitStatus, 0);
    int manifests = 0;
    for (const QString& file : job_files(off)) {
        const QByteArray before = file_bytes(off + "/" + file), after = file_bytes(on + "/" + file);
        if (!file.endsWith(".jsonl")) {
            EXPECT_EQ(before, after) << file.toStdString();
            continue;
        }
        ++manifests;
        // The step's key follows the specified impression's, null on a master's line.
        QString marked = QString::fromUtf8(after);
        EXPECT_EQ(marked.count("\"test_mark\": null"), file.startsWith("Manifest") ? 1 : 3);
        marked.remove(QRegularExpression(", \"test_mark\": [0-9.a-z]+"));
        EXPECT_EQ(marked.toUtf8(), before) << file.toStdString();
    }
    EXPECT_EQ(manifests, 3 + 1);
}

} // namespace
