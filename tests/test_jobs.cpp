// Fingerprint jobs run in this process through the coordinator: the dealing of
// numbers and seeds to workers, the output tree, the end of a job, and files that
// cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_progress.h"
#include "program_resources.h"
#include "job_events.h"
#include "pause_control.h"
#include "random_source.h"
#include "run_settings.h"
#include "thread_work.h"
#include "threaded_app.h"
#include "work_item_hook.h"

#include "file_tree.h"

namespace {

int appArgc = 1;
char appName[] = "test_jobs";
char* appArgv[] = {appName, nullptr};

class Jobs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance())
            new QCoreApplication(appArgc, appArgv);
        RunSettings.impressionsOnly = false;
        set_defaults();
        const ResourceLoadStatus status = load_program_resources();
        ASSERT_EQ(status.failure, ResourceFailure::None) << status.detail;
    }

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        RunSettingsBlock& s = RunSettings;
        set_defaults();
        s.guiMode = false;
        s.impressionsOnly = false;
        s.SaveMetaInfo = true;
        s.customSeed = true;
        s.seedValue = 20240601u;
        s.ImageType = "png";
        s.runStartTime = std::chrono::system_clock::now();
        sink = std::fopen("/dev/null", "w");
    }
    void TearDown() override
    {
        std::fclose(sink);
        RunSettings.guiMode = false;
    }

    QString out(const QString& name) const { return temp.filePath(name); }

    // Runs one command-line job into temp/name; returns how often the
    // coordinator announced the end of the job.
    int run_job(const QString& name, threaded_app* coordinator = nullptr, console_progressDialog* progress = nullptr)
    {
        RunSettings.OutDir = out(name).toStdString();
        threaded_app local;
        console_progressDialog localProgress;
        threaded_app& app = coordinator ? *coordinator : local;
        console_progressDialog& receiver = progress ? *progress : localProgress;
        if (!progress)
            receiver.output = sink;
        app.events = &receiver;
        int finishes = 0;
        QObject::connect(&app, &threaded_app::finish, [&finishes] { ++finishes; });
        app.start();
        EXPECT_TRUE(app.threads.isEmpty());
        EXPECT_TRUE(app.workers.isEmpty());
        EXPECT_EQ(app.finishedCount, 0);
        completed = app.completedCount;
        return finishes;
    }

    QString master(const QString& job, int dir, int n) const
    {
        return out(job) + QString("/Fingerprints/fp_%1/%2.png").arg(dir).arg(n);
    }
    QString meta(const QString& job, int dir, int n) const
    {
        return out(job) + QString("/Meta Info/fp_%1/%2.txt").arg(dir).arg(n);
    }

    QTemporaryDir temp;
    FILE* sink = nullptr;
    int completed = -1; // items the last job's workers reported
};

// Worker t makes StartFinger + t - 1, then every NumThreads-th number, from the
// (t)-th pair of draws of the seed sequence. So fingerprint 4 of a three-worker job
// is the second fingerprint of worker 1's stream, which a one-worker job with the
// same seed makes as its fingerprint 2.
TEST_F(Jobs, NumbersAndSeedsAreDealtInTurn)
{
    const uint32_t seed = RunSettings.seedValue;
    RunSettings.NumThreads = 3;
    RunSettings.NumFingerprints = 7;
    EXPECT_EQ(run_job("three"), 1);
    EXPECT_EQ(completed, 7);
    uint32_t expectedSeed = seed;
    uint32_t workerSeeds[4] = {};
    for (int t = 1; t <= 3; ++t) {
        workerSeeds[t] = expectedSeed;
        next_random(expectedSeed);
        next_random(expectedSeed);
    }
    // The sequence is the job's own: the settings keep the seed as given.
    EXPECT_EQ(RunSettings.seedValue, seed);

    // One-worker jobs that start where each worker's pair of draws starts.
    const int made[4] = {0, 3, 2, 2};
    for (int t = 1; t <= 3; ++t) {
        RunSettings.NumThreads = 1;
        RunSettings.NumFingerprints = made[t];
        // A state of the sequence may have bit 31 set; seeds keep 31 bits, and the
        // masters are the same without it.
        RunSettings.seedValue = workerSeeds[t] & maxSeed;
        const QString single = QString("worker%1").arg(t);
        EXPECT_EQ(run_job(single), 1);
        for (int i = 0; i < made[t]; ++i) {
            const int n = t + 3 * i; // the number the three-worker job gave it
            SCOPED_TRACE(QString("fingerprint %1").arg(n).toStdString());
            const QByteArray expected = file_bytes(master(single, 1, i + 1));
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(file_bytes(master("three", 1, n)), expected);
            EXPECT_EQ(file_bytes(meta("three", 1, n)), file_bytes(meta(single, 1, i + 1)));
        }
    }
}

