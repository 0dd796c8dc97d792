// Jobs too large for one run: many processes writing one tree, -keep, -setup, tar
// shards (-pack tar) and the verification of a finished tree (-verify), run as a
// user runs them. The same on a real Slurm cluster: tests/slurm.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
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

// A job never writes into a tree that holds another job's files: other settings, another
// seed, or fewer numbers than the job there; a slice within the job's numbers, a
// larger run of the same job, or -replace are fine. The refused job leaves the tree
// as it was.
TEST_F(LargeJobs, AJobNeverWritesOverAnotherJobsFiles)
{
    const QStringList five = {"-seedmode", "index", "-seed", "5", "-itype", "png", "-ni", "1"};
    const QString setup = out("setup"), done = out("done");
    ASSERT_EQ(run_program(five + QStringList{"-num", "400", "-outdir", setup, "-setup"}).exitStatus, 0);
    ASSERT_EQ(run_program(five + QStringList{"-num", "12", "-outdir", done}).exitStatus, 0);
    const QStringList doneFiles = job_files(done);
    const auto refusal = [](const QString& dir, const QString& why) {
        return "Error: " + dir + " holds the files of another job (" + why +
               "); give -replace to remove them first, or choose another -outdir\n";
    };
    const struct {
        const char* name;
        QStringList args;
        QString refused; // empty: the job runs
    } cases[] = {
        // A slice of another seed in a tree set up for slices.
        {"a slice of another seed",
         {"-num", "10", "-start", "1", "-ni", "1", "-seedmode", "index", "-seed", "77", "-itype", "png", "-outdir", setup},
         refusal(setup, "Velkor.conf: customSeed seedValue 5 there, 77 here")},
        {"a slice beyond the job's numbers", five + QStringList{"-start", "395", "-num", "10", "-outdir", setup},
         refusal(setup, "Velkor.conf: fingerprints 1 to 400 there, 395 to 404 here")},
        {"another seed over a finished job", five + QStringList{"-num", "600", "-seed", "99", "-outdir", done},
         refusal(done, "Velkor.conf: customSeed seedValue 5 there, 99 here")},
        {"other settings", five + QStringList{"-num", "12", "-ni", "2", "-outdir", done},
         refusal(done, "Velkor.conf: ImprPerFinger 1 there, 2 here")},
        {"fewer numbers", five + QStringList{"-num", "10", "-outdir", done},
         refusal(done, "Velkor.conf: fingerprints 1 to 12 there, 1 to 10 here")},
        {"the slices' settings file", five + QStringList{"-num", "400", "-ni", "2", "-outdir", setup, "-setup"},
         refusal(setup, "Velkor.conf: ImprPerFinger 1 there, 2 here")},
        {"impressions of another tree", {"-impr", "-indir", done + "/Fingerprints", "-ni", "1", "-outdir", done},
         refusal(done, "Velkor.conf holds a fingerprint job")},
        {"a slice of the job", five + QStringList{"-start", "11", "-num", "5", "-outdir", setup, "-keep"}, ""},
        {"the same job made larger", five + QStringList{"-num", "14", "-outdir", done, "-keep"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = c.args[c.args.indexOf("-outdir") + 1];
        const QStringList before = tree(dir);
        const QByteArray settings = file_bytes(dir + "/Velkor.conf");
        const RunResult run = run_program(c.args);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            continue;
        }
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(QString::fromStdString(run.output), c.refused);
        EXPECT_EQ(tree(dir), before);
        EXPECT_EQ(file_bytes(dir + "/Velkor.conf"), settings);
    }
    EXPECT_EQ(job_files(done).size(), doneFiles.size() + 2 * 2); // 13 and 14: a master and an impression each
    // -replace: the other job's files go first; the tree is then the new job's alone.
    const RunResult replaced = run_program({"-num", "3", "-seed", "99", "-outdir", done, "-replace"});
    ASSERT_EQ(replaced.exitStatus, 0) << replaced.output;
    EXPECT_EQ(job_files(done), (QStringList{"Fingerprints/fp_1/1.jpg", "Fingerprints/fp_1/2.jpg", "Fingerprints/fp_1/3.jpg"}));
    const RunResult verified = run_program({"-verify", done});
    EXPECT_EQ(verified.exitStatus, 0) << verified.output;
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
        // Three tar files and the shard index (written anew); the second tar file goes.
        {"packed", {"-pack", "tar"}, {"Shards/fp_000002.tar"}, 2},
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
// sample-per-key names, and do not depend on the threads; the shard index counts
// each shard's samples (a picture each).
TEST_F(LargeJobs, TarMembersAreTheFilesOfALooseRun)
{
    const QStringList job = aJob + QStringList{"-num", "17"};
    ASSERT_EQ(run_program(job + QStringList{"-numT", "2", "-outdir", out("loose")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-numT", "2", "-pack", "tar", "-outdir", out("packed")}).exitStatus, 0);
    ASSERT_EQ(run_program(job + QStringList{"-numT", "1", "-pack", "tar", "-outdir", out("packed1")}).exitStatus, 0);
    EXPECT_EQ(tree(out("packed")),
              (QStringList{"Shards/", "Shards/fp_000001.tar", "Shards/fp_000002.tar", "Shards/fp_000003.tar",
                           "Shards/shardindex.json", "Velkor.conf"}));
    EXPECT_EQ(identical_files(out("packed"), out("packed1")), 4);

    int same = 0;
    for (int d = 1; d <= 3; ++d) {
        const QString tar = out(QString("packed/Shards/fp_%1.tar").arg(d, 6, 10, QChar('0')));
        QStringList expected;
        for (int n = 7 * d - 6; n <= std::min(7 * d, 17); ++n)
            for (const char* kind : {"0.meta.txt", "0.png", "1.png", "2.png"})
                expected << QString("%1_%2").arg(n, 9, 10, QChar('0')).arg(kind);
        EXPECT_EQ(tar_listing(tar), expected);

        const QString unpacked = out(QString("unpacked_%1").arg(d));
        ASSERT_TRUE(QDir().mkpath(unpacked));
        QProcess extract;
        extract.setWorkingDirectory(unpacked);
        extract.start("tar", {"-xf", tar});
        ASSERT_TRUE(extract.waitForFinished(60000));
        ASSERT_EQ(extract.exitCode(), 0);
        for (int n = 7 * d - 6; n <= std::min(7 * d, 17); ++n) {
            const QString base = QString("%1/%2_").arg(unpacked).arg(n, 9, 10, QChar('0'));
            const QString loose = QString("%1/%3/fp_%2/%4").arg(out("loose")).arg(d);
            const QByteArray master = file_bytes(loose.arg("Fingerprints").arg(QString("%1.png").arg(n)));
            ASSERT_FALSE(master.isEmpty());
            same += file_bytes(base + "0.png") == master;
            same += file_bytes(base + "1.png") == file_bytes(loose.arg("Impression_1").arg(QString("%1.png").arg(n)));
            same += file_bytes(base + "2.png") == file_bytes(loose.arg("Impression_2").arg(QString("%1.png").arg(n)));
            same += file_bytes(base + "0.meta.txt") == file_bytes(loose.arg("Meta Info").arg(QString("%1.txt").arg(n)));
        }
    }
    EXPECT_EQ(same, 17 * 4);
    EXPECT_EQ(file_bytes(out("packed/Shards/shardindex.json")).toStdString(),
              "{\"__kind__\": \"wids-shard-index-v1\", \"wids_version\": 1, \"shardlist\": ["
              "{\"url\": \"fp_000001.tar\", \"nsamples\": 21}, {\"url\": \"fp_000002.tar\", \"nsamples\": 21}, "
              "{\"url\": \"fp_000003.tar\", \"nsamples\": 9}]}\n");
}

// One sample key a picture (the fingerprint in nine digits, _0 the master, _k
// impression k), the same suffixes in every sample: the picture's extension, the
// labels beside it by theirs, the other labels by their kind's name.
TEST(ShardMembers, NamedByNumberPictureAndKind)
{
    RunSettingsBlock settings;
    settings.OutDir = "/data/run 1";
    settings.FingerPerDir = 1000;
    settings.ImageType = "png";
    settings.ImprPerFinger = 12;
    settings.SaveMetaInfo = true;
    settings.SaveMinutiae = settings.SaveMinutiaeIso = true;
    settings.SaveMasks = true;
    settings.SaveManifest = true;
    const JobLayout s = job_layout(settings);
    const labels::LabelKind& masks = *labels::label_kind("mask");
    const labels::LabelKind& xyt = *labels::label_kind("minutiae");
    const labels::LabelKind& record = *labels::label_kind("minutiae_record");
    const struct {
        std::string path;
        int n;
        std::string member;
    } cases[] = {
        {master_path(s, 42), 42, "000000042_0.png"},
        {meta_info_path(s, 42), 42, "000000042_0.meta.txt"},
        {impression_path(s, 12, 1234), 1234, "000001234_12.png"},
        {master_path(s, 2147483647), 2147483647, "2147483647_0.png"},
        {label_path(s, masks, 3, 42), 42, "000000042_3.mask.png"},
        {label_path(s, xyt, 0, 42), 42, "000000042_0.xyt"},
        {label_path(s, xyt, 3, 42), 42, "000000042_3.xyt"},
        {label_path(s, record, 3, 42), 42, "000000042_3.fmr"},
        {manifest_part_path(s, 42), 42, "000000042_0.manifest.jsonl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shard_member_name(s, c.path, c.n), c.member) << c.path;
    EXPECT_EQ(shard_path(s, 3), "/data/run 1/Shards/fp_000003.tar");
    EXPECT_EQ(manifest_name(s, impression_path(s, 2, 1234), 1234), "Impression_2/fp_2/1234.png");
    settings.Pack = PackFormat::Tar;
    EXPECT_EQ(manifest_name(job_layout(settings), impression_path(s, 2, 1234), 1234),
              "Shards/fp_000002.tar:000001234_2.png");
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
            "Fingerprints not whole: 2-6\n" + "Incomplete: 6 fingerprints, 18 files, 1 missing, 4 damaged (";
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
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[0], "Missing: " + out("tree/Fingerprints/fp_1/1.bmp"));
    EXPECT_EQ(lines[19], "Missing: " + out("tree/Fingerprints/fp_1/20.bmp"));
    EXPECT_EQ(lines[20], "... and 5 more");
    // Every fingerprint that lost a file, as ranges.
    EXPECT_EQ(lines[21], "Fingerprints not whole: 1-25");
    EXPECT_TRUE(lines[22].startsWith("Incomplete: 30 fingerprints, 30 files, 25 missing, 0 damaged ("));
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
    // mask and the manifest part; and the manifest.
    EXPECT_TRUE(QString::fromStdString(whole.output).startsWith("Complete: 2 fingerprints, 17 files,")) << whole.output;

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

    const std::string first = (dir + "/Shards/fp_000001.tar").toStdString();
    std::vector<TarMember> members;
    ASSERT_TRUE(read_tar(first, &members, nullptr));
    ASSERT_EQ(members.size(), 28u);
    ASSERT_EQ(members[6].name, "000000002_1.png");
    members.erase(members.begin() + 6);
    ASSERT_EQ(members[8].name, "000000003_0.png");
    members[8].bytes.resize(members[8].bytes.size() / 2);
    std::string tar;
    ASSERT_TRUE(encode_tar(members, &tar, nullptr));
    write_bytes(QString::fromStdString(first), QByteArray::fromStdString(tar));
    ASSERT_TRUE(QFile::remove(dir + "/Shards/fp_000002.tar"));
    truncate_to(dir + "/Shards/fp_000003.tar", 0.5);

    const RunResult run = run_program({"-verify", dir});
    EXPECT_EQ(run.exitStatus, 1);
    const QStringList lines = QString::fromStdString(run.output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << run.output;
    EXPECT_EQ(lines[0], "Missing: " + dir + "/Shards/fp_000001.tar member 000000002_1.png");
    EXPECT_EQ(lines[1], "Damaged: " + dir + "/Shards/fp_000001.tar member 000000003_0.png "
                                            "(truncated: it ends before its format's end)");
    EXPECT_EQ(lines[2], "Missing: " + dir + "/Shards/fp_000002.tar (28 files)");
    EXPECT_TRUE(lines[3].startsWith("Damaged: " + dir + "/Shards/fp_000003.tar (")) << lines[3].toStdString();
    // The last tar file holds fingerprints 15 to 17; the members after the cut
    // count as damaged with it (15 lies before it).
    EXPECT_EQ(lines[4], "Fingerprints not whole: 2-3, 8-14, 16-17");
    EXPECT_TRUE(lines[5].startsWith("Incomplete: 17 fingerprints, 69 files, 29 missing, ")); // and the shard index
}

// What -verify finds damaged, -resume makes again: checking and resuming agree, so
// one -resume after a -verify that failed gives a complete tree, the tree of one
// uninterrupted run.
TEST_F(LargeJobs, ResumeRemakesWhatVerifyFindsDamaged)
{
    const struct {
        const char* name;
        QStringList pack;
        std::function<void(const QString&)> damage;
    } cases[] = {
        {"loose",
         {},
         [](const QString& dir) {
             truncate_to(dir + "/Fingerprints/fp_1/3.png", 0.5);
             write_bytes(dir + "/Impression_2/fp_2/9.png", QByteArray(3000, 'x'));
             write_bytes(dir + "/Meta Info/fp_1/5.txt", "Type : Arch\n");
         }},
        {"packed",
         {"-pack", "tar"},
         [](const QString& dir) {
             // fp_000001.tar cut short; fp_000003.tar's first member's header overwritten
             // (a tar reader then sees its end at once).
             truncate_to(dir + "/Shards/fp_000001.tar", 0.7);
             QFile tar(dir + "/Shards/fp_000003.tar");
             ASSERT_TRUE(tar.open(QIODevice::ReadWrite));
             tar.write(QByteArray(512, '\0'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList job = aJob + c.pack + QStringList{"-num", "17", "-numT", "2"};
        const QString whole = out(QString("reference_") + c.name), dir = out(QString("damaged_") + c.name);
        ASSERT_EQ(run_program(job + QStringList{"-outdir", whole}).exitStatus, 0);
        ASSERT_EQ(run_program(job + QStringList{"-outdir", dir}).exitStatus, 0);
        c.damage(dir);
        EXPECT_EQ(run_program({"-verify", dir}).exitStatus, 1);
        const RunResult resumed = run_program({"-resume", dir});
        ASSERT_EQ(resumed.exitStatus, 0) << resumed.output;
        const RunResult verified = run_program({"-verify", dir});
        EXPECT_EQ(verified.exitStatus, 0) << verified.output;
        EXPECT_EQ(identical_files(whole, dir), job_files(whole).size());
    }
}

// -verify checks every file the job's settings name, by content where the format
// allows, and whatever else lies in the tree; it names the fingerprints that are
// not whole as ranges and, for a tree an array made, the tasks that made them.
TEST_F(LargeJobs, VerifyFindsWhatEachFileKindCanLose)
{
    const QString made = out("made");
    ASSERT_EQ(run_program(aJob + QStringList{"-num", "9", "-minutiae", "iso", "-fields", "-manifest", "-outdir", made})
                  .exitStatus,
              0);
    const RunResult whole = run_program({"-verify", made, "-deep"});
    ASSERT_EQ(whole.exitStatus, 0) << whole.output;
    const auto small_png = [](const QString& path) {
        ASSERT_TRUE(cv::imwrite(path.toStdString(), cv::Mat(32, 32, CV_8UC1, cv::Scalar(9))));
    };
    const struct {
        const char* name;
        std::function<void(const QString&)> damage;
        QString line;       // the problem's line (the tree's path is "T")
        QString notWhole;   // the fingerprints named
    } cases[] = {
        {"the manifest cut to half", [](const QString& d) { truncate_to(d + "/manifest.jsonl", 0.5); },
         "Damaged: T/manifest.jsonl (", ""},
        {"the manifest deleted", [](const QString& d) { QFile::remove(d + "/manifest.jsonl"); },
         "Missing: T/manifest.jsonl", ""},
        {"a label picture of another size", [&](const QString& d) { small_png(d + "/Orientation_2/fp_1/4.png"); },
         "Damaged: T/Orientation_2/fp_1/4.png (the image is 32 x 32, not 275 x 400)", "4"},
        {"a master's minutiae emptied", [](const QString& d) { write_bytes(d + "/Minutiae/fp_2/8.xyt", ""); },
         "Damaged: T/Minutiae/fp_2/8.xyt (a master's minutiae file holds no minutiae)", "8"},
        {"an impression's minutiae emptied", [](const QString& d) { write_bytes(d + "/Impression_1/fp_1/2.xyt", ""); },
         "Damaged: T/Impression_1/fp_1/2.fmr (it holds ", "2"},
        {"a file of no kind the job makes", [](const QString& d) { write_bytes(d + "/Fingerprints/fp_1/notes.txt", "x"); },
         "Not the job's: T/Fingerprints/fp_1/notes.txt", ""},
        {"a directory beyond the job's numbers",
         [](const QString& d) { QDir().mkpath(d + "/Impression_1/fp_9"); }, "Not the job's: T/Impression_1/fp_9/", ""},
        {"a file at the root", [](const QString& d) { write_bytes(d + "/README", "x"); }, "Not the job's: T/README",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = out(QString("case_%1").arg(&c - cases));
        QProcess copy;
        copy.start("cp", {"-a", made, dir});
        ASSERT_TRUE(copy.waitForFinished() && copy.exitCode() == 0);
        c.damage(dir);
        const RunResult run = run_program({"-verify", dir});
        EXPECT_EQ(run.exitStatus, 1);
        const QString output = QString::fromStdString(run.output);
        EXPECT_TRUE(output.startsWith(QString(c.line).replace("T/", dir + "/"))) << run.output;
        EXPECT_EQ(output.contains("Fingerprints not whole: " + c.notWhole + "\n"), !c.notWhole.isEmpty()) << run.output;
    }

    // Temporary files of writers fail nothing; a tree an array made names its tasks.
    const QString dir = out("array");
    ASSERT_EQ(run_program(aJob + QStringList{"-num", "40", "-npd", "10", "-outdir", dir}).exitStatus, 0);
    write_bytes(dir + "/Fingerprints/fp_1/.3.png.elsewhere-12.part", "half");
    EXPECT_EQ(run_program({"-verify", dir}).exitStatus, 0);
    write_bytes(dir + "/Velkor-array.conf", "tasks 4\nunit 1\nfirst 1\ntotal 40\n");
    for (const int n : {12, 13, 14, 35})
        ASSERT_TRUE(QFile::remove(dir + QString("/Impression_1/fp_%1/%2.png").arg(directory_number(n, 10)).arg(n)));
    const RunResult run = run_program({"-verify", dir});
    EXPECT_EQ(run.exitStatus, 1);
    const QString output = QString::fromStdString(run.output);
    EXPECT_TRUE(output.contains("\nFingerprints not whole: 12-14, 35\nArray tasks that made them (of 4): 1, 3; "
                                "scripts/slurm/submit.sh --missing " + dir + " runs them again\n1 temporary file of "
                                "writers still at work or stopped"))
        << run.output;
}

// A tree whose settings name two billion fingerprints, few of them made: the check
// follows the directories that are there and ends at once.
TEST_F(LargeJobs, VerifyOfATreeOfTwoBillionNumbersEndsAtOnce)
{
    const QString dir = out("few");
    ASSERT_EQ(run_program(aJob + QStringList{"-num", "6", "-outdir", dir}).exitStatus, 0);
    QByteArray settings = file_bytes(dir + "/Velkor.conf");
    settings.replace("<NumFingerprints value=\"6\"/>", "<NumFingerprints value=\"2147483647\"/>");
    write_bytes(dir + "/Velkor.conf", settings);
    QElapsedTimer clock;
    clock.start();
    const RunResult run = run_program({"-verify", dir});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(QString::fromStdString(run.output).contains("\nFingerprints not whole: 7-2147483647\nIncomplete: "
                                                             "2147483647 fingerprints, 8589934588 files, "))
        << run.output;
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
