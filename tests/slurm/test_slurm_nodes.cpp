// A database made on a Slurm cluster of three compute nodes that fail: three slurmd,
// each in a network namespace of its own with its own host name, joined to the
// controller in this machine's namespace by a bridge (munged stays here too: its
// socket is a file all of them see; the tree lies in one file system, as a
// cluster's shared one). The test builds the network and the daemons itself and
// always takes them down again; it needs root.
//
// Two arrays, each on a running cluster:
//   - a node's daemon and every job step on it are killed mid-array (SIGKILL, as a
//     node that dies): the controller requeues its task elsewhere;
//   - a node's link is cut while its task runs: the controller requeues the task
//     elsewhere while the cut node's copy goes on writing into the same tree (the
//     copy is held with SIGSTOP until the requeued one runs, then let go, so both
//     write at once), until the link comes back and the node's daemon ends it.
// Both arrays end with every task COMPLETED, the last job's -verify complete and a
// tree identical to the one of one process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "program_runner.h"
#include "slurm_support.h"

namespace {

constexpr int nodeCount = 3;
// Names of this test's network devices and namespaces, and their addresses.
const QString bridge = "vlkrbr0";
const QString subnet = "10.231.77";
QString namespace_name(int i) { return QString("vlkrn%1").arg(i); }
QString host_side(int i) { return QString("vlkrh%1").arg(i); }
QString node_side(int i) { return QString("vlkrp%1").arg(i); }
QString node_name(int i) { return QString("vknode%1").arg(i); }
QString node_address(int i) { return QString("%1.%2").arg(subnet).arg(10 + i); }
QString namespace_path(int i) { return "/run/netns/" + namespace_name(i); }

// Runs a command and says what went wrong, or nothing.
QString must(const QString& program, const QStringList& args)
{
    const CommandResult r = run_command(program, args);
    return r.exitStatus == 0 ? QString() : program + " " + args.join(' ') + ": " + r.output;
}

// The processes whose network namespace is node i's.
std::vector<pid_t> processes_of_node(int i)
{
    struct stat ns = {};
    std::vector<pid_t> found;
    if (::stat(namespace_path(i).toLocal8Bit().constData(), &ns) != 0)
        return found;
    const QString wanted = QString("net:[%1]").arg(ns.st_ino);
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        char link[64] = {};
        const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
        if (::readlink(path.c_str(), link, sizeof link - 1) > 0 && QString(link) == wanted)
            found.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    return found;
}

QString command_of(pid_t pid) { return text_of(QString("/proc/%1/comm").arg(pid)).trimmed(); }

std::vector<pid_t> velkor_processes_of_node(int i)
{
    std::vector<pid_t> found;
    for (const pid_t pid : processes_of_node(i))
        if (command_of(pid) == "velkor")
            found.push_back(pid);
    return found;
}

// Waits until `done` holds, at most `limit`, checking every 100 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The three node namespaces on their bridge, and the daemons: munged, slurmctld
// here, one slurmd in each namespace.
class NodesCluster {
public:
    QString start()
    {
        if (::geteuid() != 0)
            return "the test makes network namespaces: it runs as root";
        if (!dir.isValid())
            return "no temporary directory";
        for (const char* tool : {"ip", "nsenter", "unshare", "mungekey", "munged", "slurmctld", "slurmd", "sbatch",
                                 "squeue", "scontrol", "sinfo"})
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
                return QString("%1 is not installed").arg(tool);
        // What an earlier run that was killed may have left: its nodes' daemons and
        // job steps, its namespaces and links.
        for (int i = 1; i <= nodeCount; ++i)
            kill_node(i);
        take_down_network();
        networkMade = true;
        QString problem = must("ip", {"link", "add", bridge, "type", "bridge"});
        problem += must("ip", {"addr", "add", subnet + ".1/24", "dev", bridge});
        problem += must("ip", {"link", "set", bridge, "up"});
        for (int i = 1; i <= nodeCount && problem.isEmpty(); ++i) {
            const QString in = "--net=" + namespace_path(i);
            problem += must("ip", {"netns", "add", namespace_name(i)});
            problem += must("ip", {"link", "add", host_side(i), "type", "veth", "peer", "name", node_side(i)});
            problem += must("ip", {"link", "set", node_side(i), "netns", namespace_name(i)});
            problem += must("ip", {"link", "set", host_side(i), "master", bridge, "up"});
            problem += must("nsenter", {in, "ip", "addr", "add", node_address(i) + "/24", "dev", node_side(i)});
            problem += must("nsenter", {in, "ip", "link", "set", node_side(i), "up"});
            problem += must("nsenter", {in, "ip", "link", "set", "lo", "up"});
        }
        if (!problem.isEmpty())
            return "the network cannot be made: " + problem;

        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString key = path("munge.key"), socket = path("munge.socket");
        if (const QString p = must("mungekey", {"--create", "--keyfile=" + key}); !p.isEmpty())
            return p;
        if (const QString p = must("munged", {"--socket=" + socket, "--key-file=" + key, "--log-file=" + path("munged.log"),
                                               "--pid-file=" + path("munged.pid"), "--seed-file=" + path("munged.seed")});
            !p.isEmpty())
            return p;
        mungeStarted = true;

        QDir().mkpath(path("state"));
        QFile conf(path("slurm.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return "slurm.conf cannot be written";
        // Short timeouts: a node that does not answer for 6 s is down, a job step
        // told to end has 3 s before SIGKILL; a node that registers again comes
        // back (ReturnToService=2).
        conf.write(QString(R"(ClusterName=velkornodes
SlurmctldHost=%1(%2.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=%3
SlurmdPort=%4
AuthType=auth/munge
AuthInfo=socket=%5
CredType=cred/munge
StateSaveLocation=%6/state
SlurmdSpoolDir=%6/spool-%n
SlurmctldPidFile=%6/slurmctld.pid
SlurmdPidFile=%6/slurmd-%n.pid
SlurmctldLogFile=%6/slurmctld.log
SlurmdLogFile=%6/slurmd-%n.log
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
SlurmdTimeout=6
MessageTimeout=3
TCPTimeout=2
KillWait=3
MinJobAge=900
NodeName=vknode[1-3] NodeHostname=vknode[1-3] NodeAddr=%2.[11-13] CPUs=1 State=UNKNOWN
PartitionName=velkor Nodes=vknode[1-3] Default=YES MaxTime=INFINITE State=UP
)")
                       .arg(short_host_name(), subnet)
                       .arg(free_port())
                       .arg(free_port())
                       .arg(socket, dir.path())
                       .toLocal8Bit());
        conf.close();
        QFile(path("plugstack.conf")).open(QIODevice::WriteOnly);
        qputenv("SLURM_CONF", path("slurm.conf").toLocal8Bit());
        if (const QString p = must("slurmctld", {"-f", path("slurm.conf")}); !p.isEmpty())
            return p + text_of(path("slurmctld.log")).right(2000);
        controllerStarted = true;
        for (int i = 1; i <= nodeCount; ++i)
            if (const QString p = start_node(i); !p.isEmpty())
                return p;
        if (!wait_until([] { return idle_nodes() == nodeCount; }, std::chrono::seconds(60)))
            return "the nodes did not become idle within 60 s: " + run_command("sinfo", {"-N"}).output +
                   text_of(path("slurmctld.log")).right(3000);
        return {};
    }

    // slurmd of node i in its namespace, with its host name (a UTS namespace).
    QString start_node(int i)
    {
        const QString p =
            must("nsenter", {"--net=" + namespace_path(i), "unshare", "--uts", "sh", "-c",
                             QString("hostname %1 && exec slurmd -f %2 -N %1").arg(node_name(i), path("slurm.conf"))});
        return p.isEmpty() ? QString() : p + text_of(path("slurmd-" + node_name(i) + ".log")).right(2000);
    }

    // Kills every process of node i: its daemon and its job steps (SIGKILL).
    void kill_node(int i)
    {
        for (int round = 0; round < 20 && !processes_of_node(i).empty(); ++round) {
            for (const pid_t pid : processes_of_node(i))
                ::kill(pid, SIGKILL);
            QThread::msleep(100);
        }
    }

    void set_link(int i, bool up) { run_command("ip", {"link", "set", host_side(i), up ? "up" : "down"}); }

    static int idle_nodes()
    {
        const QString text = run_command("sinfo", {"-h", "-N", "-o", "%T"}).output;
        return int(text.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^idle")).size());
    }

    void stop()
    {
        if (controllerStarted)
            run_command("scancel", {"--user", qEnvironmentVariable("USER", "root")});
        for (int i = 1; i <= nodeCount; ++i) {
            set_link(i, true);
            kill_node(i);
        }
        const pid_t controller = pid_t(text_of(path("slurmctld.pid")).trimmed().toInt());
        if (controller > 0) {
            ::kill(controller, SIGTERM);
            for (int wait = 0; wait < 100 && ::kill(controller, 0) == 0; ++wait)
                QThread::msleep(100);
        }
        if (mungeStarted)
            run_command("munged", {"--socket=" + path("munge.socket"), "--stop"});
        if (networkMade)
            take_down_network();
    }

    static void take_down_network()
    {
        for (int i = 1; i <= nodeCount; ++i) {
            run_command("ip", {"link", "del", host_side(i)});
            run_command("ip", {"netns", "del", namespace_name(i)});
        }
        run_command("ip", {"link", "del", bridge});
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    bool networkMade = false;
    bool mungeStarted = false;
    bool controllerStarted = false;
};

std::unique_ptr<NodesCluster> nodes;
QString nodesProblem;

constexpr const char* seed = "5151";
// Six tasks of 200 fingerprints, two impressions and a meta file each.
const QStringList jobOptions = {"-ni", "2", "-meta", "-itype", "png", "-seed", seed};
constexpr int total = 1200;
constexpr int taskCount = 6;
constexpr int filesPerFingerprint = 4;

class SlurmNodes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        nodes = std::make_unique<NodesCluster>();
        const auto started = std::chrono::steady_clock::now();
        nodesProblem = nodes->start();
        clusterSeconds = seconds_since(started);
        if (!nodesProblem.isEmpty())
            return;
        const auto run = std::chrono::steady_clock::now();
        const RunResult one = run_program(QStringList{"-num", QString::number(total), "-seedmode", "index", "-numT", "2",
                                                      "-outdir", reference()} +
                                          jobOptions);
        oneRunSeconds = seconds_since(run);
        if (one.exitStatus != 0)
            nodesProblem = "the reference run failed: " + QString::fromStdString(one.output);
    }

    static void TearDownTestSuite()
    {
        std::printf("Three-node cluster: set up in %.1f s; one process (2 threads) made the %d fingerprints in %.1f s\n",
                    clusterSeconds, total, oneRunSeconds);
        if (nodes)
            nodes->stop();
        nodes.reset();
    }

    void SetUp() override { ASSERT_TRUE(nodesProblem.isEmpty()) << nodesProblem.toStdString(); }

    static double seconds_since(std::chrono::steady_clock::time_point t)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    static QString reference() { return nodes->path("reference"); }
    static QString logs() { return nodes->path("logs"); }

    static std::pair<QString, QString> submit(const QString& outdir)
    {
        const CommandResult r =
            run_command(VELKOR_SOURCE_DIR "/scripts/slurm/submit.sh",
                        QStringList{outdir, QString::number(total), QString::number(taskCount)} + jobOptions,
                        {"VELKOR=" VELKOR_PROGRAM, "CPUS_PER_TASK=1", "VELKOR_LOG_DIR=" + logs()});
        const QRegularExpressionMatch ids =
            QRegularExpression("Submitted job array (\\d+) .* verification job (\\d+) ").match(r.output);
        EXPECT_EQ(r.exitStatus, 0) << r.output.toStdString();
        EXPECT_TRUE(ids.hasMatch()) << r.output.toStdString();
        return {ids.captured(1), ids.captured(2)};
    }

    // A task of the array that runs on a node and has made files of its slice:
    // its index and the node's number (0, 0 when none does within a minute).
    static std::pair<int, int> running_task_with_files(const QString& array, const QString& outdir)
    {
        std::pair<int, int> found{-1, 0};
        wait_until(
            [&] {
                const QStringList lines =
                    run_command("squeue", {"-h", "-t", "R", "-j", array, "-o", "%i %N"}).output.split('\n', Qt::SkipEmptyParts);
                for (const QString& line : lines) {
                    const QRegularExpressionMatch m = QRegularExpression("_(\\d+) vknode(\\d)").match(line);
                    if (!m.hasMatch())
                        continue;
                    const int task = m.captured(1).toInt();
                    // Its slice: fingerprints 200 task + 1 .. 200 (task + 1).
                    int made = 0;
                    for (int n = 200 * task + 1; n <= 200 * task + 200 && made < 10; ++n)
                        made += QFile::exists(QString("%1/Fingerprints/fp_%2/%3.png").arg(outdir).arg((n - 1) / 1000 + 1).arg(n));
                    if (made >= 10) {
                        found = {task, m.captured(2).toInt()};
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(60));
        return found;
    }

    // A requeued task waits two minutes before it may start again; not here.
    static void release_waiting_tasks(const QString& array)
    {
        for (const QString& line :
             run_command("squeue", {"-h", "-t", "PD", "-j", array, "-o", "%i %r"}).output.split('\n', Qt::SkipEmptyParts))
            if (line.endsWith("BeginTime"))
                run_command("scontrol", {"update", "JobId=" + line.section(' ', 0, 0), "StartTime=now"});
    }

    static int restarts(const QString& task)
    {
        const QRegularExpressionMatch m =
            QRegularExpression("Restarts=(\\d+)").match(run_command("scontrol", {"show", "job", "-o", task}).output);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    static QString node_of(const QString& task)
    {
        return QRegularExpression("BatchHost=(\\S+)").match(run_command("scontrol", {"show", "job", "-o", task}).output).captured(1);
    }

    // The end of an array: every task COMPLETED, the last job's -verify complete,
    // the tree of one process.
    static void expect_the_tree_of_one_process(const QString& array, const QString& last, const QString& outdir)
    {
        const JobState verified = wait_for_job(last);
        EXPECT_EQ(verified.state, "COMPLETED");
        EXPECT_EQ(verified.exitCode, "0:0");
        for (int t = 0; t < taskCount; ++t)
            EXPECT_EQ(job_state(QString("%1_%2").arg(array).arg(t)).state, "COMPLETED") << "task " << t;
        EXPECT_TRUE(text_of(logs() + "/velkor-verify-" + last + ".out")
                        .startsWith(QString("Complete: %1 fingerprints, %2 files, all there and whole")
                                        .arg(total)
                                        .arg(total * filesPerFingerprint)))
            << text_of(logs() + "/velkor-verify-" + last + ".out").toStdString();
        EXPECT_EQ(identical_files(reference(), outdir), total * filesPerFingerprint);
    }

    static inline double clusterSeconds = 0;
    static inline double oneRunSeconds = 0;
};

// A node dies mid-array: its daemon and its job steps are killed. The controller
// finds the node down and requeues its task on another node, which passes over
// what the first run had finished; the node comes back when its daemon registers.
TEST_F(SlurmNodes, ANodeThatDiesMidArrayLosesNothing)
{
    const QString out = nodes->path("killed");
    const auto started = std::chrono::steady_clock::now();
    const auto [array, last] = submit(out);
    const auto [task, node] = running_task_with_files(array, out);
    ASSERT_GE(task, 0) << "no task ran";
    const QString id = QString("%1_%2").arg(array).arg(task);
    nodes->kill_node(node);
    const auto killed = std::chrono::steady_clock::now();

    // Requeued and running on another node; then the node's daemon again.
    ASSERT_TRUE(wait_until(
        [&] {
            release_waiting_tasks(array);
            return restarts(id) >= 1 && job_state(id).state != "PENDING";
        },
        std::chrono::seconds(90)))
        << run_command("scontrol", {"show", "job", "-o", id}).output.toStdString();
    const double requeueSeconds = seconds_since(killed);
    EXPECT_NE(node_of(id), node_name(node));
    ASSERT_EQ(nodes->start_node(node), "");

    expect_the_tree_of_one_process(array, last, out);
    const double arraySeconds = seconds_since(started);
    RecordProperty("array_seconds", std::to_string(arraySeconds));
    std::printf("Node %d killed while task %d ran: requeued and running elsewhere %.1f s later; the array verified "
                "%.1f s after submission\n",
                node, task, requeueSeconds, arraySeconds);
    // The first run stopped without a word; the second starts a line of its own and
    // made only the rest. The log holds whole progress lines, a few a run, not one
    // a fingerprint.
    const QString log = text_of(logs() + "/velkor-" + id + ".out");
    EXPECT_TRUE(log.contains(QString("\nTask %1 (run 2): fingerprints %2 to %3\n").arg(task).arg(200 * task + 1).arg(200 * task + 200)))
        << log.toStdString();
    EXPECT_TRUE(QRegularExpression(", \\d+ kept\\n").match(log).hasMatch()) << log.toStdString();
    EXPECT_LT(log.count("Generating Fingerprints"), 60) << log.toStdString();
}

// A node's link is cut while its task runs: the controller requeues the task on
// another node while the cut node's copy still writes into the tree (held until
// the requeued copy runs, then let go), so two writers of one slice on two hosts
// write the same files at once. When the link comes back, the node's daemon ends
// its copy.
TEST_F(SlurmNodes, ACutNodeWritingBesideItsRequeuedTaskSpoilsNothing)
{
    const QString out = nodes->path("cut");
    const auto started = std::chrono::steady_clock::now();
    const auto [array, last] = submit(out);
    const auto [task, node] = running_task_with_files(array, out);
    ASSERT_GE(task, 0) << "no task ran";
    const QString id = QString("%1_%2").arg(array).arg(task);
    const std::vector<pid_t> cutCopy = velkor_processes_of_node(node);
    ASSERT_EQ(cutCopy.size(), 1u);
    ::kill(cutCopy[0], SIGSTOP);
    nodes->set_link(node, false);
    const auto cut = std::chrono::steady_clock::now();

    // The requeued copy runs elsewhere and has begun to write; the cut copy goes on.
    ASSERT_TRUE(wait_until(
        [&] {
            release_waiting_tasks(array);
            return restarts(id) >= 1 && job_state(id).state == "RUNNING" &&
                   text_of(logs() + "/velkor-" + id + ".out").contains(QString("Task %1 (run 2)").arg(task));
        },
        std::chrono::seconds(90)))
        << run_command("scontrol", {"show", "job", "-o", id}).output.toStdString();
    const double requeueSeconds = seconds_since(cut);
    EXPECT_NE(node_of(id), node_name(node));
    ::kill(cutCopy[0], SIGCONT);
    // Both write until the requeued copy is done; then the link comes back and the
    // node's daemon ends its copy (if it has not ended by itself).
    ASSERT_TRUE(wait_until([&] { return job_state(id).state == "COMPLETED"; }, std::chrono::seconds(120)));
    const bool cutCopyOutlived = ::kill(cutCopy[0], 0) == 0;
    nodes->set_link(node, true);
    EXPECT_TRUE(wait_until([&] { return velkor_processes_of_node(node).empty(); }, std::chrono::seconds(60)));

    expect_the_tree_of_one_process(array, last, out);
    const double arraySeconds = seconds_since(started);
    RecordProperty("array_seconds", std::to_string(arraySeconds));
    std::printf("Node %d cut while task %d ran: requeued and running elsewhere %.1f s later, the cut copy %s; the "
                "array verified %.1f s after submission\n",
                node, task, requeueSeconds,
                cutCopyOutlived ? "still writing when the requeued one ended" : "done before the requeued one",
                arraySeconds);
    // Neither copy of the task failed on the other's files.
    const QString log = text_of(logs() + "/velkor-" + id + ".out");
    EXPECT_FALSE(log.contains("Cannot write")) << log.toStdString();
}

} // namespace