TEST_F(Jobs, SameSettingsGiveIdenticalFiles)
{
    RunSettings.NumThreads = 2;
    RunSettings.NumFingerprints = 4;
    const uint32_t seed = RunSettings.seedValue;
    run_job("first");
    RunSettings.seedValue = seed;
    run_job("second");
    const QStringList files = tree(out("first"));
    ASSERT_EQ(files, tree(out("second")));
    int compared = 0;
    for (const QString& f : files)
        if (!f.endsWith("/") && !f.endsWith("Velkor.conf")) {
            EXPECT_EQ(file_bytes(out("first/") + f), file_bytes(out("second/") + f)) << f.toStdString();
            ++compared;
        }
    EXPECT_EQ(compared, 8);
}

TEST_F(Jobs, MoreWorkersThanFingerprintsEndOnce)
{
    RunSettings.NumThreads = 4;
    RunSettings.NumFingerprints = 2;
    EXPECT_EQ(run_job("few"), 1);
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(tree(out("few")), QStringList({"Fingerprints/", "Fingerprints/fp_1/", "Fingerprints/fp_1/1.png",
                                             "Fingerprints/fp_1/2.png", "Meta Info/", "Meta Info/fp_1/",
                                             "Meta Info/fp_1/1.txt", "Meta Info/fp_1/2.txt", "Velkor.conf"}));
}

TEST_F(Jobs, NumbersAcrossTwoDirectories)
{
    RunSettings.NumThreads = 2;
    RunSettings.StartFinger = 995;
    RunSettings.NumFingerprints = 10;
    RunSettings.SaveMetaInfo = false;
    EXPECT_EQ(run_job("across"), 1);
    QStringList expected = {"Fingerprints/", "Fingerprints/fp_1/", "Fingerprints/fp_2/", "Velkor.conf"};
    for (int n = 995; n <= 1004; ++n)
        expected << QString("Fingerprints/fp_%1/%2.png").arg(n <= 1000 ? 1 : 2).arg(n);
    expected.sort();
    EXPECT_EQ(tree(out("across")), expected);
}

TEST_F(Jobs, OneFingerprintPerDirectory)
{
    RunSettings.FingerPerDir = 1;
    RunSettings.NumFingerprints = 3;
    RunSettings.SaveMetaInfo = false;
    RunSettings.ImageType = "jpg";
    run_job("single");
    EXPECT_EQ(tree(out("single")),
              QStringList({"Fingerprints/", "Fingerprints/fp_1/", "Fingerprints/fp_1/1.jpg", "Fingerprints/fp_2/",
                           "Fingerprints/fp_2/2.jpg", "Fingerprints/fp_3/", "Fingerprints/fp_3/3.jpg", "Velkor.conf"}));
}

TEST_F(Jobs, EmptyJobMakesTheTreeButNoNumberedDirectories)
{
    RunSettings.NumFingerprints = 0;
    RunSettings.ImprPerFinger = 2;
    RunSettings.NumThreads = 2;
    EXPECT_EQ(run_job("empty"), 1);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(tree(out("empty")),
              QStringList({"Fingerprints/", "Impression_1/", "Impression_2/", "Meta Info/", "Velkor.conf"}));
}

