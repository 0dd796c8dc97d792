#pragma once
// Writing the files of a job so that a file under its final name is always whole:
// the bytes go to a temporary file beside it (".<name>.part"), every write and the
// close are checked, and only then is it renamed into place. A killed job leaves at
// most temporary files, which remove_partial_files() clears on the next run.

#include <functional>
#include <opencv2/core.hpp>
#include <string>

// Writes size bytes to path atomically. False, with the reason (the system's
// words), when the file could not be written whole; the temporary file is removed
// and an existing file at path is left as it was.
bool write_file_atomically(const std::string& path, const char* data, size_t size, std::string* reason);

bool write_text_file(const std::string& path, const std::string& text, std::string* reason);

// Encodes an 8-bit single-channel image in the format of the path's extension, in
// memory, and writes it atomically.
bool write_image_file(const std::string& path, const cv::Mat& image, std::string* reason);

// The temporary name write_file_atomically uses for path.
std::string partial_file_path(const std::string& path);

// Removes the temporary files of write_file_atomically lying directly in dir.
void remove_partial_files(const std::string& dir);

// The same in every numbered directory fp_d of top with first <= d <= last that
// exists (the cost follows the directories there, not the range).
void remove_partial_files_of_numbered_directories(const std::string& top, int first, int last);

// Tests may make writes fail: the hook sees each final path and returns true to
// make that write fail as a full disk would (nullptr removes it).
void set_write_failure_hook(std::function<bool(const std::string& path)> hook);
