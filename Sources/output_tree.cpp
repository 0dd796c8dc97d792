/*
 * Turns a fingerprint number into its sub-directory number and creates one directory level,
 * warning when that fails.
 */
#include "output_tree.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "show_warning.h"

int directory_number(int n, int fingerPerDir)
{
    // With fingerPerDir 1000, n = 1000 gives 1 and n = 1001 gives ceil(1.001) = 2.
    const float quotient = float(n) / float(fingerPerDir);
    return int(std::ceil(quotient));
}

bool make_dir(threaded_app* owner, const std::string& path)
{
    const QString qpath = QString::fromLocal8Bit(path.c_str());
    if (QFileInfo(qpath).isDir())
        return true;
    if (QDir().mkdir(qpath))
        return true;
    show_warning(owner, "Cannon create directory: " + qpath);
    return false;
}