TEST_F(Jobs, ConsoleOutputOfAJob)
{
    RunSettings.NumFingerprints = 2;
    RunSettings.NumThreads = 2;
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    console_progressDialog progress;
    progress.output = stream;
    progress.clock = [] { return RunSettings.runStartTime; };
    progress.isTerminal = [](FILE*) { return true; };
    // Everything the job says goes to the receiver: a line end, the labels, the
    // progress, the summary (no time passes on this clock), as in a terminal.
    run_job("console", nullptr, &progress);
    std::fclose(stream);
    const std::string text(buffer, size);
    std::free(buffer);
    const std::string empty = "[" + std::string(50, '.') + "]";
    const std::string half = "[" + std::string(25, '=') + std::string(25, '.') + "]";
    const std::string full = "[" + std::string(50, '=') + "]";
    EXPECT_EQ(text, "\n\r" + empty + "   0% Creating directories" + "\r" + empty + "   0% Generating Fingerprints" +
                        "\r" + half + "   50%  Generating Fingerprints 1 / 2, Remaining Time 0:00:00" + "\r" + full +
                        "   100%  Fingerprint generation complete                          \n\n " +
                        "2 masters, 2 meta files in " + out("console").toStdString() + ", 0.0 s, 2000.0 masters/s\n");
}

TEST_F(Jobs, FileThatCannotBeWrittenIsReportedAndTheJobGoesOn)
{
    RunSettings.NumFingerprints = 3;
    RunSettings.NumThreads = 2;
    // A directory standing where master 2 belongs: its file cannot be written.
    ASSERT_TRUE(QDir().mkpath(out("fail/Fingerprints/fp_1/2.png")));
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    console_progressDialog progress;
    progress.output = stream;
    threaded_app coordinator;
    EXPECT_EQ(run_job("fail", &coordinator, &progress), 1);
    std::fclose(stream);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_EQ(coordinator.failedWrites, 1);
    EXPECT_NE(text.find("\nCannot write " + master("fail", 1, 2).toStdString() + ": Is a directory\n"), std::string::npos)
        << text;
    EXPECT_EQ(completed, 3);
    EXPECT_FALSE(file_bytes(master("fail", 1, 1)).isEmpty());
    EXPECT_FALSE(file_bytes(master("fail", 1, 3)).isEmpty());
    EXPECT_FALSE(file_bytes(meta("fail", 1, 2)).isEmpty());
    // The last line counts what is on disk: two masters, three meta files.
    EXPECT_TRUE(QRegularExpression("\\n2 masters, 3 meta files in " + QRegularExpression::escape(out("fail")) +
                                   ", [0-9.]+ s, [0-9.]+ masters/s, 1 failed \\(listed above\\)\\n$")
                    .match(QString::fromStdString(text))
                    .hasMatch())
        << text;
}

// What a window's progress dialog would be told, recorded.
class RecordingEvents : public job_events {
public:
    void begin_job() override {}
    void set_up_step(const QString& label) override { labels << label; }
    void progress(int done, int total) override
    {
        ++reports;
        EXPECT_EQ(done, reports);
        EXPECT_EQ(total, RunSettings.NumFingerprints);
    }
    void problem(const QString& line) override { problems << line; }
    void written(const WrittenFiles& files) override
    {
        masters += files.masters;
        impressions += files.impressions;
        metaFiles += files.metaFiles;
    }
    void warning(const QString& text) override { warnings << text; }
    void error(const QString& text, const QString& detail) override { errors << text + "|" + detail; }
    void worker_canceled() override { ++canceledWorkers; }
    QStringList labels, problems, warnings, errors;
    int reports = 0;
    int canceledWorkers = 0;
    long long masters = 0, impressions = 0, metaFiles = 0;
};

