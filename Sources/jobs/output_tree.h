#pragma once
// Making the output tree's directories, and the lock that keeps a second job out
// of a tree a job is writing. Paths are byte strings, used exactly as given.

#include <QString>
#include <string>

// Makes the directory and any missing parents. True if a directory is there
// afterwards (also when another job or worker made it at the same time); false,
// with the system's reason, when it cannot be made.
bool make_dir(const std::string& path, std::string* reason = nullptr);

// The warning for a directory that cannot be made: "Cannot create directory: ",
// the path, then the reason when there is one.
QString cannot_create_directory_text(const std::string& path, const std::string& reason = {});

// The name of the lock file a job holds in its output directory.
constexpr const char* outputLockName = ".velkor-lock";

// An advisory lock (flock) on the lock file of an output directory, held until
// release() or destruction. The file itself stays: removing it could let two jobs
// hold locks on two different files of the same name.
class OutputTreeLock {
public:
    OutputTreeLock() = default;
    OutputTreeLock(const OutputTreeLock&) = delete;
    OutputTreeLock& operator=(const OutputTreeLock&) = delete;
    ~OutputTreeLock() { release(); }

    enum class Outcome { Locked, Busy, Failed };
    // Takes the lock of the directory without waiting, shared with other shared
    // holders or alone; reason tells why it failed.
    Outcome acquire(const std::string& directory, bool shared, std::string* reason = nullptr);
    void release();

private:
    int fd = -1;
};
