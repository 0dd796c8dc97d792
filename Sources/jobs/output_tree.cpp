#include "output_tree.h"

#include <QDir>
#include <QFileInfo>

bool make_dir(const std::string& path)
{
    const QString qpath = QString::fromLocal8Bit(path.c_str());
    if (QFileInfo(qpath).isDir())
        return true;
    return QDir().mkdir(qpath);
}

QString cannot_create_directory_text(const std::string& path)
{
    return "Cannot create directory: " + QString::fromLocal8Bit(path.c_str());
}