// In a window-based run a set-up failure is shown and the job is not started.
TEST_F(Jobs, OutDirThatCannotBeMadeStartsNothing)
{
    RunSettings.guiMode = true;
    QFile file(out("a"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where a parent should be
    file.close();
    const std::string outDir = out("a/b/c").toStdString();
    RunSettings.OutDir = outDir;
    RecordingEvents events;
    threaded_app coordinator;
    coordinator.events = &events;
    int finishes = 0;
    QObject::connect(&coordinator, &threaded_app::finish, [&finishes] { ++finishes; });
    coordinator.start();
    EXPECT_EQ(events.errors,
              QStringList({"Cannot create directory: " + QString::fromStdString(outDir) + ": Not a directory|"}));
    EXPECT_EQ(events.warnings, QStringList({"Cannot create Fingerprint Directory"}));
    EXPECT_TRUE(coordinator.setupFailed);
    EXPECT_TRUE(coordinator.threads.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(finishes, 0);
    EXPECT_TRUE(QFileInfo(out("a")).isFile());
}

void process_events_until(const std::function<bool()>& done, int milliseconds = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// A window-based job returns at once; the reports reach the events through the
// event loop. Paused workers report nothing: each says it waits before its first
// report; a cancel while paused wakes them, each reports its current fingerprint
// and stops.
TEST_F(Jobs, WindowJobPausesAndStopsOnCancel)
{
    RunSettings.guiMode = true;
    RunSettings.NumFingerprints = 6;
    RunSettings.NumThreads = 2;
    RunSettings.OutDir = out("window").toStdString();
    RecordingEvents events;
    pause_control control;
    int waiting = 0;
    QObject::connect(&control, &pause_control::worker_waiting, [&waiting] { ++waiting; });
    control.pause();
    threaded_app coordinator;
    coordinator.events = &events;
    coordinator.control = &control;
    int finishes = 0;
    QObject::connect(&coordinator, &threaded_app::finish, [&finishes] { ++finishes; });
    coordinator.start();
    EXPECT_EQ(events.labels, QStringList({"Creating directories"}));
    EXPECT_EQ(coordinator.threads.size(), 2); // returned while the workers run

    process_events_until([&waiting] { return waiting == 2; });
    ASSERT_EQ(waiting, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(events.reports, 0); // both wait before reporting their first fingerprint

    control.cancel();
    process_events_until([&finishes] { return finishes > 0; });
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(events.reports, 2);
    EXPECT_EQ(coordinator.completedCount, 2);
    EXPECT_EQ(events.canceledWorkers, 2);
    EXPECT_TRUE(QFileInfo::exists(master("window", 1, 1)));
    EXPECT_TRUE(QFileInfo::exists(master("window", 1, 2)));
    EXPECT_FALSE(QFileInfo::exists(master("window", 1, 3)));
    EXPECT_FALSE(QFileInfo::exists(out("window/Velkor.conf"))); // the window writes it
}

// A coordinator destroyed while its job runs cancels it and joins its workers.
TEST_F(Jobs, DestroyingTheCoordinatorStopsItsJob)
{
    RunSettings.guiMode = true;
    RunSettings.NumFingerprints = 1000;
    RunSettings.NumThreads = 2;
    RunSettings.OutDir = out("destroyed").toStdString();
    RecordingEvents events;
    {
        threaded_app coordinator;
        coordinator.events = &events;
        coordinator.start();
        ASSERT_EQ(coordinator.threads.size(), 2);
    }
    // Each worker stopped after the fingerprint in hand.
    int made = 0;
    for (const QString& path : tree(out("destroyed")))
        made += path.endsWith(".png");
    EXPECT_GE(made, 2);
    EXPECT_LT(made, 1000);
}

// The largest job, one fingerprint per directory, starts at once: the numbered
// directories are made as the workers reach them, not all before the first
// fingerprint (there would be 2147483647 of each kind).
TEST_F(Jobs, AJobOfAnySizeMakesOnlyTheDirectoriesItReaches)
{
    RunSettings.guiMode = true;
    RunSettings.NumFingerprints = 2147483647;
    RunSettings.FingerPerDir = 1;
    RunSettings.ImprPerFinger = 1;
    RunSettings.NumThreads = 2;
    RunSettings.OutDir = out("largest").toStdString();
    RecordingEvents events;
    {
        threaded_app coordinator;
        coordinator.events = &events;
        coordinator.start();
        ASSERT_FALSE(coordinator.setupFailed);
        ASSERT_EQ(coordinator.threads.size(), 2);
        EXPECT_EQ(coordinator.jobTotal, 2147483647);
    }
    int directories = 0;
    for (const QString& path : tree(out("largest/Fingerprints")))
        directories += path.startsWith("fp_") && path.endsWith("/");
    EXPECT_GE(directories, 2);
    EXPECT_LT(directories, 100);
}

// A directory name that is not UTF-8 is used byte for byte: the tree is made and
// written below it, and nothing is lost on the way.
TEST_F(Jobs, AnOutputDirectoryNamedInBytesThatAreNotUtf8)
{
    const std::string outDir = temp.path().toStdString() + "/caf\xe9/tree";
    RunSettings.NumFingerprints = 2;
    RunSettings.ImprPerFinger = 1;
    RunSettings.OutDir = outDir;
    RecordingEvents events;
    threaded_app coordinator;
    coordinator.events = &events;
    coordinator.start();
    EXPECT_FALSE(coordinator.setupFailed);
    EXPECT_EQ(coordinator.failedWrites, 0);
    for (const char* file : {"/Fingerprints/fp_1/1.png", "/Fingerprints/fp_1/2.png", "/Impression_1/fp_1/2.png",
                             "/Meta Info/fp_1/2.txt", "/Velkor.conf"}) {
        struct stat info = {};
        EXPECT_EQ(::stat((outDir + file).c_str(), &info), 0) << file;
    }
}

// A fingerprint whose making throws (memory running out, injected here) is named
// and counted as a failure of the job; its worker goes on, so every other
// fingerprint is made, progress reaches the total and the job ends once.
// Whatever the synthesis throws for one fingerprint is named in our words; the
// others are made, and only what is on disk is counted as written.
TEST_F(Jobs, AFingerprintThatThrowsIsNamedAndTheOthersAreMade)
{
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* line;
    } cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Fingerprint 3 not made: out of memory"},
        {"the image library out of memory",
         [] { throw cv::Exception(cv::Error::StsNoMem, "Failed to allocate 440000 bytes", "f", "file", 1); },
         "Fingerprint 3 not made: out of memory"},
        {"another exception", [] { throw std::runtime_error("a broken map"); }, "Fingerprint 3 not made: a broken map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings.NumFingerprints = 6;
        RunSettings.NumThreads = 2;
        RunSettings.ImprPerFinger = 1;
        RunSettings.OutDir = out(QString("throws_") + c.name).toStdString();
        set_work_item_hook([&c](int64_t n) {
            if (n == 3)
                c.raise();
        });
        RecordingEvents events;
        threaded_app coordinator;
        coordinator.events = &events;
        int finishes = 0;
        QObject::connect(&coordinator, &threaded_app::finish, [&finishes] { ++finishes; });
        coordinator.start();
        set_work_item_hook(nullptr);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(coordinator.failedWrites, 1);
        EXPECT_EQ(events.problems, QStringList{c.line});
        EXPECT_EQ(events.reports, 6);
        EXPECT_EQ(events.masters, 5);
        EXPECT_EQ(events.impressions, 5);
        EXPECT_EQ(events.metaFiles, 5);
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(QFileInfo::exists(master(QString("throws_") + c.name, 1, n)), n != 3) << n;
    }
}

// The workers' states as start() leaves them: class state first, then the master
// state, each the next draw of one sequence; start numbers StartFinger + t - 1.
// Only workers with fingerprints are made (an empty job still runs one); the
// sequence is the job's own, so the settings keep the seed.
TEST_F(Jobs, WorkerSeedsAndStartNumbers)
{
    RunSettings.guiMode = true;
    RunSettings.NumFingerprints = 0; // the worker keeps its initial states
    RunSettings.NumThreads = 3;
    RunSettings.StartFinger = 40;
    RunSettings.seedValue = 1u;
    RunSettings.OutDir = out("seeds").toStdString();
    RecordingEvents events;
    threaded_app coordinator;
    coordinator.events = &events;
    int finishes = 0;
    QObject::connect(&coordinator, &threaded_app::finish, [&finishes] { ++finishes; });
    coordinator.start();
    ASSERT_EQ(coordinator.workers.size(), 1);
    uint32_t sequence = 1u;
    const auto* worker = qobject_cast<const thread_work*>(coordinator.workers[0]);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->classRandomState, next_random(sequence));
    EXPECT_EQ(worker->randomState, next_random(sequence));
    EXPECT_EQ(worker->startNumber, 40);
    EXPECT_EQ(RunSettings.seedValue, 1u);
    process_events_until([&finishes] { return finishes > 0; });
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(coordinator.workers.isEmpty());
}

} // namespace

