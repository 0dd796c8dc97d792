// A database made on a real Slurm cluster by scripts/slurm/submit.sh: a one-node
// cluster (munged, slurmctld and slurmd on localhost, two CPUs, one partition) that
// this test starts itself, with all its state in a temporary directory, and stops
// at the end. If the daemons cannot start, every test fails and says why.
//
// On it: a four-task array makes the tree of one run; a task cancelled mid-run and
// requeued finishes its slice without making again what it had made; the last job
// names what is missing or damaged and fails; a packed array's tar files hold the
// files of a loose run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "program_runner.h"
#include "slurm_support.h"

namespace {

// The one-node cluster, shared by the tests of this program.
class Cluster {
public:
    // Empty when the cluster runs; else why it does not.
    QString start()
    {
        if (!dir.isValid())
            return "no temporary directory";
        // munged wants its socket's directory open to all for execution.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const char* tool : {"mungekey", "munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "scancel"})
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
                return QString("%1 is not installed (scripts/install-deps.sh installs slurm-wlm and munge)").arg(tool);

        const QString key = path("munge.key"), socket = path("munge.socket");
        CommandResult r = run_command("mungekey", {"--create", "--keyfile=" + key});
        if (r.exitStatus != 0)
            return "mungekey failed: " + r.output;
        r = run_command("munged", {"--socket=" + socket, "--key-file=" + key, "--log-file=" + path("munged.log"),
                                   "--pid-file=" + path("munged.pid"), "--seed-file=" + path("munged.seed")});
        if (r.exitStatus != 0)
            return "munged did not start: " + r.output + text_of(path("munged.log"));
        mungeStarted = true;

        QDir().mkpath(path("state"));
        QDir().mkpath(path("spool"));
        const QString user = qEnvironmentVariable("USER", "root");
        const QString host = short_host_name();
        QFile conf(path("slurm.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return "slurm.conf cannot be written";
        const QString text = QString(R"(ClusterName=velkortest
SlurmctldHost=%1(127.0.0.1)
SlurmUser=%2
SlurmdUser=root
SlurmctldPort=%3
SlurmdPort=%4
AuthType=auth/munge
AuthInfo=socket=%5
CredType=cred/munge
StateSaveLocation=%6/state
SlurmdSpoolDir=%6/spool
SlurmctldPidFile=%6/slurmctld.pid
SlurmdPidFile=%6/slurmd.pid
SlurmctldLogFile=%6/slurmctld.log
SlurmdLogFile=%6/slurmd.log
PlugStackConfig=%6/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
NodeName=velkornode NodeHostname=%1 NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=velkor Nodes=velkornode Default=YES MaxTime=INFINITE State=UP
)")
                                 .arg(host, user)
                                 .arg(free_port())
                                 .arg(free_port())
                                 .arg(socket, dir.path());
        conf.write(text.toLocal8Bit());
        conf.close();
        QFile(path("plugstack.conf")).open(QIODevice::WriteOnly);
        qputenv("SLURM_CONF", path("slurm.conf").toLocal8Bit());

        r = run_command("slurmctld", {"-f", path("slurm.conf")});
        if (r.exitStatus != 0)
            return "slurmctld did not start: " + r.output + text_of(path("slurmctld.log"));
        r = run_command("slurmd", {"-f", path("slurm.conf"), "-N", "velkornode"});
        if (r.exitStatus != 0)
            return "slurmd did not start: " + r.output + text_of(path("slurmd.log"));
        // The node reports to the controller within a few seconds.
        for (int attempt = 0; attempt < 150; ++attempt) {
            r = run_command("sinfo", {"-h", "-o", "%T"});
            if (r.exitStatus == 0 && r.output.trimmed() == "idle")
                return {};
            QThread::msleep(200);
        }
        return "the node did not become idle within 30 s: " + r.output + "\nslurmctld.log:\n" +
               text_of(path("slurmctld.log")).right(2000) + "\nslurmd.log:\n" + text_of(path("slurmd.log")).right(2000);
    }

    void stop()
    {
        run_command("scancel", {"--user", qEnvironmentVariable("USER", "root")});
        for (const char* daemon : {"slurmd.pid", "slurmctld.pid"}) {
            const pid_t pid = pid_t(text_of(path(daemon)).trimmed().toInt());
            if (pid <= 0)
                continue;
            ::kill(pid, SIGTERM);
            for (int wait = 0; wait < 100 && ::kill(pid, 0) == 0; ++wait)
                QThread::msleep(100);
        }
        if (mungeStarted)
            run_command("munged", {"--socket=" + path("munge.socket"), "--stop"});
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    bool mungeStarted = false;
};

std::unique_ptr<Cluster> cluster;
QString clusterProblem;

constexpr const char* seed = "4242";

class SlurmCluster : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cluster = std::make_unique<Cluster>();
        clusterProblem = cluster->start();
        if (!clusterProblem.isEmpty())
            return;
        // The tree every array must make: one run with the same seed.
        const auto started = std::chrono::steady_clock::now();
        const RunResult one = run_program({"-num", "200", "-ni", "2", "-meta", "-itype", "png", "-seed", seed,
                                           "-seedmode", "index", "-numT", "2", "-outdir", reference()});
        if (one.exitStatus != 0)
            clusterProblem = "the reference run failed: " + QString::fromStdString(one.output);
        oneRunSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    static void TearDownTestSuite()
    {
        if (cluster)
            cluster->stop();
        cluster.reset();
    }

    void SetUp() override { ASSERT_TRUE(clusterProblem.isEmpty()) << clusterProblem.toStdString(); }

    static QString reference() { return cluster->path("reference"); }
    static inline double oneRunSeconds = 0;
    static QString logs() { return cluster->path("logs"); }

    // submit.sh OUTDIR 200 4 with the job's options; the array's and the last
    // job's ids.
    static std::pair<QString, QString> submit(const QString& outdir, const QStringList& more = {})
    {
        const CommandResult r = run_command(
            VELKOR_SOURCE_DIR "/scripts/slurm/submit.sh",
            QStringList{outdir, "200", "4", "-ni", "2", "-meta", "-itype", "png", "-seed", seed} + more,
            {"VELKOR=" VELKOR_PROGRAM, "CPUS_PER_TASK=1", "VELKOR_LOG_DIR=" + logs()});
        const QRegularExpressionMatch ids =
            QRegularExpression("Submitted job array (\\d+) .* verification job (\\d+) ").match(r.output);
        EXPECT_EQ(r.exitStatus, 0) << r.output.toStdString();
        EXPECT_TRUE(ids.hasMatch()) << r.output.toStdString();
        return {ids.captured(1), ids.captured(2)};
    }
};

TEST_F(SlurmCluster, ArrayMakesTheTreeOfOneRun)
{
    const QString out = cluster->path("array");
    const auto started = std::chrono::steady_clock::now();
    const auto [array, last] = submit(out);
    const JobState verified = wait_for_job(last);
    // For the record (not asserted: a timing): the array from submission to its
    // verified end against the one run of two threads.
    const double arraySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("array_seconds", std::to_string(arraySeconds));
    RecordProperty("one_run_seconds", std::to_string(oneRunSeconds));
    std::printf("200 fingerprints: 4-task array of one CPU each %.1f s (submission to verified end), "
                "one process with 2 threads %.1f s\n", arraySeconds, oneRunSeconds);
    EXPECT_EQ(verified.state, "COMPLETED");
    EXPECT_EQ(verified.exitCode, "0:0");
    EXPECT_TRUE(text_of(logs() + "/velkor-verify-" + last + ".out")
                    .startsWith("Complete: 200 fingerprints, 800 files, all there and whole"));
    EXPECT_EQ(identical_files(reference(), out), 800);
    // The job's settings were written once; each task kept its own beside them.
    const QString settings = text_of(out + "/Velkor.conf");
    EXPECT_TRUE(settings.contains("<SeedMode value=\"index\"/>"));
    EXPECT_TRUE(settings.contains("<NumFingerprints value=\"200\"/>"));
    for (const char* slice : {"1-50", "51-100", "101-150", "151-200"})
        EXPECT_TRUE(QFile::exists(out + "/Velkor-" + slice + ".conf")) << slice;
}

TEST_F(SlurmCluster, CancelledTaskIsRequeuedAndFinishesItsSlice)
{
    const QString out = cluster->path("requeued");
    const auto [array, last] = submit(out);
    const QString task = array + "_1";
    // Task 1 makes fingerprints 51 to 100; cancel it once it has made one.
    auto made = [&]() {
        int n = 0;
        for (int f = 51; f <= 100; ++f)
            n += QFile::exists(QString("%1/Fingerprints/fp_1/%2.png").arg(out).arg(f));
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (made() == 0 && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(20);
    ASSERT_GT(made(), 0);
    EXPECT_EQ(run_command("scancel", {task}).exitStatus, 0);
    EXPECT_EQ(run_command("scontrol", {"requeue", task}).exitStatus, 0);
    // A requeued job waits two minutes before it may start again (from when its
    // first run has ended); not here.
    const auto requeued = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (JobState s = job_state(task); s.state != "RUNNING" && !finished(s.state) &&
                                       std::chrono::steady_clock::now() < requeued;
         s = job_state(task)) {
        if (s.state == "PENDING" && run_command("scontrol", {"show", "job", "-o", task}).output.contains("Reason=BeginTime"))
            run_command("scontrol", {"update", "JobId=" + task, "StartTime=now"});
        QThread::msleep(250);
    }

    const JobState verified = wait_for_job(last);
    EXPECT_EQ(verified.state, "COMPLETED");
    EXPECT_EQ(verified.exitCode, "0:0");
    EXPECT_EQ(identical_files(reference(), out), 800);
    EXPECT_TRUE(run_command("scontrol", {"show", "job", "-o", task}).output.contains("Restarts=1"));

    // The first run stopped between fingerprints; the second made only the rest.
    const QString log = text_of(logs() + "/velkor-" + task + ".out");
    const QRegularExpressionMatch stopped =
        QRegularExpression("Interrupted: (\\d+) of 50 fingerprints written").match(log);
    ASSERT_TRUE(stopped.hasMatch()) << "task 1 was not cancelled while it ran:\n" << log.toStdString();
    const int before = stopped.captured(1).toInt();
    EXPECT_GT(before, 0);
    EXPECT_LT(before, 50);
    const QString second = log.mid(log.indexOf("Task 1 (run 2): fingerprints 51 to 100"));
    ASSERT_FALSE(second.isEmpty()) << log.toStdString();
    if (50 - before >= 2) {
        EXPECT_TRUE(second.contains(QString("Generating Fingerprints 1 / %1,").arg(50 - before))) << log.toStdString();
    }
    EXPECT_FALSE(second.contains(" / 50,"));
}

// The last job runs whatever became of the tasks, and fails naming what is missing
// or damaged: here a task cancelled before it started, a deleted and a truncated
// file.
TEST_F(SlurmCluster, LastJobNamesWhatIsMissingAndFails)
{
    const QString out = cluster->path("damaged");
    const auto [array, last] = submit(out);
    // Two CPUs run tasks 0 and 1 first; task 3 is still waiting.
    EXPECT_EQ(run_command("scancel", {array + "_3"}).exitStatus, 0);
    EXPECT_EQ(run_command("scontrol", {"hold", last}).exitStatus, 0);
    wait_for_array(array);
    EXPECT_FALSE(QFile::exists(logs() + "/velkor-" + array + "_3.out")); // it never ran
    ASSERT_TRUE(QFile::remove(out + "/Impression_2/fp_1/17.png"));
    QFile truncated(out + "/Fingerprints/fp_1/123.png");
    ASSERT_TRUE(truncated.resize(truncated.size() / 2));
    EXPECT_EQ(run_command("scontrol", {"release", last}).exitStatus, 0);

    const JobState verified = wait_for_job(last);
    EXPECT_EQ(verified.state, "FAILED");
    EXPECT_EQ(verified.exitCode, "1:0");
    const QStringList lines = text_of(logs() + "/velkor-verify-" + last + ".out").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 25) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Missing: " + out + "/Impression_2/fp_1/17.png");
    EXPECT_EQ(lines[1], "Damaged: " + out + "/Fingerprints/fp_1/123.png (truncated: it ends before its format's end)");
    EXPECT_EQ(lines[2], "Missing: " + out + "/Fingerprints/fp_1/151.png");
    EXPECT_EQ(lines[20], "... and 182 more");
    // The fingerprints as ranges, and the tasks that made them (1-50, ..., 151-200).
    EXPECT_EQ(lines[21], "Fingerprints not whole: 17, 123, 151-200");
    EXPECT_EQ(lines[22], "Array tasks that made them (of 4): 0, 2-3; scripts/slurm/submit.sh --missing " + out +
                             " runs them again");
    EXPECT_TRUE(lines[23].startsWith("Incomplete: 200 fingerprints, 800 files, 201 missing, 1 damaged ("));
    EXPECT_EQ(lines[24], "Error: " + out + " is not complete: its whole-job files are not written");

    // --missing: only those three tasks again, and a last job that now passes.
    const CommandResult again =
        run_command(VELKOR_SOURCE_DIR "/scripts/slurm/submit.sh", {"--missing", out},
                    {"VELKOR=" VELKOR_PROGRAM, "CPUS_PER_TASK=1", "VELKOR_LOG_DIR=" + logs()});
    ASSERT_EQ(again.exitStatus, 0) << again.output.toStdString();
    const QRegularExpressionMatch ids =
        QRegularExpression("Submitted job array (\\d+) \\(tasks 0,2-3 of 4\\) and verification job (\\d+) ")
            .match(again.output);
    ASSERT_TRUE(ids.hasMatch()) << again.output.toStdString();
    const JobState redone = wait_for_job(ids.captured(2));
    EXPECT_EQ(redone.state, "COMPLETED");
    EXPECT_EQ(identical_files(reference(), out), 800);
    EXPECT_FALSE(run_command("scontrol", {"show", "job", "-o", ids.captured(1) + "_1"}).output.contains("JobState="));
}

TEST_F(SlurmCluster, PackedArrayHoldsTheFilesOfALooseRun)
{
    const QString out = cluster->path("packed");
    const auto [array, last] = submit(out, {"-pack", "tar", "-npd", "50"});
    const JobState verified = wait_for_job(last);
    EXPECT_EQ(verified.state, "COMPLETED");
    EXPECT_EQ(verified.exitCode, "0:0");

    int same = 0;
    for (int d = 1; d <= 4; ++d) {
        const QString unpacked = cluster->path(QString("unpacked_%1").arg(d));
        QDir().mkpath(unpacked);
        const CommandResult tar =
            run_command("tar", {"-xf", QString("%1/Shards/fp_%2.tar").arg(out).arg(d, 6, 10, QChar('0')), "-C", unpacked});
        ASSERT_EQ(tar.exitStatus, 0) << tar.output.toStdString();
        EXPECT_EQ(QDir(unpacked).entryList(QDir::Files).size(), 200);
        for (int n = 50 * d - 49; n <= 50 * d; ++n) {
            const QString member = QString("%1/%2_").arg(unpacked).arg(n, 9, 10, QChar('0'));
            const QString file = QString("%1/%3/fp_1/%2.").arg(reference()).arg(n);
            same += file_bytes(member + "0.png") == file_bytes(file.arg("Fingerprints") + "png");
            same += file_bytes(member + "1.png") == file_bytes(file.arg("Impression_1") + "png");
            same += file_bytes(member + "2.png") == file_bytes(file.arg("Impression_2") + "png");
            same += file_bytes(member + "0.meta.txt") == file_bytes(file.arg("Meta Info") + "txt");
        }
    }
    EXPECT_EQ(same, 800);
}

} // namespace
