// The impressions-only worker: which files each worker takes, where the
// impressions go, what is reported, and inputs that cannot be used.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <new>
#include <opencv2/imgcodecs.hpp>

#include "impression_test_support.h"
#include "input_listing.h"
#include "noise_work.h"
#include "output_layout.h"
#include "pause_control.h"
#include "program_resources.h"
#include "work_item_hook.h"

using namespace impression_test;

namespace {

// Each test starts from the defaults of the global RunSettings, which make_worker reads. The input
// lies in work/in, so work/parent.png sits beside it, outside the input.
class ImpressionWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_defaults();
        ASSERT_TRUE(load_installed_blobs());
        ASSERT_TRUE(root.isValid());
        input = root.filePath("work/in");
        ASSERT_TRUE(QDir().mkpath(input));
        RunSettings.OutDir = root.filePath("out").toStdString();
        RunSettings.NumThreads = 1;
        RunSettings.ImprPerFinger = 1;
        RunSettings.NumFingerprints = 99;
    }

    void put_master(const QString& relative)
    {
        const QString path = input + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(cv::imwrite(path.toStdString(), striped_master(CV_8UC1))) << path.toStdString();
    }
    // The worker does not create impression directories itself (see the write-failure test). So
    // this makes Impression_1 .. Impression_<ImprPerFinger> and each named subdirectory below
    // them, which means ImprPerFinger must be set before the call.
    void make_output_dirs(std::initializer_list<const char*> entries)
    {
        for (int k = 1; k <= RunSettings.ImprPerFinger; ++k) {
            QDir().mkpath(root.filePath(QString("out/Impression_%1").arg(k)));
            for (const char* e : entries)
                QDir().mkpath(root.filePath(QString("out/Impression_%1/%2").arg(k).arg(e)));
        }
    }

    bool written(const QString& relative) const { return QFileInfo::exists(root.filePath("out/" + relative)); }

    // A worker of a job of the run settings.
    std::unique_ptr<noise_work> make_worker() const
    {
        // RunSettings is read when this is called, so a test must change it before run_worker for
        // the change to reach the worker.
        return std::make_unique<noise_work>(impression_settings(RunSettings), installed_blobs(),
                                            job_layout(RunSettings), RunSettings.NumThreads);
    }

    // Runs one worker in this thread and records its signals.
    void run_worker(int index)
    {
        const std::unique_ptr<noise_work> made = make_worker();
        noise_work& worker = *made;
        worker.inputDirectory = input.toStdString();
        worker.workerIndex = index;
        // Connections without a context object are direct, so these lambdas run inside
        // generate_impressions and the recorded lists are complete when it returns.
        QObject::connect(&worker, &noise_work::update, [&](int y) { updates.push_back(y); });
        QObject::connect(&worker, &noise_work::finish, [&] { ++finishes; });
        QObject::connect(&worker, &noise_work::input_skipped, [&](const QString& l) { skipped << l; });
        QObject::connect(&worker, &noise_work::write_failed, [&](const QString& p) { failedWrites << p; });
        worker.generate_impressions();
        // After the job, the worker holds no per-file image: both work buffers are released.
        EXPECT_TRUE(worker.workImage.empty());
        EXPECT_TRUE(worker.degradedMaster.empty());
    }

    QTemporaryDir root;
    QString input;
    std::vector<int> updates;
    int finishes = 0;
    QStringList skipped;
    QStringList failedWrites;
};

// With two workers, files are dealt by their place in the job: worker 0 takes the first and third
// (a, c) and worker 1 the second (b). Each run alone shows only its own share.
TEST_F(ImpressionWorkerTest, FilesAreDealtToWorkersInTurn)
{
    for (const char* f : {"run/a.png", "run/b.png", "run/c.png"})
        put_master(f);
    make_output_dirs({"run"});
    RunSettings.NumThreads = 2;

    run_worker(0);
    EXPECT_TRUE(written("Impression_1/run/a.png"));
    EXPECT_FALSE(written("Impression_1/run/b.png"));
    EXPECT_TRUE(written("Impression_1/run/c.png"));
    // Each report carries the job's total: its three input files.
    EXPECT_EQ(updates, (std::vector<int>{3, 3}));
    // finish comes once per worker, after its last file.
    EXPECT_EQ(finishes, 1);

    updates.clear();
    run_worker(1);
    EXPECT_TRUE(written("Impression_1/run/b.png"));
    EXPECT_EQ(updates, (std::vector<int>{3}));
    EXPECT_TRUE(skipped.isEmpty());
    EXPECT_TRUE(failedWrites.isEmpty());
}

