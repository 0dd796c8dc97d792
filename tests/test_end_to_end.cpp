// The built program on small jobs: exit statuses, standard output, the output
// tree, the meta-info files, and reproducibility across runs and through the
// configuration file a job writes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "file_tree.h"
#include "program_runner.h"

namespace {

// Masters and meta-info files of two job directories are byte-identical.
void expect_same_masters(const QString& a, const QString& b, int count)
{
    int compared = 0;
    for (const QString& f : tree(a)) {
        if (!(f.startsWith("Fingerprints/") || f.startsWith("Meta Info/")) || f.endsWith("/"))
            continue;
        const QByteArray bytes = file_bytes(a + "/" + f);
        EXPECT_FALSE(bytes.isEmpty()) << f.toStdString();
        EXPECT_EQ(bytes, file_bytes(b + "/" + f)) << f.toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, count);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

const std::string emptyBar = "[" + std::string(50, '.') + "]";
const std::string fullBar = "[" + std::string(50, '=') + "]";

TEST_F(EndToEnd, SmallJobMakesTheTreeAndMetaInfo)
{
    const RunResult run = run_program(
        {"-num", "5", "-numT", "2", "-seed", "123", "-meta", "-ni", "1", "-itype", "png", "-outdir", out("job")});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.errors, "");

    // Standard output (a pipe): the two labels, the progress, the completion, the
    // summary, each a line of its own.
    const std::string head = emptyBar + "   0% Creating directories\n" + emptyBar + "   0% Generating Fingerprints\n";
    const std::string completion = fullBar + "   100%  Fingerprint generation complete\n";
    EXPECT_EQ(run.output.substr(0, head.size()), head);
    const size_t end = run.output.rfind(completion);
    ASSERT_NE(end, std::string::npos) << run.output;
    const QString summary = QString::fromStdString(run.output.substr(end + completion.size()));
    EXPECT_TRUE(QRegularExpression("^5 masters, 5 impressions, 5 meta files in " +
                                   QRegularExpression::escape(out("job")) + ", [0-9]+\\.[0-9] s, [0-9]+\\.[0-9] masters/s\n$")
                    .match(summary)
                    .hasMatch())
        << summary.toStdString();
    // The first progress line at once; the others within the same second are left
    // out of a pipe.
    EXPECT_NE(run.output.find("20%  Generating Fingerprints 1 / 5, Remaining Time "), std::string::npos) << run.output;

    QStringList expected = {"Fingerprints/", "Fingerprints/fp_1/", "Impression_1/", "Impression_1/fp_1/",
                            "Meta Info/", "Meta Info/fp_1/", "Velkor.conf"};
    for (int n = 1; n <= 5; ++n)
        expected << QString("Fingerprints/fp_1/%1.png").arg(n) << QString("Impression_1/fp_1/%1.png").arg(n)
                 << QString("Meta Info/fp_1/%1.txt").arg(n);
    expected.sort();
    EXPECT_EQ(tree(out("job")), expected);

    // Each meta-info file: the class line, then its points, one per line.
    const QRegularExpression number("^-?[0-9]+(\\.[0-9]+)?$");
    for (int n = 1; n <= 5; ++n) {
        const QString text = QString::fromUtf8(file_bytes(out("job") + QString("/Meta Info/fp_1/%1.txt").arg(n)));
        ASSERT_TRUE(text.endsWith("\n"));
        const QStringList lines = text.chopped(1).split("\n");
        const QString type = lines.value(0);
        int expectedLines = 0;
        if (type == "Type : Arch")
            expectedLines = 2;
        else if (type == "Type : Tented Arch" || type == "Type : Right Loop" || type == "Type : Left Loop")
            expectedLines = 3;
        else if (type == "Type : Double Loop" || type == "Type : Whorl")
            expectedLines = 5;
        ASSERT_NE(expectedLines, 0) << type.toStdString();
        ASSERT_EQ(lines.size(), expectedLines) << text.toStdString();
        if (expectedLines == 2) {
            EXPECT_TRUE(number.match(lines[1]).hasMatch()) << lines[1].toStdString();
            continue;
        }
        const int loops = expectedLines == 3 ? 1 : 2;
        for (int i = 1; i < expectedLines; ++i) {
            const QString prefix = i <= loops ? "Loop  : " : "Delta : ";
            ASSERT_TRUE(lines[i].startsWith(prefix)) << lines[i].toStdString();
            const QStringList xy = lines[i].mid(prefix.size()).split("\t");
            ASSERT_EQ(xy.size(), 2) << lines[i].toStdString();
            EXPECT_TRUE(number.match(xy[0]).hasMatch() && number.match(xy[1]).hasMatch()) << lines[i].toStdString();
        }
    }

    const QByteArray config = file_bytes(out("job/Velkor.conf"));
    EXPECT_TRUE(config.contains("<customSeed value=\"1\" seedValue=\"123\"/>")) << config.toStdString();
    EXPECT_TRUE(config.contains("<ImageType value=\"3\"/>"));
    EXPECT_TRUE(config.contains("<NumThreads value=\"2\"/>"));
}

TEST_F(EndToEnd, MastersAreReproducibleAcrossRunsAndThroughTheConfigurationFile)
{
    const QStringList job = {"-num", "6", "-numT", "3", "-seed", "987654", "-meta", "-cdist", "natural", "-npd", "4",
                             "-ni", "2", "-noise", "0 3", "-scratch", "0 2", "-rot", "8", "-trans", "4"};
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("a")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("b")}).exitStatus, 0);
    expect_same_masters(out("a"), out("b"), 12);
    // Impressions too: each fingerprint's impressions come from its own stream.
    EXPECT_EQ(identical_files(out("a"), out("b")), 24);

    // The configuration file of the first job, with another output directory.
    const RunResult again = run_program({"-cfg", out("a/Velkor.conf"), "-outdir", out("c")});
    ASSERT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_EQ(again.output.find("Wrong Configuration File!"), std::string::npos);
    EXPECT_EQ(tree(out("a")), tree(out("c")));
    expect_same_masters(out("a"), out("c"), 12);
    EXPECT_EQ(identical_files(out("a"), out("c")), 24);

    // A clock seed is stored too, so a job without -seed is reproducible as well.
    ASSERT_EQ(run_program({"-num", "2", "-outdir", out("d")}).exitStatus, 0);
    ASSERT_EQ(run_program({"-cfg", out("d/Velkor.conf"), "-outdir", out("e")}).exitStatus, 0);
    expect_same_masters(out("d"), out("e"), 2);
}

