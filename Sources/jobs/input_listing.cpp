/*
 * Builds an impressions-only job's input listing from one read of the input directory.
 * read_directory classifies each entry, following links, as directory, regular file, other,
 * dangling link or link loop. list_inputs keeps "." and the sub-directories that are neither the
 * job's output tree nor links back into the input, and sorts them. It then lists each one's
 * image-named regular files in a second order. Links that cannot be followed, or that point back
 * inside the input directory, become "Skipped" lines instead. Both orders go through
 * compare_names, which compares the names as Qt strings and breaks ties by their bytes.
 */
#include "input_listing.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "image_format.h"

namespace {

// What a directory entry is, links followed.
enum class EntryKind { Directory, File, Other, DanglingLink, LinkLoop };

// kind describes what the entry leads to once links are followed; link says whether the entry
// itself is a symbolic link.
struct Entry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    bool link = false;
};

// An unreadable directory gives an empty list, and entries whose lstat fails are dropped without a
// line.
std::vector<Entry> read_directory(const std::string& dir)
{
    std::vector<Entry> entries;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return entries;
    while (const dirent* item = ::readdir(d)) {
        Entry entry;
        entry.name = item->d_name;
        if (entry.name == "." || entry.name == "..")
            continue;
        const std::string path = dir + "/" + entry.name;
        struct stat info = {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        entry.link = S_ISLNK(info.st_mode);
        // stat follows the link: ELOOP marks a loop and any other failure a dangling link, while a
        // non-link keeps the lstat result.
        if (entry.link && ::stat(path.c_str(), &info) != 0) {
            entry.kind = errno == ELOOP ? EntryKind::LinkLoop : EntryKind::DanglingLink;
        } else {
            entry.kind = S_ISDIR(info.st_mode) ? EntryKind::Directory
                : S_ISREG(info.st_mode)        ? EntryKind::File
                                               : EntryKind::Other;
        }
        entries.push_back(entry);
    }
    ::closedir(d);
    return entries;
}

bool hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

bool image_name(const std::string& name)
{
    // The offered image types, any letter case.
    const size_t dot = name.find_last_of('.');
    // The extension is taken after the last dot, so "a.tar.PNG" gives "png" and a name without a
    // dot is never an image.
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* type : image_format::listedTypes)
        if (extension == type)
            return true;
    return false;
}

// Resolves links, "." and ".."; an empty string when the path cannot be resolved, for instance
// when it does not exist.
std::string real_path(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The slash check keeps "/in2" from counting as inside "/in"; the directory itself counts as
// inside, and an empty dir contains nothing.
bool inside(const std::string& path, const std::string& dir)
{
    return !dir.empty() && (path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                                            path[dir.size()] == '/'));
}

// Inside an Impression_<k> directory of the output directory (k a whole number).
bool inside_impression_tree(const std::string& path, const std::string& outputDir)
{
    // With outputDir "/out", "/out/Impression_3" and "/out/Impression_3/a" match, but
    // "/out/Impression_" and "/out/Impression_3x" do not.
    const std::string base = outputDir + "/Impression_";
    if (outputDir.empty() || path.compare(0, base.size(), base) != 0)
        return false;
    size_t end = base.size();
    while (end < path.size() && path[end] >= '0' && path[end] <= '9')
        ++end;
    return end > base.size() && (end == path.size() || path[end] == '/');
}

std::string skip_line(const std::string& path, const char* reason)
{
    return "Skipped " + path + ": " + reason;
}

// The Qt comparison works on UTF-16 text, lowercased when ignoreCase is set. Names it finds equal,
// such as "A.png" and "a.png" when case is ignored, fall back to byte order, so std::sort gets a
// strict total order.
int compare_names(const std::string& a, const std::string& b, bool ignoreCase)
{
    QString qa = QString::fromUtf8(a.data(), qsizetype(a.size()));
    QString qb = QString::fromUtf8(b.data(), qsizetype(b.size()));
    if (ignoreCase) {
        qa = qa.toLower();
        qb = qb.toLower();
    }
    const int byName = qa.compare(qb);
    if (byName != 0)
        return byName;
    return a.compare(b);
}

} // namespace

bool entry_name_before(const std::string& a, const std::string& b) { return compare_names(a, b, true) < 0; }

bool file_name_before(const std::string& a, const std::string& b) { return compare_names(a, b, false) < 0; }

int64_t InputListing::total() const
{
    int64_t n = 0;
    for (const InputDirectory& d : directories)
        n += int64_t(d.files.size());
    return n;
}

InputListing list_inputs(const std::string& inputDir, const std::string& outputDir)
{
    InputListing listing;
    // Resolved once here, so each resolved sub-directory can be compared against it.
    const std::string inputReal = real_path(inputDir);
    const std::string outputReal = real_path(outputDir);

    // The image files of one directory; links among them that lead nowhere are
    // named.
    auto images_of = [&listing](const std::string& dir, const std::vector<Entry>& entries) {
        std::vector<std::string> files;
        for (const Entry& e : entries) {
            if (hidden(e.name) || !image_name(e.name))
                continue;
            if (e.kind == EntryKind::File)
                files.push_back(e.name);
            else if (e.kind == EntryKind::DanglingLink)
                listing.skipped.push_back(skip_line(dir + "/" + e.name, "a link that leads nowhere"));
            else if (e.kind == EntryKind::LinkLoop)
                listing.skipped.push_back(skip_line(dir + "/" + e.name, "a loop of links"));
        }
        std::sort(files.begin(), files.end(), file_name_before);
        return files;
    };

    const std::vector<Entry> top = read_directory(inputDir);
    // "." is seeded as an entry so the input directory takes its place among the sub-directories
    // by the same name order.
    std::vector<std::string> entries = {"."};
    for (const Entry& e : top) {
        if (hidden(e.name))
            continue;
        const std::string path = inputDir + "/" + e.name;
        // Image-named links are left to images_of for "." so each is reported once; only
        // non-image-named dangling or looping links are named here.
        if (e.link && !image_name(e.name)) {
            // Image-named links are told of with the images of ".".
            if (e.kind == EntryKind::DanglingLink) {
                listing.skipped.push_back(skip_line(path, "a link that leads nowhere"));
                continue;
            }
            if (e.kind == EntryKind::LinkLoop) {
                listing.skipped.push_back(skip_line(path, "a loop of links"));
                continue;
            }
        }
        if (e.kind != EntryKind::Directory)
            continue;
        const std::string real = real_path(path);
        // The job's output directory and any Impression_<k> tree inside it are left out without a
        // line.
        if (real == outputReal || inside_impression_tree(real, outputReal))
            continue; // the job's own output
        // A link to a directory inside the input, the input itself included, would list the same
        // images twice.
        if (e.link && inside(real, inputReal)) {
            listing.skipped.push_back(skip_line(path, "a link back into the input directory"));
            continue;
        }
        entries.push_back(e.name);
    }
    std::sort(entries.begin(), entries.end(), entry_name_before);

    for (const std::string& entry : entries) {
        // "." reuses the entries already read into top instead of reading the directory again.
        if (entry == ".") {
            // The input directory itself, unless it lies in the job's own output.
            if (inside_impression_tree(inputReal, outputReal))
                continue;
            listing.directories.push_back({entry, images_of(inputDir, top)});
        } else {
            const std::string dir = inputDir + "/" + entry;
            // Only one level down: images_of keeps only regular files, so directories within a
            // sub-directory are not searched.
            listing.directories.push_back({entry, images_of(dir, read_directory(dir))});
        }
    }
    return listing;
}