// Extensions match in any letter case, so A.JPG and x.TiF are taken and keep their names.
// notes.txt is not an image, parent.png lies above the input, and sub/deeper is two levels down.
TEST_F(ImpressionWorkerTest, PatternsIgnoreCaseDotIsTheInputDirectoryDotDotIsNever)
{
    put_master("A.JPG");
    put_master("sub/x.TiF");
    put_master("sub/deeper/y.png");       // two levels down: not searched
    QFile text(input + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    ASSERT_TRUE(cv::imwrite(root.filePath("work/parent.png").toStdString(), striped_master(CV_8UC1)));
    RunSettings.ImprPerFinger = 2;
    make_output_dirs({"sub"});

    run_worker(0);
    for (int k = 1; k <= 2; ++k) {
        const QString dir = QString("Impression_%1/").arg(k);
        EXPECT_TRUE(written(dir + "A.JPG")) << k;
        EXPECT_TRUE(written(dir + "sub/x.TiF")) << k;
        EXPECT_FALSE(written(dir + "parent.png")) << k;
        EXPECT_FALSE(written(dir + "sub/deeper/y.png")) << k;
    }
    const cv::Mat a = cv::imread(root.filePath("out/Impression_1/A.JPG").toStdString(), cv::IMREAD_GRAYSCALE);
    EXPECT_EQ(a.cols, 275);
    EXPECT_EQ(a.rows, 400);
    // There is one update per input file, not per impression: 2 files with 2 impressions each give
    // 2 reports.
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_TRUE(skipped.isEmpty());
}

// With ImprPerFinger 0 nothing is written, not even the out directory, yet each file is loaded and
// its draws are still taken.
TEST_F(ImpressionWorkerTest, NoImpressionsStillLoadsAndReportsEachFile)
{
    put_master("s/1.png");
    put_master("s/2.png");
    RunSettings.ImprPerFinger = 0;
    RunSettings.NumScratches = {2, 5};
    InjectedDraws draws;
    draws.push({1.0f}); // the first draw of a file is its scratch count: 5 scratches
    run_worker(0);
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_FALSE(QDir(root.filePath("out")).exists());
    // Per file: the count, five draws per scratch, three per noise blob; the second
    // file's count comes from the continuing stream.
    const long firstFile = 1 + 5 * 5 + 3 * 5000;
    // Worked: the first file takes 1 + 25 + 15000 = 15026 draws. The second draws its count from
    // the stream, between 2 and 5 scratches, so the total lies between 15026 + 1 + 10 + 15000 =
    // 30037 and 15026 + 1 + 25 + 15000 = 30052.
    EXPECT_GE(draws.taken(), firstFile + 1 + 2 * 5 + 3 * 5000);
    EXPECT_LE(draws.taken(), firstFile + 1 + 5 * 5 + 3 * 5000);
}

// The four inputs in name order are bad, good, small and wide. All four are reported, and the
// three unusable ones are skipped in that order with a reason. Sizes read width x height, so
// cv::Mat(100, 120) is 120 x 100, and cv::Mat(400, 300) is 300 x 400, too wide for 275 x 400.
TEST_F(ImpressionWorkerTest, UnreadableAndWronglySizedInputsAreSkippedAndCounted)
{
    QFile bad(input + "/bad.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is no png");
    bad.close();
    ASSERT_TRUE(cv::imwrite((input + "/small.png").toStdString(), cv::Mat(100, 120, CV_8UC1, cv::Scalar(0))));
    ASSERT_TRUE(cv::imwrite((input + "/wide.png").toStdString(), cv::Mat(400, 300, CV_8UC1, cv::Scalar(0))));
    put_master("good.png");
    make_output_dirs({});

    run_worker(0);
    EXPECT_EQ(updates.size(), 4u);
    ASSERT_EQ(skipped.size(), 3);
    EXPECT_TRUE(skipped[0].contains("bad.png")) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[0].contains("not an image")) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].contains("small.png") && skipped[1].contains("120 x 100")) << skipped[1].toStdString();
    EXPECT_TRUE(skipped[2].contains("wide.png") && skipped[2].contains("300 x 400")) << skipped[2].toStdString();
    EXPECT_TRUE(written("Impression_1/good.png"));
    EXPECT_FALSE(written("Impression_1/small.png"));
}

