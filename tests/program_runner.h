#pragma once
// Running the built program the way a user does, and comparing the trees it writes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

#include "file_tree.h"

struct RunResult {
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// Runs a program (by default the built one, with the build directory, where the
// installed data lives, as working directory) with extra environment variables
// ("NAME=value"). A VELKOR_DATA of the caller's own environment is left out.
inline RunResult run_program(const QStringList& args, const QStringList& environment = {},
                             const QString& workingDirectory = VELKOR_BINARY_DIR,
                             const QString& program = VELKOR_PROGRAM)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VELKOR_DATA");
    for (const QString& entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(program, args);
    RunResult result;
    if (!process.waitForFinished(300000))
        return result;
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput().toStdString();
    result.errors = process.readAllStandardError().toStdString();
    return result;
}

// The environment entry that sets VELKOR_DATA, none for an empty value.
inline QStringList data_variable(const QString& value)
{
    return value.isEmpty() ? QStringList() : QStringList{"VELKOR_DATA=" + value};
}

// The files of a job's tree, configuration files left out (a slice of a job
// records its own settings under its own name).
inline QStringList job_files(const QString& root)
{
    QStringList files;
    for (const QString& f : tree(root))
        if (!f.endsWith("/") && !(f.startsWith("Velkor") && f.endsWith(".conf")))
            files << f;
    return files;
}

// The number of files (configuration files left out) that are byte-identical in
// both trees; -1 when the trees do not hold the same names.
inline int identical_files(const QString& a, const QString& b)
{
    const QStringList files = job_files(a);
    if (files != job_files(b))
        return -1;
    int same = 0;
    for (const QString& f : files)
        same += file_bytes(a + "/" + f) == file_bytes(b + "/" + f) && !file_bytes(a + "/" + f).isEmpty();
    return same;
}
