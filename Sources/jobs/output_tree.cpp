/*
 * Makes output directories one level at a time with mkdir and holds a flock on a lock file inside
 * the output directory. make_dir counts a directory as made when it is already there, including
 * one made by another process or thread at the same moment, and turns failures into strerror text.
 * OutputTreeLock keeps the lock only while its descriptor stays open.
 */
#include "output_tree.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_directory(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir of one level; a directory that is already there is fine.
bool make_one_level(const std::string& path, int& error)
{
    // The mode 0777 is reduced by the process umask.
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    error = errno;
    // EEXIST counts as success only when the existing thing is a directory.
    if (error == EEXIST && is_directory(path))
        return true;
    // Something else of that name: say so rather than "File exists".
    if (error == EEXIST)
        error = ENOTDIR;
    return false;
}

} // namespace

bool make_dir(const std::string& path, std::string* reason)
{
    if (path.empty()) {
        if (reason)
            *reason = std::strerror(ENOENT);
        return false;
    }
    if (is_directory(path))
        return true;
    // The parents first, from the top; each level is made or found.
    int error = 0;
    // The search starts at index 1, so an absolute path never tries to make the empty prefix
    // before its leading slash.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // Doubled slashes are skipped. For "a//b", "a" is made once and the prefix "a/" is not
        // tried.
        if (path[slash - 1] == '/')
            continue;
        const std::string parent = path.substr(0, slash);
        if (!is_directory(parent) && !make_one_level(parent, error)) {
            if (reason)
                *reason = std::strerror(error);
            return false;
        }
    }
    // A trailing slash is fine: "a/b/" first makes "a/b" as a parent, and this call then finds it
    // as an existing directory.
    if (make_one_level(path, error))
        return true;
    if (reason)
        *reason = std::strerror(error);
    return false;
}

QString cannot_create_directory_text(const std::string& path, const std::string& reason)
{
    QString text = "Cannot create directory: " + QString::fromLocal8Bit(path.c_str());
    if (!reason.empty())
        text += ": " + QString::fromLocal8Bit(reason.c_str());
    return text;
}

OutputTreeLock::Outcome OutputTreeLock::acquire(const std::string& directory, bool shared, std::string* reason)
{
    // Any lock this object already holds is dropped before the new one is taken.
    release();
    const std::string path = directory + "/" + outputLockName;
    // O_CLOEXEC keeps the descriptor, and so the lock, out of child processes.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (reason)
            *reason = std::strerror(errno);
        return Outcome::Failed;
    }
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
        return Outcome::Locked;
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (reason)
        *reason = std::strerror(error);
    // EWOULDBLOCK means another process holds a conflicting lock; any other error is a failure.
    return error == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
}

void OutputTreeLock::release()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
