#pragma once
// Reading what a job wrote: a file's bytes, and the whole tree below a directory.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <vector>

// The file's bytes, or nothing when it cannot be read.
inline QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and directory below root, hidden ones too, as relative paths
// (directories end in "/"), sorted. The lock file a job holds in its output
// directory is left out: it is no output of the job.
inline QStringList tree(const QString& root)
{
    QStringList entries;
    QDir base(root);
    std::vector<QString> pending = {root};
    while (!pending.empty()) {
        const QString dir = pending.back();
        pending.pop_back();
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.fileName() == ".velkor-lock")
                continue;
            entries << base.relativeFilePath(info.filePath()) + (info.isDir() ? "/" : "");
            if (info.isDir())
                pending.push_back(info.filePath());
        }
    }
    entries.sort();
    return entries;
}
