#pragma once
// Tar shards of a packed job: the files of the fingerprints of one numbered
// directory, in one tar file (POSIX ustar; members in fingerprint order, the
// members of one fingerprint by name; every member with mode 0644, owner 0 and time
// 0, so the same fingerprints give the same bytes however the job was split). The tar format comes from libarchive, a
// well-kept library that every tar reader agrees with; writing it by hand would
// only repeat its corner cases.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "file_output.h"

#include "output_layout.h"

struct TarMember {
    std::string name;
    std::string bytes;
};

// The tar file's bytes for the members, in their order. False with the library's
// reason when it cannot be made.
bool encode_tar(const std::vector<TarMember>& members, std::string* tar, std::string* reason);

// Every member of the tar file at path (regular files only), in file order. False
// with the reason when the file cannot be read to its end; the members read before
// the fault are kept.
bool read_tar(const std::string& path, std::vector<TarMember>* members, std::string* reason);

// Collects the files of a packed job's fingerprints first..last, as the workers
// make them, and writes the tar file of a directory (atomically) as soon as its
// last fingerprint of the job has come in. Every fingerprint of a directory that
// has no tar file yet is made by the job, so a directory is complete when all its
// numbers in first..last have come in. Workers call add() from their threads.
class shard_collector {
public:
    shard_collector(const JobLayout& layout, int first, int last);

    // Fingerprint n's files (whole: every file of it could be made). Returns the
    // paths of tar files that could not be written (a directory with a fingerprint
    // that was not whole gets no tar file).
    std::vector<std::string> add(int n, std::vector<CapturedFile> files, bool whole);

    // Directories that were started but have not been written (an interrupted job).
    int open_directories() const;

private:
    struct Directory {
        int expected = 0;
        int received = 0;
        bool broken = false;
        std::map<int, std::vector<TarMember>> fingerprints;
    };

    const JobLayout layout;
    const int first;
    const int last;
    mutable std::mutex lock;
    std::map<int, Directory> directories;
};
