#pragma once
// Writing the files of a job so that a file under its final name is always whole:
// the bytes go to a temporary file beside it (".<name>.part"), every write and the
// close are checked, and only then is it renamed into place. A killed job leaves at
// most temporary files, which remove_partial_files() clears on the next run.

#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "image_format.h"

// Writes size bytes to path atomically. False, with the reason (the system's
// words), when the file could not be written whole; the temporary file is removed
// and an existing file at path is left as it was.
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

private:
    std::string path;
    std::string temporary;
    int fd = -1;
    int error = 0;
    bool killAtFirstWrite = false;
    bool committed = false;
};

// The temporary name write_file_atomically uses for path.
std::string partial_file_path(const std::string& path);

// Removes the temporary files of write_file_atomically lying directly in dir; with
// `owned`, only those whose final name (e.g. "12.png") it accepts, so a job that
// shares a directory with others clears only its own.
void remove_partial_files(const std::string& dir,
                          const std::function<bool(const std::string& finalName)>& owned = nullptr);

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