TEST_F(EndToEnd, ExitStatusesAndMessages)
{
    const QString deep = out("x/y/z");
    const QString blocked = out("file/y/z");
    QFile file(out("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        const char* name;
        QStringList args;
        int exitStatus;
        std::string output; // exact; empty: only the start is checked below
        std::string start;
    } cases[] = {
        {"help", {"-h"}, 0, "", "Usage: 1. Velkor -num <number> [options]\n"},
        {"help, long form", {"--help"}, 0, "", "Usage: 1. Velkor -num <number> [options]\n"},
        {"version", {"-v"}, 0, "Velkor " VELKOR_PROJECT_VERSION "\n", ""},
        {"version, long form", {"--version"}, 0, "Velkor " VELKOR_PROJECT_VERSION "\n", ""},
        {"unknown option", {"-num", "1", "-number", "5"}, 2, "",
         "Unknown option: -number\nUsage: 1. Velkor -num <number> [options]\n"},
        {"value missing", {"-num"}, 2, "", "Usage: 1. Velkor -num <number> [options]\n"},
        {"threads below one", {"-numT", "0"}, 2, "Error: -numT takes a whole number from 1 to 1024\n", ""},
        {"directories below one", {"-npd", "-3"}, 2, "Error: -npd takes a whole number from 1 to 2147483647\n", ""},
        {"image type not writable", {"-itype", "doc"}, 2,
         "Error: -itype takes an image type that can be written, such as jpg, jpeg, bmp, png, tif or tiff\n", ""},
        {"indir without impr", {"-indir", "in"}, 2, "Error: -indir used only with -impr!\n\n", ""},
        {"output below a file", {"-num", "1", "-outdir", blocked}, 1,
         "Error: Cannot create directory: " + blocked.toStdString() + ": Not a directory\n", ""},
        {"output parents missing", {"-num", "0", "-outdir", deep}, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(c.args);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.errors, "");
        if (!c.output.empty())
            EXPECT_EQ(run.output, c.output);
        else
            EXPECT_EQ(run.output.substr(0, c.start.size()), c.start);
    }
    EXPECT_TRUE(QFileInfo(deep + "/Velkor.conf").isFile()); // the missing parents were made
}

TEST_F(EndToEnd, ConfigurationFileThatCannotBeWrittenEndsTheRun)
{
    const QString config = out("c/Velkor.conf");
    ASSERT_TRUE(QDir().mkpath(config)); // a directory where the file belongs
    const RunResult run = run_program({"-num", "2", "-outdir", out("c")});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string expected = emptyBar + "   0% Creating directories\n" + emptyBar +
                                 "   0% Generating Fingerprints\nError: Cannot create config file " +
                                 config.toStdString() + ": a directory, not a file\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_FALSE(QFileInfo::exists(out("c/Fingerprints/fp_1/1.jpg")));
}

TEST_F(EndToEnd, UnwritableFileEndsWithStatusOne)
{
    ASSERT_TRUE(QDir().mkpath(out("f/Fingerprints/fp_1/2.jpg")));
    const RunResult run = run_program({"-num", "3", "-outdir", out("f")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("\nCannot write " + out("f/Fingerprints/fp_1/2.jpg").toStdString() + ": Is a directory\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(QFileInfo(out("f/Fingerprints/fp_1/1.jpg")).isFile());
    EXPECT_TRUE(QFileInfo(out("f/Fingerprints/fp_1/3.jpg")).isFile());
}

TEST_F(EndToEnd, BrokenDensityMapsStopTheJobBeforeAnythingIsMade)
{
    // A run directory with the real filter bank and blobs but only one density map.
    const QString run = out("rundir");
    ASSERT_TRUE(QDir().mkpath(run + "/Densitymaps"));
    ASSERT_TRUE(QFile::link(QString(VELKOR_BINARY_DIR) + "/Filterbank", run + "/Filterbank"));
    ASSERT_TRUE(QFile::link(QString(VELKOR_BINARY_DIR) + "/noise_blob", run + "/noise_blob"));
    ASSERT_TRUE(QFile::copy(QString(VELKOR_BINARY_DIR) + "/Densitymaps/1.jpeg", run + "/Densitymaps/1.jpeg"));
    QProcess process;
    process.setWorkingDirectory(run);
    process.start(VELKOR_PROGRAM, {"-num", "1", "-outdir", out("never")});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              "Error: Not able to load Density Maps.\n./Densitymaps/2.jpeg: missing or unreadable\n");
    EXPECT_FALSE(QFileInfo::exists(out("never")));
}

// A run directory whose installed data lacks one file: the program names it and
// ends with status 1 before anything is made.
TEST_F(EndToEnd, MissingResourceStopsTheRun)
{
    struct Case {
        const char* name;
        const char* missing;  // below the run directory
        std::string output;
    };
    const Case cases[] = {
        {"filter", "Filterbank/57/3.bmp", "Error: Not able to load Filter Bank.\n./Filterbank/57/3.bmp: file is missing\n"},
        {"blob", "noise_blob/1.png", "Error: Not able to load Noise Blobs.\nnoise_blob/1.png: file is missing\n"},
    };
    const QString data = VELKOR_BINARY_DIR;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data linked file by file, but for the missing one.
        const QString run = out(QString("run_") + c.name);
        for (const QString& folder : {QString("Filterbank"), QString("noise_blob"), QString("Densitymaps")}) {
            ASSERT_TRUE(QDir().mkpath(run + "/" + folder));
            for (const QString& f : tree(data + "/" + folder)) {
                const QString path = folder + "/" + f;
                if (path == c.missing)
                    continue;
                if (f.endsWith("/"))
                    ASSERT_TRUE(QDir().mkpath(run + "/" + path));
                else
                    ASSERT_TRUE(QFile::link(data + "/" + path, run + "/" + path));
            }
        }
        QProcess process;
        process.setWorkingDirectory(run);
        process.start(VELKOR_PROGRAM, {"-num", "1", "-outdir", out("never")});
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(process.readAllStandardOutput().toStdString(), c.output);
        EXPECT_EQ(process.readAllStandardError().toStdString(), "");
        EXPECT_FALSE(QFileInfo::exists(out("never")));
    }
}

// The data is taken from -data, else from VELKOR_DATA, else from the working
// directory, else from beside the program. A data directory whose filter bank
// lacks its first file shows which place was taken: the run names that file.
TEST_F(EndToEnd, DataSearchOrder)
{
    const QString build = VELKOR_BINARY_DIR;
    const QString broken = out("broken");
    for (const char* folder : {"Filterbank", "Densitymaps", "noise_blob"})
        ASSERT_TRUE(QDir().mkpath(broken + "/" + folder));
    ASSERT_TRUE(QDir().mkpath(out("elsewhere")));
    const std::string brokenBank = "Error: Not able to load Filter Bank.\n" + broken.toStdString() +
                                   "/Filterbank/1/1.bmp: file is missing\n";
    const struct {
        const char* name;
        QStringList args;
        QString workingDirectory, dataVariable;
        std::string output;
    } cases[] = {
        {"-data before VELKOR_DATA", {"-data", broken}, build, build, brokenBank},
        {"VELKOR_DATA before the working directory", {}, build, broken, brokenBank},
        {"the working directory before the program's", {}, broken, "",
         "Error: Not able to load Filter Bank.\n./Filterbank/1/1.bmp: file is missing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(c.args + QStringList{"-num", "1", "-outdir", out("never")},
                                          data_variable(c.dataVariable), c.workingDirectory);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_FALSE(QFileInfo::exists(out("never")));
    }

    // From a directory without data the program finds the data beside itself.
    const RunResult run = run_program({"-num", "1", "-seed", "5", "-outdir", out("made")}, {}, out("elsewhere"));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(QFileInfo(out("made/Fingerprints/fp_1/1.jpg")).isFile());
}

// A program whose data is nowhere names every place it looked in and ends with 1.
TEST_F(EndToEnd, DataFoundNowhere)
{
    ASSERT_TRUE(QDir().mkpath(out("prefix/bin")));
    ASSERT_TRUE(QDir().mkpath(out("work")));
    const QString program = out("prefix/bin/velkor");
    ASSERT_TRUE(QFile::copy(VELKOR_PROGRAM, program));
    const QString root = QFileInfo(temp.path()).canonicalFilePath();
    const RunResult run = run_program({"-num", "1", "-outdir", out("never")}, {}, out("work"), program);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, ("Error: Not able to find the data (Filterbank, Densitymaps, noise_blob). Places tried:\n"
                           "   " + root + "/work (working directory)\n"
                           "   " + root + "/prefix/bin (directory of the program)\n"
                           "   " + root + "/prefix/share/velkor (installed data)\n").toStdString());
}

// A data directory given with -data or VELKOR_DATA is the one place: without the
// data there the run names it and ends with 1, though the working directory (the
// build directory) and the program's hold the data.
TEST_F(EndToEnd, GivenDataDirectoryIsTheOnlyPlace)
{
    ASSERT_TRUE(QDir().mkpath(out("empty")));
    const QString root = temp.path(); // the message names the directory as given, made absolute
    const std::string missing = "Error: Not able to find the data (Filterbank, Densitymaps, noise_blob) in ";
    const struct {
        const char* name;
        QStringList args;
        QString dataVariable;
        std::string output;
    } cases[] = {
        {"-data", {"-data", out("empty")}, "", missing + root.toStdString() + "/empty (-data)\n"},
        {"-data before VELKOR_DATA", {"-data", out("nothing here")}, VELKOR_BINARY_DIR,
         missing + root.toStdString() + "/nothing here (-data)\n"},
        {"VELKOR_DATA", {}, out("empty"), missing + root.toStdString() + "/empty (VELKOR_DATA)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = run_program(c.args + QStringList{"-num", "1", "-outdir", out("never")},
                                          data_variable(c.dataVariable), VELKOR_BINARY_DIR);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.output, c.output);
        EXPECT_FALSE(QFileInfo::exists(out("never")));
    }
}

} // namespace
