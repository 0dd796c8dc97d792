// The switches that force the plain reference form of a fast stage (master
// filtering, the ridge kernels, the impression steps, the minutiae thinning) change
// how the files are computed, never what they hold: a small job run with each
// switch writes the same tree, byte for byte, as the same job without it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "file_tree.h"
#include "program_runner.h"

namespace {

// Masters, impressions, meta-info files and both minutiae label files.
const QStringList smallJob = {"-num", "3", "-ni", "2", "-meta", "-seed", "7", "-numT", "1",
                              "-itype", "png", "-minutiae", "iso", "-noise", "1 3", "-scratch", "1 2",
                              "-rot", "8", "-trans", "4"};

TEST(ReferenceSwitches, EverySwitchWritesTheSameFiles)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString plain = temp.filePath("plain");
    const RunResult run = run_program(smallJob + QStringList{"-outdir", plain});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const int files = int(job_files(plain).size());
    // 3 masters, 6 impressions, 3 meta files, a .xyt and a .fmr for each of the 9 images.
    ASSERT_EQ(files, 30) << job_files(plain).join(" ").toStdString();

    for (const char* variable : {"VELKOR_REFERENCE_FILTER", "VELKOR_NO_SIMD", "VELKOR_REFERENCE_IMPRESSIONS",
                                 "VELKOR_REFERENCE_MINUTIAE"}) {
        SCOPED_TRACE(variable);
        const QString switched = temp.filePath(variable);
        const RunResult withSwitch =
            run_program(smallJob + QStringList{"-outdir", switched}, {QString(variable) + "=1"});
        ASSERT_EQ(withSwitch.exitStatus, 0) << withSwitch.output;
        EXPECT_EQ(identical_files(plain, switched), files);
    }
}

} // namespace