// Only Impression_1 exists, with no gone below it. Each write fails with the path and the system's
// reason, and both files are still reported.
TEST_F(ImpressionWorkerTest, AnImpressionThatCannotBeWrittenIsReportedAndTheWorkGoesOn)
{
    put_master("gone/1.png");
    put_master("gone/2.png");
    RunSettings.ImprPerFinger = 1;
    QDir().mkpath(root.filePath("out/Impression_1")); // but no "gone" below it
    run_worker(0);
    ASSERT_EQ(failedWrites.size(), 2);
    EXPECT_TRUE(failedWrites[0].endsWith("Impression_1/gone/1.png: No such file or directory"))
        << failedWrites[0].toStdString();
    EXPECT_EQ(updates.size(), 2u);
}

// An input file whose impressions cannot be made (memory running out, injected
// here) is named and still reported; the worker goes on with the next file.
TEST_F(ImpressionWorkerTest, AFileThatThrowsIsNamedAndTheWorkGoesOn)
{
    for (const char* f : {"s/1.png", "s/2.png", "s/3.png"})
        put_master(f);
    make_output_dirs({"s"});
    // The hook runs for each work item; throwing bad_alloc for item 2 makes s/2.png fail while
    // 1.png and 3.png are still made.
    set_work_item_hook([](int64_t item) {
        if (item == 2)
            throw std::bad_alloc();
    });
    run_worker(0);
    // The hook is process-wide, so it is cleared here to keep later tests unhooked.
    set_work_item_hook(nullptr);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped[0].startsWith("Impressions of ")) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[0].endsWith("s/2.png not made: out of memory")) << skipped[0].toStdString();
    EXPECT_EQ(updates.size(), 3u);
    EXPECT_TRUE(written("Impression_1/s/1.png"));
    EXPECT_FALSE(written("Impression_1/s/2.png"));
    EXPECT_TRUE(written("Impression_1/s/3.png"));
}

TEST_F(ImpressionWorkerTest, ImageFilesAreSortedWithCaseSignificant)
{
    for (const char* f : {"b.png", "B.png", "a.PNG", "c.bmp", "d.jpeg", "e.tiff", ".hidden.png"})
        put_master(f);
    QFile other(input + "/f.gif");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const InputListing listing = list_inputs(input.toStdString(), root.filePath("out").toStdString());
    ASSERT_EQ(listing.directories.size(), 1u);
    EXPECT_EQ(listing.directories[0].files,
              (std::vector<std::string>{"B.png", "a.PNG", "b.png", "c.bmp", "d.jpeg", "e.tiff"}));
}

