#pragma once
// Writing the files of a job so that a file under its final name is always whole:
// the bytes go to a temporary file beside it, every write and the close are checked,
// and only then is it renamed into place. A killed job leaves at most temporary
// files, which remove_partial_files() clears on a later run.
//
// The temporary name is the writer's own: ".<name>.<host>-<pid>.part" (the host's
// short name). Several processes, on one machine or on several that share the tree
// (a cluster task that was requeued while its first copy still runs), may write the
// same file at once: each writes its own temporary file, and the renames replace
// whole files with whole files. A rename whose temporary file another process has
// cleared away (it found the final file there, so it took the temporary file for
// a leftover) counts as made when the final file holds the same bytes.

#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_format.h"

// Writes size bytes to path atomically. False, with the reason (the system's
// words), when the file could not be written whole; the temporary file is removed
// and an existing file at path is left as it was. Every failure is also noted for
// the calling thread (take_write_failures).
bool write_file_atomically(const std::string& path, const char* data, size_t size, std::string* reason);

bool write_text_file(const std::string& path, const std::string& text, std::string* reason);

// Encodes an 8-bit single-channel image in the format of the path's extension (any
// letter case), in memory, with 500 ppi in the format's resolution field unless told
// otherwise (see image_format.h), and writes it atomically.
bool write_image_file(const std::string& path, const cv::Mat& image, std::string* reason,
                      image_format::Resolution resolution = image_format::Resolution::Ppi500);

// A file written in pieces, whole or not at all, for files too large to hold in
// memory at once: the pieces go to the temporary name, commit() checks every
// write and the close and renames the file into place. A writer that was not
// committed removes its temporary file when it goes away.
class atomic_file_writer {
public:
    explicit atomic_file_writer(const std::string& path);
    ~atomic_file_writer();
    atomic_file_writer(const atomic_file_writer&) = delete;
    atomic_file_writer& operator=(const atomic_file_writer&) = delete;

    // False once a write has failed (the later pieces are then dropped).
    bool append(const char* data, size_t size);
    // False, with the reason, when the file could not be written whole.
    bool commit(std::string* reason);

    // The bytes written whole at once (write_file_atomically): a rename that finds
    // its temporary file gone compares the final file with them. They must live
    // until commit().
    void expect_bytes(const char* data, size_t size) { expected = {data, size}; }

private:
    // True when the final file is there and holds what this writer wrote.
    bool final_file_is_ours() const;

    std::string path;
    std::string temporary;
    int fd = -1;
    int error = 0;
    uint64_t written = 0;
    std::string_view expected;
    bool killAtFirstWrite = false;
    bool committed = false;
};

// The temporary name this process's writers use for path; another suffix than
// ".part" names another kind of this process's files for path (a tar file's log).
std::string partial_file_path(const std::string& path, const char* suffix = ".part");

// The final name of a temporary file's name (".12.png.host-7.part" and the older
// ".12.png.part" give "12.png"), or nothing for another name.
std::optional<std::string> final_name_of_partial(const std::string& name, const char* suffix = ".part");

// Removes the temporary files of the writers above lying directly in dir that no
// live writer can still need: those of this host whose process has ended, those of
// the older form without host and process, and those whose final file is already
// there (a live writer elsewhere that loses its temporary file finds the final one
// whole, see above). Those of writers on other hosts whose final file is not there
// yet stay, and so do this process's own. With `owned`, only those whose final name (e.g. "12.png") it accepts,
// so a job that shares a directory with others clears only its own.
void remove_partial_files(const std::string& dir,
                          const std::function<bool(const std::string& finalName)>& owned = nullptr,
                          const char* suffix = ".part");

// One write that failed: the final path and the system's reason.
struct WriteFailure {
    std::string path;
    std::string reason;
};

// Notes a failure of a write for the calling thread, as the writers here do.
void note_write_failure(const std::string& path, const std::string& reason);

// The failures of write_file_atomically (and every writer on it) on the calling
// thread since the last call, oldest first (at most the last 1000 are kept).
std::vector<WriteFailure> take_write_failures();

// "path: reason", with the reason noted for path on this thread (the latest one),
// or the path alone when there is none. Takes the thread's failures.
std::string failure_line(const std::string& path, const std::vector<WriteFailure>& failures);

// A file a worker made, held in memory instead of written.
struct CapturedFile {
    std::string path;
    std::string bytes;
};

// While a vector is set for the calling thread, write_file_atomically (and so every
// writer above) appends the path and the bytes to it instead of writing; nullptr
// ends the capture. A worker of a packed job collects one fingerprint's files so.
void capture_files_on_this_thread(std::vector<CapturedFile>* into);

// The same in every numbered directory fp_d of top with first <= d <= last that
// exists (the cost follows the directories there, not the range).
void remove_partial_files_of_numbered_directories(
    const std::string& top, int first, int last,
    const std::function<bool(const std::string& finalName)>& owned = nullptr);

// Tests may make writes fail: the hook sees each final path and returns true to
// make that write fail as a full disk would (nullptr removes it).
void set_write_failure_hook(std::function<bool(const std::string& path)> hook);
