#pragma once
// Tar shards of a packed job: the files of the fingerprints of one numbered
// directory, in one tar file (POSIX ustar; members in fingerprint order, the
// members of one fingerprint by name; every member with mode 0644, owner 0 and time
// 0, so the same fingerprints give the same bytes however the job was split). The
// tar format comes from libarchive, a well-kept library that every tar reader
// agrees with; writing it by hand would only repeat its corner cases.
//
// A shard is streamed to disk as its fingerprints come in, never held whole in
// memory: each fingerprint's members are appended, as one piece, to the
// directory's log, a temporary file of this process (Shards/.fp_d.tar.<host>-<pid>.log,
// named and cleared as the temporary files of file_output.h). Pieces that come in ahead of their turn wait in memory (a few,
// as many as the workers are ahead of each other; past maxWaitingPieces they are
// appended out of turn). When every fingerprint of the directory is in the log, a
// log in fingerprint order gets the tar end and is renamed into place; any other
// is copied into place in order. A job that stops early (Ctrl-C, SIGTERM) appends
// what waits and leaves its logs: a later -resume or -keep takes every whole
// fingerprint from them (and from a damaged tar file) and makes only the others.

#include <cstdint>
#include <map>
#include <memory>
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

// The members as a piece of a tar file: their headers and padded data without the
// tar end, so that pieces joined and ended by tar_end() are the tar file encode_tar
// makes of all their members.
bool encode_tar_piece(const std::vector<TarMember>& members, std::string* piece, std::string* reason);

// What ends a tar file of `length` bytes of pieces: the end marker and the padding
// of the last block (blocks of 10240 bytes, as the library writes them).
std::string tar_end(uint64_t length);

// Every member of the tar file at path (regular files only), in file order. False
// with the reason when the file cannot be read to its end; the members read before
// the fault are kept.
bool read_tar(const std::string& path, std::vector<TarMember>* members, std::string* reason);

// A fingerprint's piece in a file: where its members start and how long they are.
struct TarPiece {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The whole fingerprints of directory d (numbers low..high of the job) in a tar
// file or log at path: those whose members are exactly the layout's, each whole as
// -verify finds it (without decoding). complete: the file is that directory's tar
// file with every fingerprint whole, read to its end.
std::map<int, TarPiece> whole_tar_pieces(const JobLayout& layout, const std::string& path, int low, int high,
                                         bool* complete = nullptr);

// Collects the files of a packed job's fingerprints first..last, as the workers
// make them, into their directories' logs and tar files (see above). Workers call
// add() from their threads; finished() may be asked from any thread.
class shard_collector {
public:
    // keepFinished (-resume, -keep): the whole fingerprints of the tree are kept
    // (finished() tells them), read with `threads` threads. The temporary files no
    // live writer needs are then cleared.
    shard_collector(const JobLayout& layout, int first, int last, bool keepFinished, int threads = 1);
    ~shard_collector();

    // True when fingerprint n is there already and whole (a job that keeps
    // finished fingerprints).
    bool finished(int n) const;

    // Fingerprint n's files (whole: every file of it could be made). Returns the
    // paths of tar files that could not be written (their reasons noted for the
    // calling thread, see take_write_failures).
    std::vector<std::string> add(int n, std::vector<CapturedFile> files, bool whole);

    // The end of the job: fingerprints still waiting are appended to their logs, so
    // that none that was reported is lost. Called once, when the workers are done;
    // returns the tar files that could not be written (their reasons noted for the
    // calling thread).
    std::vector<std::string> close();

    // Directories that were started but have not been written (an interrupted job).
    int open_directories() const;

    // Tar files written whole by this job.
    int written_shards() const;

private:
    struct Directory;

    Directory& directory(int d);
    // Appends what may go next to the directory's log, and writes its tar file once
    // it holds every fingerprint; the path of a tar file that failed.
    std::vector<std::string> advance(int d, Directory& dir, bool flushAll);
    bool append_piece(int d, Directory& dir, int n, const std::string& piece);
    std::vector<std::string> finish(int d, Directory& dir);
    void adopt(int d, Directory& dir, const std::vector<std::string>& sources);
    // A name of a temporary file's final name in Shards that belongs to this job's
    // directories; the clean-up of those no live writer needs.
    bool owned_shard(const std::string& finalName) const;
    void clear_leftovers() const;

    const JobLayout layout;
    const int first;
    const int last;
    mutable std::mutex lock;
    std::map<int, std::unique_ptr<Directory>> directories;
    // Kept fingerprints, by number - first: those of whole tar files and those taken
    // from logs and damaged tar files. Read-only once the collector is made.
    std::vector<char> kept;
    int shardsWritten = 0;
    bool closed = false;
};