// The listing orders names as the Qt directory listing does (the impression
// streams follow a file's place in the job, so the order is part of the output).
// Entry names equal but for letter case ("b", "B") have no fixed order there; the
// listing puts them in byte order.
TEST(InputListingOrder, SameAsTheQtDirectoryListing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // These names mix punctuation, digits, a non-ASCII name and letter case. Each gets a
    // subdirectory holding one png, plus a png beside it at the top.
    const QStringList names = {"b", "a", "-x", "_y", "Zeta", "zeta2", "10", "9", "\u00e9t\u00e9", "Eta", "(p)", "~t"};
    for (const QString& name : names) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        QFile file(dir.filePath(name + "/" + name + ".png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QFile top(dir.filePath(name + ".png"));
        ASSERT_TRUE(top.open(QIODevice::WriteOnly));
    }
    // QDir::Dirs without NoDotAndDotDot also lists . and .. . The listing never has .., but it
    // keeps . for the top-level files, in the place Qt gives it.
    QStringList qtEntries = QDir(dir.path()).entryList(QDir::Dirs, QDir::Name | QDir::IgnoreCase);
    qtEntries.removeAll("..");
    std::vector<std::string> entries;
    for (const QString& name : qtEntries)
        entries.push_back(name.toStdString());
    std::vector<std::string> sorted = entries;
    // entry_name_before must reproduce Qt's case-insensitive directory order exactly.
    std::sort(sorted.begin(), sorted.end(), entry_name_before);
    EXPECT_EQ(sorted, entries);

    QDir files(dir.path());
    files.setNameFilters({"*.png"});
    std::vector<std::string> qtFiles;
    // The files in . must follow Qt's case-significant name order.
    for (const QString& name : files.entryList(QDir::Files, QDir::Name))
        qtFiles.push_back(name.toStdString());
    const InputListing listing = list_inputs(dir.path().toStdString(), "");
    ASSERT_FALSE(listing.directories.empty());
    std::vector<std::string> listed;
    for (const InputDirectory& d : listing.directories) {
        listed.push_back(d.entry);
        if (d.entry == ".") {
            EXPECT_EQ(d.files, qtFiles);
        }
    }
    // Every subdirectory and . must appear in the listing, in Qt's order.
    EXPECT_EQ(listed, entries);
}

// Like a fingerprint worker: the file in hand is reported (its impressions are
// written), then the worker stops.
TEST_F(ImpressionWorkerTest, CancelStopsAfterTheCurrentFileAndReportsIt)
{
    for (const char* f : {"s/1.png", "s/2.png", "s/3.png"})
        put_master(f);
    make_output_dirs({"s"});
    pause_control control;
    // The worker is canceled before it starts, yet it still finishes the first file and reports it
    // with the total 3. It then sends canceled once and finish once.
    control.cancel();
    const std::unique_ptr<noise_work> made = make_worker();
    noise_work& worker = *made;
    worker.inputDirectory = input.toStdString();
    worker.control = &control;
    int cancels = 0;
    QObject::connect(&worker, &noise_work::update, [&](int y) { updates.push_back(y); });
    QObject::connect(&worker, &noise_work::finish, [&] { ++finishes; });
    QObject::connect(&worker, &noise_work::canceled, [&] { ++cancels; });
    worker.generate_impressions();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(written("Impression_1/s/1.png"));
    EXPECT_FALSE(written("Impression_1/s/2.png"));
    EXPECT_EQ(updates, (std::vector<int>{3}));
    EXPECT_EQ(finishes, 1);
}

TEST_F(ImpressionWorkerTest, PauseHoldsTheWorkerBetweenFilesUntilResumed)
{
    for (const char* f : {"s/1.png", "s/2.png"})
        put_master(f);
    make_output_dirs({"s"});
    pause_control control;
    // The worker is paused before it starts: it writes the first file and then waits before
    // reporting it, so no update is seen while it waits.
    control.pause();
    // The counters are atomic because the direct connections run these lambdas on the worker's
    // thread while this thread reads them.
    std::atomic<int> reports{0};
    std::atomic<int> ends{0};
    QSemaphore waiting;
    const std::unique_ptr<noise_work> made = make_worker();
    noise_work& worker = *made;
    worker.inputDirectory = input.toStdString();
    worker.control = &control;
    QObject::connect(&worker, &noise_work::update, [&](int) { ++reports; });
    QObject::connect(&worker, &noise_work::finish, [&] { ++ends; });
    // Sent from the worker's thread as it begins to wait.
    QObject::connect(&control, &pause_control::worker_waiting, &control, [&] { waiting.release(); },
                     Qt::DirectConnection);
    // generate_impressions runs on a new thread; the worker object itself stays owned by this
    // test.
    QThread* thread = QThread::create([&] { worker.generate_impressions(); });
    thread->start();
    // This waits up to 60 s for the worker to begin waiting; only then are the files checked.
    ASSERT_TRUE(waiting.tryAcquire(1, 60000));
    EXPECT_TRUE(written("Impression_1/s/1.png"));
    EXPECT_FALSE(written("Impression_1/s/2.png"));
    EXPECT_EQ(reports.load(), 0);
    control.resume();
    // After resume, both files are reported and finish is sent once; the thread is deleted only
    // after it has ended.
    ASSERT_TRUE(thread->wait(30000));
    delete thread;
    EXPECT_EQ(reports.load(), 2);
    EXPECT_EQ(ends.load(), 1);
    EXPECT_TRUE(written("Impression_1/s/2.png"));
}

} // namespace

int main(int argc, char** argv)
{
    // The QCoreApplication is made before any test runs, so the Qt objects the tests use have an
    // application instance.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
