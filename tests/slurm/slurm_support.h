/*
 * Helpers shared by the cluster tests: running Slurm and other tools with extra environment and a
 * timeout, getting a free loopback port, and reading job state from the controller. run_command
 * underlies every query, so job_state, wait_for_job and wait_for_array all see the merged output
 * of scontrol or squeue. The waiting helpers poll every 250 ms and give up after four minutes
 * without reporting the timeout.
 */
#pragma once
// What the cluster tests share: running the Slurm tools, free ports, and asking the
// controller about jobs.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "file_tree.h"

namespace {

// exitStatus stays -1 when the program did not start, timed out or crashed; output then says
// which.
struct CommandResult {
    int exitStatus = -1;
    QString output;
};

CommandResult run_command(const QString& program, const QStringList& args, const QStringList& environment = {},
                          int timeoutMs = 120000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each entry is split at its first '=', so "A=b=c" sets A to "b=c".
    for (const QString& entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    // With merged channels, output below also holds the program's error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    CommandResult result;
    if (!process.waitForStarted(10000)) {
        result.output = program + " could not be started";
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // Killed and briefly awaited so no child is left running when the QProcess is destroyed.
        process.kill();
        process.waitForFinished(5000);
        result.output = program + " did not end within " + QString::number(timeoutMs / 1000) + " s";
        return result;
    }
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return result;
}

// A TCP port of localhost that nothing listens on now.
int free_port()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back; 0 means
    // that failed. The port is freed at close, so another process could take it first.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

QString short_host_name()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    // Keeps the part before the first dot, e.g. "a.b.c" gives "a".
    return QString(name).section('.', 0, 0);
}

QString text_of(const QString& path) { return QString::fromLocal8Bit(file_bytes(path)); }

// A job's state and exit code ("COMPLETED", "0:0") as the controller knows it.
struct JobState {
    QString state;
    QString exitCode;
};

JobState job_state(const QString& id)
{
    const QString text = run_command("scontrol", {"show", "job", "-o", id}).output;
    // Captures the text up to the next whitespace; both fields are empty when scontrol fails or
    // does not know the job.
    const QRegularExpressionMatch state = QRegularExpression("JobState=(\\S+)").match(text);
    const QRegularExpressionMatch exit = QRegularExpression("ExitCode=(\\S+)").match(text);
    return {state.captured(1), exit.captured(1)};
}

bool finished(const QString& state)
{
    // Any other state, including an empty one, counts as still running.
    return state == "COMPLETED" || state == "FAILED" || state == "CANCELLED" || state == "TIMEOUT" ||
           state == "NODE_FAIL" || state == "OUT_OF_MEMORY";
}

// Waits (polling the controller, at most four minutes) until the job has ended.
JobState wait_for_job(const QString& id)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    JobState s = job_state(id);
    // After the deadline the last state is returned even if unfinished; callers check it.
    while (!finished(s.state) && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(250);
        s = job_state(id);
    }
    return s;
}

// Waits until no task of the array is pending or running.
[[maybe_unused]] void wait_for_array(const QString& array)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    // With -h squeue prints no header, so empty output means no task is left.
    while (!run_command("squeue", {"-h", "-j", array}).output.trimmed().isEmpty() &&
           std::chrono::steady_clock::now() < deadline)
        QThread::msleep(250);
}

} // namespace
