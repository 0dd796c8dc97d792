// Jobs too large for one run: many processes writing one tree, -keep, -setup, tar
// shards (-pack tar) and the verification of a finished tree (-verify), run as a
// user runs them. The same on a real Slurm cluster: tests/slurm.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <opencv2/imgcodecs.hpp>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "file_output.h"
#include "output_layout.h"
#include "output_tree.h"
#include "program_runner.h"
#include "tar_shards.h"
#include "verify_tree.h"

namespace {

class LargeJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

const QStringList aJob = {"-seedmode", "index", "-seed", "21", "-meta", "-ni", "2", "-itype", "png", "-npd", "7"};

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

void truncate_to(const QString& path, double share)
{
    QFile file(path);
    ASSERT_TRUE(file.resize(qint64(file.size() * share))) << path.toStdString();
}

// Every file of the tree gets an old time, so a file written again shows.
void age_files(const QString& root)
{
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    for (const QString& f : job_files(root)) {
        QFile file(root + "/" + f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
}

int files_untouched(const QString& root)
{
    int old = 0;
    for (const QString& f : job_files(root))
        old += QFileInfo(root + "/" + f).lastModified().date().year() == 2001;
    return old;
}

// The members of a tar file as the system's own tar program lists them.
QStringList tar_listing(const QString& path)
{
    QProcess tar;
    tar.start("tar", {"-tf", path});
    if (!tar.waitForFinished(60000) || tar.exitCode() != 0)
        return {};
    return QString(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(SharedTree, ADirectoryMadeByAnotherProcessAtOnceCountsAsMade)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Eight makers race for each of 200 new directories.
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> makers;
    for (int t = 0; t < 8; ++t)
        makers.emplace_back([&]() {
            while (!go)
                std::this_thread::yield();
            for (int d = 0; d < 200; ++d)
                failures += !make_dir(temp.filePath(QString("fp_%1").arg(d)).toStdString());
        });
    go = true;
    for (std::thread& maker : makers)
        maker.join();
    EXPECT_EQ(failures, 0);
    // Missing parents are made; a file in the way is no directory.
    EXPECT_TRUE(make_dir(temp.filePath("no/such/parent").toStdString()));
    QFile blocker(temp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::string reason;
    EXPECT_FALSE(make_dir(temp.filePath("file/below").toStdString(), &reason));
    EXPECT_EQ(reason, "Not a directory");
}

// The temporary files of several writers of one file, each in its own process: a
// writer's name is its own, a clean-up leaves what a live writer on this host
// needs, and a writer whose temporary file was cleared because the final file is
// there counts its file as made when that file holds its bytes.
TEST_F(LargeJobs, WritersOfOneFileInSeveralProcessesNeverSpoilEachOther)
{
    const std::string dir = out("shared").toStdString();
    ASSERT_TRUE(make_dir(dir));
    const std::string path = dir + "/12.png";
    const std::string bytes(100000, 'x');
    // A child that opens its temporary file, writes half, waits for a byte on `go`,
    // then writes the rest and commits; it exits with 0 when the commit succeeded.
    auto writer = [&](int go[2]) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            atomic_file_writer file(path);
            file.expect_bytes(bytes.data(), bytes.size());
            file.append(bytes.data(), bytes.size() / 2);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(3);
            file.append(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
            ::_exit(file.commit(nullptr) ? 0 : 1);
        }
        ::close(go[0]);
        return child;
    };
    auto finish = [&](pid_t child, int go[2]) {
        [[maybe_unused]] const ssize_t sent = ::write(go[1], "x", 1);
        ::close(go[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto partials = [&]() { return QDir(out("shared")).entryList({".12.png.*"}, QDir::Files | QDir::Hidden); };
    // The temporary name of the writer in process pid.
    const std::string mine = partial_file_path("x");
    const QString host = QString::fromStdString(mine.substr(3, mine.rfind('-') - 3));
    auto name_of = [&](pid_t pid) { return QString(".12.png.%1-%2.part").arg(host).arg(pid); };
    auto wait_for_partial = [&](pid_t pid) {
        for (int i = 0; i < 5000 && !partials().contains(name_of(pid)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    // A clean-up while a writer on this host is alive leaves its file, whose name
    // is its own (host and process), and removes a dead writer's and the older form.
    write_bytes(out("shared/.12.png.part"), "old form");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = writer(go);
    wait_for_partial(first);
    ASSERT_EQ(partials(), (QStringList{".12.png.part", name_of(first)}));
    remove_partial_files(dir);
    EXPECT_EQ(partials(), QStringList{name_of(first)});
    EXPECT_EQ(finish(first, go), 0);
    EXPECT_EQ(file_bytes(QString::fromStdString(path)), QByteArray::fromStdString(bytes));
    EXPECT_TRUE(partials().isEmpty());

    // The final file is there: the clean-up takes the writer's file for a leftover;
    // its commit finds the same bytes under the final name and counts as made...
    ASSERT_EQ(::pipe(go), 0);
    const pid_t second = writer(go);
    wait_for_partial(second);
    remove_partial_files(dir);
    EXPECT_TRUE(partials().isEmpty());
    EXPECT_EQ(finish(second, go), 0);
    // ... but not when the final file holds other bytes.
    write_bytes(QString::fromStdString(path), "another file");
    ASSERT_EQ(::pipe(go), 0);
    const pid_t third = writer(go);
    wait_for_partial(third);
    remove_partial_files(dir);
    EXPECT_EQ(finish(third, go), 1);
    EXPECT_EQ(file_bytes(QString::fromStdString(path)), "another file");

    // A writer that died mid-file leaves its temporary file, which the next
    // clean-up removes.
    ASSERT_EQ(::pipe(go), 0);
    const pid_t dead = writer(go);
    wait_for_partial(dead);
    ::kill(dead, SIGKILL);
    ::waitpid(dead, nullptr, 0);
    ::close(go[1]);
    EXPECT_EQ(partials().size(), 1);
    remove_partial_files(dir);
    EXPECT_TRUE(partials().isEmpty());
}

// Two copies of one slice writing one tree at once (a requeued cluster task while
// its first copy still runs) both end well and make the tree of one run.
TEST_F(LargeJobs, TwoCopiesOfOneSliceAtOnceBothSucceed)
{
    const QStringList job = aJob + QStringList{"-num", "120", "-numT", "2"};
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("one")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-outdir", out("two"), "-setup"}).exitStatus, 0);
    const QStringList copy = {"-cfg", out("two/Velkor.conf"), "-start", "1", "-num", "120", "-keep"};
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        p->setWorkingDirectory(VELKOR_BINARY_DIR);
        p->start(VELKOR_PROGRAM, copy);
    }
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().right(500).toStdString();
    }
    EXPECT_EQ(identical_files(out("one"), out("two")), 120 * 4);
}

// Two slices share fp_1; the later one must not remove what the other is writing.
TEST_F(LargeJobs, AJobClearsOnlyItsOwnTemporaryFiles)
{
    const QString dir = out("tree/Fingerprints/fp_1");
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const char* name : {".5.png.part", ".15.png.part", ".Velkor-1-10.conf.part", ".Velkor-11-20.conf.part"})
        write_bytes((QString(name).contains("conf") ? out("tree/") : dir + "/") + name, "half");
    const RunResult run = run_program(aJob + QStringList{"-npd", "20", "-start", "11", "-num", "10", "-outdir", out("tree")});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(QFileInfo::exists(dir + "/.5.png.part"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/.15.png.part"));
    EXPECT_TRUE(QFileInfo::exists(out("tree/.Velkor-1-10.conf.part")));
    EXPECT_FALSE(QFileInfo::exists(out("tree/.Velkor-11-20.conf.part")));
}

TEST_F(LargeJobs, SetupWritesOnlyTheJobsSettings)
{
    const RunResult run = run_program(aJob + QStringList{"-num", "1000", "-outdir", out("job"), "-setup"});
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "Wrote " + out("job").toStdString() + "/Velkor.conf\n");
    EXPECT_EQ(tree(out("job")), QStringList{"Velkor.conf"});
    const QByteArray settings = file_bytes(out("job/Velkor.conf"));
    EXPECT_TRUE(settings.contains("<NumFingerprints value=\"1000\"/>"));
    EXPECT_TRUE(settings.contains("<SeedMode value=\"index\"/>"));
    EXPECT_TRUE(settings.contains("<customSeed value=\"1\" seedValue=\"21\"/>"));
}

// -keep makes again only the fingerprints that lack a file (loose) or whose
// directory lacks its tar file (packed), and leaves every other file as it was.
TEST_F(LargeJobs, KeepRemakesOnlyWhatIsMissing)
{
    const struct {
        const char* name;
        QStringList pack;
        QStringList remove;
        int untouched;
    } cases[] = {
        // 17 fingerprints of 4 files; fingerprints 3 and 12 lose one file each.
        {"loose", {}, {"Impression_1/fp_1/3.png", "Fingerprints/fp_2/12.png"}, 17 * 4 - 2 * 4},
        // Three tar files; the second goes.
        {"packed", {"-pack", "tar"}, {"Shards/fp_2.tar"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList job = aJob + c.pack + QStringList{"-num", "17", "-numT", "2"};
        const QString whole = out(QString("whole_") + c.name), kept = out(QString("kept_") + c.name);
        ASSERT_EQ(run_program(job + QStringList{"-outdir", whole}).exitStatus, 0);
        ASSERT_EQ(run_program(job + QStringList{"-outdir", kept}).exitStatus, 0);
        for (const QString& f : c.remove)
            ASSERT_TRUE(QFile::remove(kept + "/" + f));
        age_files(kept);
        const RunResult again = run_program(job + QStringList{"-outdir", kept, "-keep"});
        ASSERT_EQ(again.exitStatus, 0) << again.output;
        EXPECT_EQ(files_untouched(kept), c.untouched);
        EXPECT_EQ(identical_files(whole, kept), job_files(whole).size());
    }
}

// A packed job's tar files hold exactly the files of a loose run, under the
// sample-per-base-name names, and do not depend on the threads.
TEST_F(LargeJobs, TarMembersAreTheFilesOfALooseRun)
{
    const QStringList job = aJob + QStringList{"-num", "17"};
    ASSERT_EQ(run_program(job + QStringList{"-numT", "2", "-outdir", out("loose")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-numT", "2", "-pack", "tar", "-outdir", out("packed")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-numT", "1", "-pack", "tar", "-outdir", out("packed1")}).exitStatus, 0);
    EXPECT_EQ(tree(out("packed")),
              (QStringList{"Shards/", "Shards/fp_1.tar", "Shards/fp_2.tar", "Shards/fp_3.tar", "Velkor.conf"}));
    EXPECT_EQ(identical_files(out("packed"), out("packed1")), 3);

    int same = 0;
    for (int d = 1; d <= 3; ++d) {
        const QString tar = out(QString("packed/Shards/fp_%1.tar").arg(d));
        QStringList expected;
        for (int n = 7 * d - 6; n <= std::min(7 * d, 17); ++n)
            for (const char* kind : {"impr1.png", "impr2.png", "master.png", "meta.txt"})
                expected << QString("%1.%2").arg(n, 9, 10, QChar('0')).arg(kind);
        EXPECT_EQ(tar_listing(tar), expected);

        const QString unpacked = out(QString("unpacked_%1").arg(d));
        ASSERT_TRUE(QDir().mkpath(unpacked));
        QProcess extract;
        extract.setWorkingDirectory(unpacked);
        extract.start("tar", {"-xf", tar});
        ASSERT_TRUE(extract.waitForFinished(60000));
        ASSERT_EQ(extract.exitCode(), 0);
        for (int n = 7 * d - 6; n <= std::min(7 * d, 17); ++n) {
            const QString base = QString("%1/%2.").arg(unpacked).arg(n, 9, 10, QChar('0'));
            const QString loose = QString("%1/%3/fp_%2/%4").arg(out("loose")).arg(d);
            const QByteArray master = file_bytes(loose.arg("Fingerprints").arg(QString("%1.png").arg(n)));
            ASSERT_FALSE(master.isEmpty());
            same += file_bytes(base + "master.png") == master;
            same += file_bytes(base + "impr1.png") == file_bytes(loose.arg("Impression_1").arg(QString("%1.png").arg(n)));
            same += file_bytes(base + "impr2.png") == file_bytes(loose.arg("Impression_2").arg(QString("%1.png").arg(n)));
            same += file_bytes(base + "meta.txt") == file_bytes(loose.arg("Meta Info").arg(QString("%1.txt").arg(n)));
        }
    }
    EXPECT_EQ(same, 17 * 4);
}

TEST(ShardMembers, NamedByNumberPlaceAndType)
{
    RunSettingsBlock settings;
    settings.OutDir = "/data/run 1";
    settings.FingerPerDir = 1000;
    settings.ImageType = "png";
    const JobLayout s = job_layout(settings);
    const struct {
        std::string path;
        int n;
        std::string member;
    } cases[] = {
        {master_path(s, 42), 42, "000000042.master.png"},
        {meta_info_path(s, 42), 42, "000000042.meta.txt"},
        {impression_path(s, 12, 1234), 1234, "000001234.impr12.png"},
        {master_path(s, 2147483647), 2147483647, "2147483647.master.png"},
        // Files in other top directories are tagged with the directory's name.
        {"/data/run 1/Minutiae Files/fp_1/42.xyt", 42, "000000042.minutiaefiles.xyt"},
        {"/data/run 1/Fingerprints/fp_1/42.mask.png", 42, "000000042.master.mask.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shard_member_name(s, c.path, c.n), c.member) << c.path;
}

// Each image type: a deleted, a truncated, a resized and an overwritten image and
// a broken meta file are named, and the job fails; the rest is whole.
TEST_F(LargeJobs, VerifyNamesWhatIsMissingOrDamaged)
{
    const struct {
        const char* type;
        const char* name;
    } types[] = {{"png", "PNG"}, {"jpg", "JPEG"}, {"bmp", "BMP"}, {"tif", "TIFF"}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        const QString dir = out(QString("tree_") + t.type);
        const RunResult made = run_program({"-num", "6", "-ni", "1", "-meta", "-npd", "4", "-itype", t.type,
                                            "-numT", "2", "-outdir", dir});
        ASSERT_EQ(made.exitStatus, 0);
        const RunResult whole = run_program({"-verify", dir});
        EXPECT_EQ(whole.exitStatus, 0);
        EXPECT_TRUE(QString::fromStdString(whole.output).startsWith("Complete: 6 fingerprints, 18 files, all there and whole ("))
            << whole.output;

        const QString ext = t.type;
        ASSERT_TRUE(QFile::remove(dir + "/Fingerprints/fp_1/2." + ext));
        truncate_to(dir + "/Impression_1/fp_1/3." + ext, 0.6);
        ASSERT_TRUE(cv::imwrite((dir + "/Fingerprints/fp_2/5." + ext).toStdString(), cv::Mat(10, 12, CV_8UC1, 128)));
        write_bytes(dir + "/Impression_1/fp_2/6." + ext, "not an image at all, but long enough to be read as one");
        write_bytes(dir + "/Meta Info/fp_1/4.txt", "Type : Whorl\nLoop  : 1\t2\n");

        const RunResult run = run_program({"-verify", dir});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "");
        const std::string d = dir.toStdString(), e = t.type;
        const std::string expected =
            "Missing: " + d + "/Fingerprints/fp_1/2." + e + "\n" +
            "Damaged: " + d + "/Impression_1/fp_1/3." + e + " (truncated: it ends before its format's end)\n" +
            "Damaged: " + d + "/Meta Info/fp_1/4.txt (the meta information has 2 lines, not 5)\n" +
            "Damaged: " + d + "/Fingerprints/fp_2/5." + e + " (the image is 12 x 10, not 275 x 400)\n" +
            "Damaged: " + d + "/Impression_1/fp_2/6." + e + " (not a " + t.name + " file)\n" +
            "Incomplete: 6 fingerprints, 18 files, 1 missing, 4 damaged (";
        EXPECT_EQ(run.output.substr(0, expected.size()), expected);
    }
}

TEST_F(LargeJobs, VerifyListsTwentyProblemsThenCounts)
{
    ASSERT_EQ(run_program({"-num", "30", "-itype", "bmp", "-outdir", out("tree")}).exitStatus, 0);
    for (int n = 1; n <= 25; ++n)
        ASSERT_TRUE(QFile::remove(out(QString("tree/Fingerprints/fp_1/%1.bmp").arg(n))));
    const RunResult run = run_program({"-verify", out("tree")});
    EXPECT_EQ(run.exitStatus, 1);
    const QStringList lines = QString::fromStdString(run.output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], "Missing: " + out("tree/Fingerprints/fp_1/1.bmp"));
    EXPECT_EQ(lines[19], "Missing: " + out("tree/Fingerprints/fp_1/20.bmp"));
    EXPECT_EQ(lines[20], "... and 5 more");
    EXPECT_TRUE(lines[21].startsWith("Incomplete: 30 fingerprints, 30 files, 25 missing, 0 damaged ("));
}

// A labelled tree: its label files are among the expected ones, and each kind is
// read for what it should hold.
TEST_F(LargeJobs, VerifyChecksTheLabelFiles)
{
    const QString dir = out("labelled");
    ASSERT_EQ(run_program({"-num", "2", "-ni", "1", "-minutiae", "iso", "-masks", "-manifest", "-outdir", dir}).exitStatus,
              0);
    const RunResult whole = run_program({"-verify", dir});
    EXPECT_EQ(whole.exitStatus, 0) << whole.output;
    // Per fingerprint: master, impression, the minutiae of both in both forms, a
    // mask and the manifest part.
    EXPECT_TRUE(QString::fromStdString(whole.output).startsWith("Complete: 2 fingerprints, 16 files,")) << whole.output;

    ASSERT_TRUE(QFile::remove(dir + "/Masks_1/fp_1/1.png"));
    write_bytes(dir + "/Minutiae/fp_1/1.xyt", "10 20 30\n");
    QByteArray record = file_bytes(dir + "/Impression_1/fp_1/1.fmr");
    record.chop(6);
    write_bytes(dir + "/Impression_1/fp_1/1.fmr", record);
    write_bytes(dir + "/Manifest/fp_1/2.jsonl", "{\"image\": \"cut");
    const RunResult run = run_program({"-verify", dir});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string d = dir.toStdString();
    EXPECT_NE(run.output.find("Missing: " + d + "/Masks_1/fp_1/1.png\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Damaged: " + d + "/Minutiae/fp_1/1.xyt (a minutiae line is not four whole numbers"),
              std::string::npos);
    EXPECT_NE(run.output.find("Damaged: " + d + "/Impression_1/fp_1/1.fmr (the record holds"), std::string::npos);
    EXPECT_NE(run.output.find("Damaged: " + d + "/Manifest/fp_1/2.jsonl (the manifest lines do not end"),
              std::string::npos);
    EXPECT_NE(run.output.find("1 missing, 3 damaged"), std::string::npos);
}

// A flipped byte inside the pixel data leaves the header and the end whole: only
// decoding finds it.
TEST_F(LargeJobs, DeepVerifyDecodesThePixels)
{
    ASSERT_EQ(run_program({"-num", "3", "-itype", "png", "-outdir", out("tree")}).exitStatus, 0);
    EXPECT_EQ(run_program({"-verify", out("tree"), "-deep"}).exitStatus, 0);
    const QString path = out("tree/Fingerprints/fp_1/2.png");
    QByteArray bytes = file_bytes(path);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    write_bytes(path, bytes);
    EXPECT_EQ(run_program({"-verify", out("tree")}).exitStatus, 0);
    const RunResult deep = run_program({"-verify", out("tree"), "-deep"});
    EXPECT_EQ(deep.exitStatus, 1);
    EXPECT_EQ(deep.errors, ""); // the image library's complaint stays quiet
    EXPECT_EQ(QString::fromStdString(deep.output).split('\n')[0],
              "Damaged: " + path + " (its pixels cannot be decoded)");
}

// A packed tree: a tar file that is gone, one cut short, and one that lacks a
// member and holds a damaged one.
TEST_F(LargeJobs, VerifyChecksTarFilesAndTheirMembers)
{
    const QString dir = out("packed");
    ASSERT_EQ(run_program(aJob + QStringList{"-num", "17", "-pack", "tar", "-outdir", dir}).exitStatus, 0);
    EXPECT_EQ(run_program({"-verify", dir, "-deep"}).exitStatus, 0);

    const std::string first = (dir + "/Shards/fp_1.tar").toStdString();
    std::vector<TarMember> members;
    ASSERT_TRUE(read_tar(first, &members, nullptr));
    ASSERT_EQ(members.size(), 28u);
    ASSERT_EQ(members[4].name, "000000002.impr1.png");
    members.erase(members.begin() + 4);
    ASSERT_EQ(members[9].name, "000000003.master.png");
    members[9].bytes.resize(members[9].bytes.size() / 2);
    std::string tar;
    ASSERT_TRUE(encode_tar(members, &tar, nullptr));
    write_bytes(QString::fromStdString(first), QByteArray::fromStdString(tar));
    ASSERT_TRUE(QFile::remove(dir + "/Shards/fp_2.tar"));
    truncate_to(dir + "/Shards/fp_3.tar", 0.5);

    const RunResult run = run_program({"-verify", dir});
    EXPECT_EQ(run.exitStatus, 1);
    const QStringList lines = QString::fromStdString(run.output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << run.output;
    EXPECT_EQ(lines[0], "Missing: " + dir + "/Shards/fp_1.tar member 000000002.impr1.png");
    EXPECT_EQ(lines[1], "Damaged: " + dir + "/Shards/fp_1.tar member 000000003.master.png "
                                            "(truncated: it ends before its format's end)");
    EXPECT_EQ(lines[2], "Missing: " + dir + "/Shards/fp_2.tar (28 files)");
    EXPECT_TRUE(lines[3].startsWith("Damaged: " + dir + "/Shards/fp_3.tar (")) << lines[3].toStdString();
    // The last tar file holds fingerprints 15 to 17; the members after the cut
    // count as damaged with it.
    EXPECT_TRUE(lines[4].startsWith("Incomplete: 17 fingerprints, 68 files, 29 missing, "));
}

TEST(MetaFiles, ParsedAsTheGeneratorWritesThem)
{
    const struct {
        const char* text;
        bool whole;
    } cases[] = {
        {"Type : Arch\n0.25\n", true},
        {"Type : Right Loop\nLoop  : 127.5\t148\nDelta : 50\t273\n", true},
        {"Type : Whorl\nLoop  : 1\t2\nLoop  : 3\t4\nDelta : 5\t6\nDelta : -7.25\t8e+01\n", true},
        {"Type : Right Loop\nLoop  : 127\t148\nDelta : 50\t273", false}, // no last line end
        {"Type : Spiral\nLoop  : 1\t2\nDelta : 3\t4\n", false},
        {"Type : Left Loop\nDelta : 1\t2\nLoop  : 3\t4\n", false},
        {"Type : Left Loop\nLoop  : 1 2\nDelta : 3\t4\n", false},
        {"Type : Tented Arch\nLoop  : 1\tx\nDelta : 3\t4\n", false},
        {"Type : Arch\n\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(meta_problem(c.text).empty(), c.whole) << c.text;
}

} // namespace
