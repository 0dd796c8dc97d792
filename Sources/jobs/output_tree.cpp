#include "output_tree.h"

#include <QString>
#include <cerrno>
#include <sys/stat.h>

namespace {

bool is_directory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool make_dir(const std::string& path)
{
    if (is_directory(path))
        return true;
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // Several processes make one tree at once: a directory another one made
    // between the check and the mkdir is what was wanted.
    return errno == EEXIST && is_directory(path);
}

QString cannot_create_directory_text(const std::string& path)
{
    return "Cannot create directory: " + QString::fromLocal8Bit(path.c_str());
}
