#include "verify_tree.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "file_output.h"
#include "image_format.h"
#include "label_kinds.h"
#include "number_text.h"
#include "output_layout.h"
#include "output_tree.h"
#include "protocol_files.h"
#include "shard_index.h"
#include "run_settings.h"
#include "tar_shards.h"
#include "whole_job_files.h"

namespace {

using image_format::ByteSource;

ByteSource memory_source(const std::string& bytes)
{
    return image_format::memory_source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string size_problem(uint32_t width, uint32_t height, int expectedWidth, int expectedHeight)
{
    if (expectedWidth == 0 || (width == uint32_t(expectedWidth) && height == uint32_t(expectedHeight)))
        return {};
    return "the image is " + std::to_string(width) + " x " + std::to_string(height) + ", not " +
           std::to_string(expectedWidth) + " x " + std::to_string(expectedHeight);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What is wrong with an image; whole is its bytes (read for deep checks only).
std::string image_source_problem(const ByteSource& file, const std::function<std::string()>& whole,
                                 const std::string& extension, int width, int height, bool deep)
{
    const image_format::Format* format = image_format::format_of_extension(extension);
    if (!format)
        return file.size == 0 ? "empty" : "";
    const image_format::HeaderResult found = format->read_header(file);
    if (!found.header)
        return found.problem;
    const image_format::ImageHeader& header = *found.header;
    if (!header.gray8)
        return format->notGray8;
    if (std::string p = size_problem(header.width, header.height, width, height); !p.empty())
        return p;
    if (!format->ends_whole(file, header))
        return image_format::truncated;
    if (deep) {
        const std::string bytes = whole();
        const image_format::DecodedImage decoded =
            format->decode_gray(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        if (decoded.image.empty())
            return "its pixels cannot be decoded";
        if (std::string p = size_problem(uint32_t(decoded.image.cols), uint32_t(decoded.image.rows), width, height);
            !p.empty())
            return p;
    }
    return {};
}

bool is_number(const std::string& word)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size();
}

// What is wrong with a label file, by its extension: an .xyt file holds lines of
// four whole numbers, a minutiae record (.fmr, .fmr2011, .ansi378) starts with "FMR" and holds the length its
// header gives, a manifest part holds one JSON object per line. Other files only
// have to be there.
std::string label_problem(const std::string& text, const std::string& extension)
{
    if (extension == "xyt") {
        if (!text.empty() && text.back() != '\n')
            return "the minutiae do not end with a line end";
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            long value = 0;
            int count = 0;
            while (words >> value)
                ++count;
            if (count != 4 || !words.eof())
                return "a minutiae line is not four whole numbers: " + line.substr(0, 40);
        }
        return {};
    }
    if (extension == "fmr" || extension == "fmr2011" || extension == "ansi378") {
        // ISO records give their length in 4 bytes after the version; ANSI 378
        // records in 2 (or 0 and then 4).
        if (text.size() < 24 || text.compare(0, 4, std::string("FMR\0", 4)) != 0)
            return "not a finger minutiae record";
        const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(text[i])); };
        uint32_t length = byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
        if (extension == "ansi378")
            length = byte(8) << 8 | byte(9);
        if (extension == "ansi378" && length == 0)
            length = byte(10) << 24 | byte(11) << 16 | byte(12) << 8 | byte(13);
        if (length != text.size())
            return "the record holds " + std::to_string(text.size()) + " bytes, its header says " +
                   std::to_string(length);
        return {};
    }
    if (extension == "jsonl") {
        if (text.empty() || text.back() != '\n')
            return "the manifest lines do not end with a line end";
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.size() < 2 || line.front() != '{' || line.back() != '}')
                return "a manifest line is not a JSON object";
        return {};
    }
    return {};
}

// What a file of fingerprint n is, by its place among the job's files: its kind and
// the size of a picture (the master's, or impression k's for its labels).
struct Expected {
    enum class Type { Picture, Meta, Minutiae, Record, Ids, Text };
    std::string path;
    Type type = Type::Text;
    int k = 0;
    int width = 0;
    int height = 0;
};

std::string extension_of(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos ? "" : path.substr(dot + 1);
}

// Every file of fingerprint n (fingerprint_files' order) with what it is.
std::vector<Expected> expected_files(const JobLayout& s, int n)
{
    std::map<std::string, Expected> known;
    const auto picture = [&](const std::string& path, int k) {
        Expected e{path, Expected::Type::Picture, k, k == 0 ? s.imageWidth : s.impressionWidth,
                   k == 0 ? s.imageHeight : s.impressionHeight};
        known[path] = e;
    };
    picture(master_path(s, n), 0);
    for (int k = 1; k <= s.impressions; ++k)
        picture(impression_path(s, k, n), k);
    for (const labels::LabelKind* kind : s.labels)
        for (int k = kind->masterDirectory ? 0 : 1; k <= (kind->impressionDirectory ? s.impressions : 0); ++k) {
            const std::string path = label_path(s, *kind, k, n);
            const std::string extension = lower(kind->extension);
            if (std::strcmp(kind->name, "meta") == 0)
                known[path] = {path, Expected::Type::Meta, k};
            else if (extension == "xyt")
                known[path] = {path, Expected::Type::Minutiae, k};
            else if (extension == "fmr")
                known[path] = {path, Expected::Type::Record, k};
            else if (extension == "ids")
                known[path] = {path, Expected::Type::Ids, k};
            else if (image_type_index(extension) >= 0 || image_format::format_of_extension(extension))
                picture(path, k);
            else
                known[path] = {path, Expected::Type::Text, k};
        }
    std::vector<Expected> files;
    for (const std::string& path : fingerprint_files(s, n)) {
        const auto found = known.find(path);
        files.push_back(found != known.end() ? found->second : Expected{path, Expected::Type::Text, 0});
    }
    return files;
}

int line_count(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// What is wrong with one file; counts: the minutiae lines of its .xyt, .fmr and .ids
// files by impression, for the checks across them.
struct MinutiaeCounts {
    std::map<int, int> xyt, record, ids;
    std::map<int, std::string> recordPath, idsPath;
};

std::string expected_file_problem(const Expected& e, const ByteSource& file, const std::function<std::string()>& whole,
                                  bool deep, MinutiaeCounts& counts)
{
    switch (e.type) {
    case Expected::Type::Picture:
        return image_source_problem(file, whole, extension_of(e.path), e.width, e.height, deep);
    case Expected::Type::Meta:
        return meta_problem(whole());
    case Expected::Type::Minutiae: {
        const std::string text = whole();
        if (std::string p = label_problem(text, "xyt"); !p.empty())
            return p;
        // Every master has minutiae; an impression cut to a small frame may have none.
        if (e.k == 0 && text.empty())
            return "a master's minutiae file holds no minutiae";
        counts.xyt[e.k] = line_count(text);
        return {};
    }
    case Expected::Type::Record: {
        const std::string text = whole();
        if (std::string p = label_problem(text, "fmr"); !p.empty())
            return p;
        // The finger view's minutiae count, then 6 bytes a minutia and the 2 of the
        // extended data.
        const int count = static_cast<unsigned char>(text[27]);
        if (text.size() != size_t(24 + 4 + 6 * count + 2))
            return "the record holds " + std::to_string(count) + " minutiae but " + std::to_string(text.size()) +
                   " bytes";
        counts.record[e.k] = count;
        counts.recordPath[e.k] = e.path;
        return {};
    }
    case Expected::Type::Ids: {
        const std::string text = whole();
        if (!text.empty() && text.back() != '\n')
            return "the minutiae ids do not end with a line end";
        counts.ids[e.k] = line_count(text);
        counts.idsPath[e.k] = e.path;
        return {};
    }
    case Expected::Type::Text:
        return label_problem(whole(), extension_of(e.path));
    }
    return {};
}

// The results of one block of work (a numbered directory, a run of fingerprints, or
// one tar file).
struct BlockResult {
    int64_t files = 0;
    int64_t missing = 0;
    int64_t damaged = 0;
    int64_t extra = 0;
    int64_t temporary = 0;
    int64_t problemCount = 0;
    std::vector<TreeProblem> problems;
    // Fingerprints with a file missing or damaged, as ranges in order.
    std::vector<std::pair<int64_t, int64_t>> notWhole;
    // The manifest parts read: their bytes and lines.
    int64_t manifestBytes = 0;
    int64_t manifestLines = 0;
    bool manifestPartMissing = false; // a part missing or damaged: no total to compare with
};

void add_not_whole(std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t low, int64_t high)
{
    if (!ranges.empty() && ranges.back().second + 1 >= low)
        ranges.back().second = std::max(ranges.back().second, high);
    else
        ranges.push_back({low, high});
}

// One problem; files: how many of the job's files it stands for.
void note(BlockResult& result, int listed, const std::string& path, TreeProblem::Kind kind, const std::string& what,
          int64_t files = 1)
{
    (kind == TreeProblem::Kind::Missing ? result.missing : kind == TreeProblem::Kind::Damaged ? result.damaged
                                                                                               : result.extra) += files;
    ++result.problemCount;
    if (int(result.problems.size()) < listed)
        result.problems.push_back({path, kind, what});
}

// The cross-checks of one fingerprint's minutiae files: the ISO record holds the
// .xyt file's minutiae (at most 255), the ids file one line each.
void check_minutiae_counts(const MinutiaeCounts& counts, int listed, BlockResult& result, bool& whole)
{
    for (const auto& [k, lines] : counts.xyt) {
        if (const auto r = counts.record.find(k); r != counts.record.end() && r->second != std::min(lines, 255)) {
            note(result, listed, counts.recordPath.at(k), TreeProblem::Kind::Damaged,
                 "it holds " + std::to_string(r->second) + " minutiae, the .xyt file " + std::to_string(lines));
            whole = false;
        }
        if (const auto i = counts.ids.find(k); i != counts.ids.end() && i->second != lines) {
            note(result, listed, counts.idsPath.at(k), TreeProblem::Kind::Damaged,
                 "it holds " + std::to_string(i->second) + " ids, the .xyt file " + std::to_string(lines) +
                     " minutiae");
            whole = false;
        }
    }
}

// A file on disk as a byte source, read piece by piece.
struct OpenFile {
    int fd = -1;
    ByteSource source;
    explicit OpenFile(const std::string& path)
    {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info;
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0)
            return;
        const int handle = fd;
        source = ByteSource{uint64_t(info.st_size), [handle](uint64_t offset, size_t count, unsigned char* out) {
                                size_t done = 0;
                                while (done < count) {
                                    const ssize_t got = ::pread(handle, out + done, count - done, off_t(offset + done));
                                    if (got <= 0)
                                        return false;
                                    done += size_t(got);
                                }
                                return true;
                            }};
    }
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::string whole() const
    {
        std::string bytes(source.size, '\0');
        if (!source.at(0, bytes.size(), reinterpret_cast<unsigned char*>(bytes.data())))
            bytes.clear();
        return bytes;
    }
};

// The names in a directory (nullopt: it cannot be listed).
std::optional<std::set<std::string>> list_directory(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return std::nullopt;
    std::set<std::string> names;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    ::closedir(d);
    return names;
}

bool is_temporary(const std::string& name)
{
    return final_name_of_partial(name).has_value() || final_name_of_partial(name, ".log").has_value();
}

// The files of fingerprint n, each looked up in the listing of its directory (when
// there is one) before it is opened.
void check_fingerprint(const JobLayout& s, int n, bool deep, int listed,
                       std::map<std::string, std::optional<std::set<std::string>>>* listings, BlockResult& result)
{
    MinutiaeCounts counts;
    bool whole = true;
    for (const Expected& e : expected_files(s, n)) {
        ++result.files;
        const bool part = e.type == Expected::Type::Text && extension_of(e.path) == "jsonl";
        if (listings) {
            const size_t slash = e.path.find_last_of('/');
            auto found = listings->find(e.path.substr(0, slash));
            if (found == listings->end() || !found->second || !found->second->erase(e.path.substr(slash + 1))) {
                note(result, listed, e.path, TreeProblem::Kind::Missing, "");
                whole = false;
                result.manifestPartMissing |= part;
                continue;
            }
        }
        const OpenFile file(e.path);
        if (file.fd < 0) {
            note(result, listed, e.path, TreeProblem::Kind::Missing, "");
            whole = false;
            result.manifestPartMissing |= part;
            continue;
        }
        std::string text;
        const auto wholeBytes = [&]() {
            if (text.empty())
                text = file.whole();
            return text;
        };
        const std::string problem = expected_file_problem(e, file.source, wholeBytes, deep, counts);
        if (!problem.empty()) {
            note(result, listed, e.path, TreeProblem::Kind::Damaged, problem);
            whole = false;
            result.manifestPartMissing |= part;
        } else if (part) {
            result.manifestBytes += int64_t(text.size());
            result.manifestLines += line_count(text);
        }
    }
    check_minutiae_counts(counts, listed, result, whole);
    if (!whole)
        add_not_whole(result.notWhole, n, n);
}

// Numbered directory d of a loose tree, numbers low..high of the job. Each of its
// directories is listed once: a file not in the listing is missing without a look
// of its own, and a directory that is not there at all makes every file of it
// missing at once (a tree that was never made costs nothing per file).
void check_loose_directory(const JobLayout& s, int d, int64_t low, int64_t high, bool deep, int listed,
                           int64_t filesPerFingerprint, BlockResult& result)
{
    std::map<std::string, std::optional<std::set<std::string>>> listings;
    bool any = false;
    for (const std::string& dir : fingerprint_directories(s, d)) {
        listings[dir] = list_directory(dir);
        any |= listings[dir].has_value();
    }
    if (!any) {
        const int64_t count = high - low + 1;
        result.files += count * filesPerFingerprint;
        // The first files are named, the others counted.
        for (int64_t n = low; n <= high && int(result.problems.size()) < listed; ++n)
            for (const std::string& path : fingerprint_files(s, int(n)))
                if (int(result.problems.size()) < listed)
                    result.problems.push_back({path, TreeProblem::Kind::Missing, ""});
        result.missing += count * filesPerFingerprint;
        result.problemCount += count * filesPerFingerprint;
        result.manifestPartMissing = s.manifest;
        add_not_whole(result.notWhole, low, high);
        return;
    }
    for (int64_t n = low; n <= high; ++n)
        check_fingerprint(s, int(n), deep, listed, &listings, result);
    // What is left in the listings is no file of the job.
    for (const auto& [dir, names] : listings)
        if (names)
            for (const std::string& name : *names) {
                if (is_temporary(name))
                    ++result.temporary;
                else
                    note(result, listed, dir + "/" + name, TreeProblem::Kind::Extra, "");
            }
}

void check_shard(const JobLayout& s, int d, int64_t low, int64_t high, bool deep, int listed, BlockResult& result)
{
    const std::string tarPath = shard_path(s, d);
    struct Member {
        std::string name;
        Expected file;
        int n;
    };
    std::vector<Member> expected;
    for (int64_t n = low; n <= high; ++n)
        for (const Expected& file : expected_files(s, int(n)))
            expected.push_back({shard_member_name(s, file.path, int(n)), file, int(n)});
    result.files += int64_t(expected.size());

    struct stat info;
    if (::stat(tarPath.c_str(), &info) != 0) {
        note(result, listed, tarPath, TreeProblem::Kind::Missing, std::to_string(expected.size()) + " files",
             int64_t(expected.size()));
        add_not_whole(result.notWhole, low, high);
        return;
    }
    std::vector<TarMember> members;
    std::string reason;
    const bool readWhole = read_tar(tarPath, &members, &reason);
    if (!readWhole)
        note(result, listed, tarPath, TreeProblem::Kind::Damaged, reason, 0);
    std::map<std::string, const TarMember*> byName;
    for (const TarMember& member : members)
        byName[member.name] = &member;
    std::map<int, MinutiaeCounts> counts;
    std::set<int> broken;
    for (const Member& member : expected) {
        const std::string where = tarPath + " member " + member.name;
        const auto found = byName.find(member.name);
        if (found == byName.end()) {
            // A tar file that cannot be read to its end has lost the members after
            // the fault: they are counted with it, not listed one by one.
            if (readWhole)
                note(result, listed, where, TreeProblem::Kind::Missing, "");
            else
                ++result.damaged;
            broken.insert(member.n);
            continue;
        }
        const std::string& bytes = found->second->bytes;
        byName.erase(found);
        const std::string problem = expected_file_problem(member.file, memory_source(bytes), [&bytes]() { return bytes; },
                                                          deep, counts[member.n]);
        if (!problem.empty()) {
            note(result, listed, where, TreeProblem::Kind::Damaged, problem);
            broken.insert(member.n);
        }
    }
    for (auto& [n, c] : counts) {
        bool whole = true;
        check_minutiae_counts(c, listed, result, whole);
        if (!whole)
            broken.insert(n);
    }
    for (const auto& [name, member] : byName)
        note(result, listed, tarPath + " member " + name, TreeProblem::Kind::Extra, "");
    for (const int n : broken)
        add_not_whole(result.notWhole, n, n);
}

// The files at the root a job's settings name (its manifests and pair lists) and
// every other entry there and in its top directories, which are no file of the job.
struct RootFiles {
    std::vector<std::string> manifests;              // loose jobs with a manifest
    std::vector<std::pair<int64_t, int64_t>> ranges; // the numbers of each manifest
    std::vector<std::string> protocolFiles;
    std::vector<std::pair<std::string, int64_t>> countedLists; // a list and its lines
};

// The slices' settings files in the tree: their numbers.
std::vector<std::pair<int64_t, int64_t>> slice_ranges(const std::string& root)
{
    std::vector<std::pair<int64_t, int64_t>> ranges;
    const std::optional<std::set<std::string>> names = list_directory(root);
    if (!names)
        return ranges;
    for (const std::string& name : *names) {
        if (name.size() < 15 || name.compare(0, 7, "Velkor-") != 0 || name.compare(name.size() - 5, 5, ".conf") != 0)
            continue;
        const std::string numbers = name.substr(7, name.size() - 12);
        const size_t dash = numbers.find('-', 1);
        const std::optional<long long> a = dash == std::string::npos ? std::nullopt : whole_number(numbers.substr(0, dash).c_str());
        const std::optional<long long> b = dash == std::string::npos ? std::nullopt : whole_number(numbers.substr(dash + 1).c_str());
        if (a && b && std::isdigit(static_cast<unsigned char>(numbers[0])))
            ranges.push_back({*a, *b});
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

} // namespace

std::string image_problem(const std::string& bytes, const std::string& extension, int width, int height, bool deep)
{
    return image_source_problem(memory_source(bytes), [&bytes]() { return bytes; }, extension, width, height, deep);
}

std::string fingerprint_file_problem(const JobLayout& layout, int n, const std::string& path, const std::string& bytes,
                                     bool deep)
{
    MinutiaeCounts counts;
    for (const Expected& e : expected_files(layout, n))
        if (e.path == path)
            return expected_file_problem(e, memory_source(bytes), [&bytes]() { return bytes; }, deep, counts);
    return label_problem(bytes, extension_of(path));
}

std::string meta_problem(const std::string& text)
{
    // "Type : <class name>", then an arch's amplitude, or one ("Loop  : x<TAB>y",
    // "Delta : x<TAB>y") pair per loop and delta: two of each for double loops and
    // whorls, one for the other classes.
    static const std::map<std::string, int> pairsOfClass = {{"Arch", 0},      {"Tented Arch", 1}, {"Right Loop", 1},
                                                           {"Left Loop", 1}, {"Double Loop", 2}, {"Whorl", 2}};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (text.empty() || text.back() != '\n')
        return "the meta information does not end with a line end";
    if (lines.empty() || lines[0].compare(0, 7, "Type : ") != 0 || !pairsOfClass.count(lines[0].substr(7)))
        return "no fingerprint class in the meta information";
    const int pairs = pairsOfClass.at(lines[0].substr(7));
    if (pairs == 0)
        return lines.size() == 2 && is_number(lines[1]) ? "" : "the arch's amplitude cannot be read";
    if (int(lines.size()) != 1 + 2 * pairs)
        return "the meta information has " + std::to_string(lines.size()) + " lines, not " +
               std::to_string(1 + 2 * pairs);
    for (int i = 1; i <= 2 * pairs; ++i) {
        const std::string label = i <= pairs ? "Loop  : " : "Delta : ";
        const std::string& line = lines[size_t(i)];
        const size_t tab = line.find('\t');
        if (line.compare(0, label.size(), label) != 0 || tab == std::string::npos ||
            !is_number(line.substr(label.size(), tab - label.size())) || !is_number(line.substr(tab + 1)))
            return "line " + std::to_string(i + 1) + " of the meta information cannot be read";
    }
    return {};
}

namespace {

// The job's numbers as the blocks of the work, in order: one tar file each, one
// numbered directory each (runs of 64 numbers in a tree of flat names). The
// directories that are there are found by listing their parents once: a run of
// numbered directories (or tar files) that are not there at all is one block, its
// files missing without a look (a tree's settings may name two billion numbers).
struct Block {
    int64_t low, high;
    int directory;
    bool absent = false; // every directory (tar file) of low..high is missing
};

std::vector<Block> blocks_of(const JobLayout& s, int64_t first, int64_t last)
{
    std::vector<Block> blocks;
    if (last < first)
        return blocks;
    if (s.pack != PackFormat::Tar && s.flat) {
        for (int64_t low = first; low <= last; low += 64)
            blocks.push_back({low, std::min(last, low + 63), 0});
        return blocks;
    }
    // The numbered directories (tar files) that are there.
    std::set<int64_t> present;
    const auto numbered = [](const std::string& name, const char* suffix) -> std::optional<long long> {
        const size_t tail = std::strlen(suffix);
        if (name.size() <= 3 + tail || name.compare(0, 3, "fp_") != 0 ||
            name.compare(name.size() - tail, tail, suffix) != 0)
            return std::nullopt;
        const std::string digits = name.substr(3, name.size() - 3 - tail);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return whole_number(digits.c_str());
    };
    const std::vector<std::string> parents =
        s.pack == PackFormat::Tar ? std::vector<std::string>{shards_dir(s)} : fingerprint_directories(s, std::nullopt);
    for (const std::string& parent : parents)
        if (const std::optional<std::set<std::string>> names = list_directory(parent))
            for (const std::string& name : *names)
                if (const std::optional<long long> d = numbered(name, s.pack == PackFormat::Tar ? ".tar" : ""))
                    present.insert(*d);
    for (int64_t low = first; low <= last;) {
        const int d = directory_number(int(low), s.fingerPerDir);
        if (present.count(d)) {
            const int64_t high = std::min<int64_t>(last, int64_t(d) * s.fingerPerDir);
            blocks.push_back({low, high, d});
            low = high + 1;
            continue;
        }
        // Up to the next directory that is there.
        const auto next = present.upper_bound(d);
        const int64_t high =
            next == present.end() ? last : std::min<int64_t>(last, (*next - 1) * int64_t(s.fingerPerDir));
        blocks.push_back({low, high, d, true});
        low = high + 1;
    }
    return blocks;
}

// A run of numbers whose directories (tar files) are all missing.
void note_absent(const JobLayout& s, const Block& block, int listed, int64_t filesPerFingerprint,
                 BlockResult& result)
{
    const int64_t count = block.high - block.low + 1;
    result.files += count * filesPerFingerprint;
    result.missing += count * filesPerFingerprint;
    result.manifestPartMissing = s.manifest;
    add_not_whole(result.notWhole, block.low, block.high);
    if (s.pack == PackFormat::Tar) {
        // One problem a tar file.
        const int dLast = directory_number(int(block.high), s.fingerPerDir);
        for (int d = block.directory; d <= dLast; ++d) {
            ++result.problemCount;
            if (int(result.problems.size()) < listed) {
                const int64_t low = std::max<int64_t>(block.low, (int64_t(d) - 1) * s.fingerPerDir + 1);
                const int64_t high = std::min<int64_t>(block.high, int64_t(d) * s.fingerPerDir);
                result.problems.push_back({shard_path(s, d), TreeProblem::Kind::Missing,
                                           std::to_string((high - low + 1) * filesPerFingerprint) + " files"});
            }
        }
        return;
    }
    // One problem a file; the first are named.
    result.problemCount += count * filesPerFingerprint;
    for (int64_t n = block.low; n <= block.high && int(result.problems.size()) < listed; ++n)
        for (const std::string& path : fingerprint_files(s, int(n)))
            if (int(result.problems.size()) < listed)
                result.problems.push_back({path, TreeProblem::Kind::Missing, ""});
}

// Runs the blocks on `threads` threads; results in block order.
std::vector<BlockResult> check_blocks(const JobLayout& s, const std::vector<Block>& blocks, bool deep, int threads,
                                      int listed)
{
    const int64_t filesPerFingerprint = blocks.empty() ? 0 : int64_t(fingerprint_files(s, int(blocks[0].low)).size());
    std::vector<BlockResult> results(blocks.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t b = next++; b < blocks.size(); b = next++) {
            const Block& block = blocks[b];
            if (block.absent)
                note_absent(s, block, listed, filesPerFingerprint, results[b]);
            else if (s.pack == PackFormat::Tar)
                check_shard(s, block.directory, block.low, block.high, deep, listed, results[b]);
            else if (!s.flat)
                check_loose_directory(s, block.directory, block.low, block.high, deep, listed, filesPerFingerprint,
                                      results[b]);
            else
                for (int64_t n = block.low; n <= block.high; ++n)
                    check_fingerprint(s, int(n), deep, listed, nullptr, results[b]);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min<int>(std::max(threads, 1), int(blocks.size())); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    return results;
}

// Entries at the root and in the top directories that are no file of the job:
// numbered directories beyond its numbers, files of no kind it writes.
void check_tree_entries(const JobLayout& s, int64_t first, int64_t last, const std::set<std::string>& rootFiles,
                        int listed, BlockResult& result)
{
    const std::string root = s.root;
    std::set<std::string> tops;
    if (s.pack == PackFormat::Tar)
        tops.insert(shards_dir(s));
    else
        for (const std::string& dir : fingerprint_directories(s, std::nullopt))
            tops.insert(dir);
    const std::optional<std::set<std::string>> atRoot = list_directory(root);
    for (const std::string& name : atRoot ? *atRoot : std::set<std::string>()) {
        const std::string path = root + "/" + name;
        if (tops.count(path) || rootFiles.count(name) || name == outputLockName ||
            (name.compare(0, 6, "Velkor") == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0))
            continue;
        if (is_temporary(name))
            ++result.temporary;
        else
            note(result, listed, path, TreeProblem::Kind::Extra, "");
    }
    const int dFirst = directory_number(int(first), s.fingerPerDir);
    const int dLast = last >= first ? directory_number(int(last), s.fingerPerDir) : dFirst - 1;
    for (const std::string& top : tops) {
        const std::optional<std::set<std::string>> names = list_directory(top);
        if (!names)
            continue;
        for (const std::string& name : *names) {
            const std::string path = top + "/" + name;
            if (is_temporary(name)) {
                ++result.temporary;
                continue;
            }
            if (s.pack == PackFormat::Tar) {
                if (rootFiles.count("Shards/" + name))
                    continue;
                const bool tar = name.size() > 7 && name.compare(0, 3, "fp_") == 0 &&
                                 name.compare(name.size() - 4, 4, ".tar") == 0;
                const std::optional<long long> d = tar ? whole_number(name.substr(3, name.size() - 7).c_str()) : std::nullopt;
                if (!d || *d < dFirst || *d > dLast || path != shard_path(s, int(*d)))
                    note(result, listed, path, TreeProblem::Kind::Extra, "");
                continue;
            }
            if (!s.flat) {
                const std::optional<long long> d =
                    name.compare(0, 3, "fp_") == 0 ? whole_number(name.c_str() + 3) : std::nullopt;
                if (!d || *d < dFirst || *d > dLast || name != "fp_" + std::to_string(*d))
                    note(result, listed, path + (std::filesystem::is_directory(path) ? "/" : ""),
                         TreeProblem::Kind::Extra, "");
                continue;
            }
            // Flat names: a file of one of the job's numbers, of this directory.
            const std::optional<long long> n = leading_integer(name.c_str());
            bool ours = false;
            if (n && *n >= first && *n <= last)
                for (const std::string& file : fingerprint_files(s, int(*n)))
                    ours |= file == path;
            if (!ours)
                note(result, listed, path, TreeProblem::Kind::Extra, "");
        }
    }
}

// The tasks of a job array (Velkor-array.conf, written by scripts/slurm/submit.sh):
// task i of T makes runs i R / T up to (i + 1) R / T of the R runs of `unit` numbers
// from `first`, as scripts/slurm/array_task.sh cuts them.
struct JobArray {
    int64_t tasks = 0, unit = 1, first = 1, total = 0;
};

std::optional<JobArray> job_array(const std::string& root)
{
    std::ifstream in(root + "/" + jobArrayFileName);
    if (!in)
        return std::nullopt;
    JobArray array;
    for (std::string key; in >> key;) {
        long long value = 0;
        if (!(in >> value))
            return std::nullopt;
        if (key == "tasks")
            array.tasks = value;
        else if (key == "unit")
            array.unit = value;
        else if (key == "first")
            array.first = value;
        else if (key == "total")
            array.total = value;
    }
    if (array.tasks < 1 || array.unit < 1 || array.total < 1)
        return std::nullopt;
    return array;
}

int64_t task_of(const JobArray& a, int64_t n)
{
    const int64_t runs = (a.total + a.unit - 1) / a.unit;
    const int64_t run = (n - a.first) / a.unit;
    // The largest i with i * runs / tasks <= run.
    int64_t lo = 0, hi = a.tasks - 1;
    while (lo < hi) {
        const int64_t mid = (lo + hi + 1) / 2;
        if (mid * runs / a.tasks <= run)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

TreeReport verify_tree(const RunSettingsBlock& given, bool deep, int threads, int listed)
{
    const auto started = std::chrono::steady_clock::now();
    const RunSettingsBlock& s = given;
    const JobLayout layout = job_layout(s);

    TreeReport report;
    report.root = s.OutDir;
    const int64_t first = s.StartFinger;
    const int64_t last = int64_t(s.StartFinger) + std::max(s.NumFingerprints, 0) - 1;
    report.fingerprints = last - first + 1;

    std::vector<BlockResult> results = check_blocks(layout, blocks_of(layout, first, last), deep, threads, listed);

    // The files at the root: the manifests (whole, or one per slice the tree's
    // settings files name) and the pair lists.
    BlockResult rootResult;
    std::set<std::string> rootFiles;
    const std::vector<std::pair<int64_t, int64_t>> slices = slice_ranges(layout.root);
    std::vector<std::pair<int64_t, int64_t>> manifestRanges = slices;
    if (manifestRanges.empty())
        manifestRanges.push_back({first, last});
    for (const auto& [a, b] : manifestRanges) {
        JobLayout part = layout;
        part.slice = !slices.empty();
        part.first = int(a);
        part.count = int(b - a + 1);
        if (layout.pack == PackFormat::Tar) {
            // Beside the shards: their index; at the root the manifest, whose lines
            // name shard members (their parts are checked in the shards).
            std::vector<std::string> packedFiles = {shard_index_path(part)};
            if (layout.manifest)
                packedFiles.push_back(manifest_path(part));
            for (const std::string& path : packedFiles) {
                if (path.compare(0, layout.root.size() + 1, layout.root + "/") == 0)
                    rootFiles.insert(path.substr(layout.root.size() + 1));
                ++rootResult.files;
                const OpenFile file(path);
                if (file.fd < 0)
                    note(rootResult, listed, path, TreeProblem::Kind::Missing, "");
                else if (extension_of(path) == "jsonl")
                    if (const std::string problem = label_problem(file.whole(), "jsonl"); !problem.empty())
                        note(rootResult, listed, path, TreeProblem::Kind::Damaged, problem);
            }
        }
        if (layout.manifest && layout.pack != PackFormat::Tar) {
            const std::string path = manifest_path(part);
            rootFiles.insert(path.substr(layout.root.size() + 1));
            // Its lines are those of the parts, in order.
            int64_t bytes = 0, lines = 0;
            bool partsWhole = true;
            const std::vector<Block> blocks = blocks_of(layout, first, last);
            for (size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i].low <= b && blocks[i].high >= a) {
                    bytes += results[i].manifestBytes, lines += results[i].manifestLines;
                    partsWhole &= !results[i].manifestPartMissing && blocks[i].low >= a && blocks[i].high <= b;
                }
            const OpenFile file(path);
            ++rootResult.files;
            if (file.fd < 0) {
                note(rootResult, listed, path, TreeProblem::Kind::Missing, "");
            } else {
                const std::string text = file.whole();
                std::string problem = label_problem(text, "jsonl");
                // Compared with its parts while every part is there and whole.
                if (problem.empty() && partsWhole && (int64_t(text.size()) != bytes || line_count(text) != lines))
                    problem = "it holds " + std::to_string(line_count(text)) + " lines, the parts " +
                              std::to_string(lines);
                if (!problem.empty())
                    note(rootResult, listed, path, TreeProblem::Kind::Damaged, problem);
            }
        }
        if (layout.protocol != 0 && layout.impressions >= 1) {
            const int64_t F = b - a + 1, K = layout.impressions;
            std::vector<std::pair<std::string, int64_t>> lists = {{"genuine", F * K * (K - 1) / 2},
                                                                   {"impostor", -1}};
            if (layout.writes("minutiae_ids"))
                lists.push_back({"correspondences", F * K * (K - 1) / 2});
            for (const auto& [kind, lines] : lists) {
                const std::string path = protocol_file_path(part, kind);
                rootFiles.insert(path.substr(layout.root.size() + 1));
                ++rootResult.files;
                const OpenFile file(path);
                if (file.fd < 0) {
                    note(rootResult, listed, path, TreeProblem::Kind::Missing, "");
                    continue;
                }
                // The impostor list grows with the square of the fingerprints: only
                // its end is checked.
                if (lines < 0) {
                    unsigned char end = '\n';
                    if (file.source.size > 0 && (!file.source.at(file.source.size - 1, 1, &end) || end != '\n'))
                        note(rootResult, listed, path, TreeProblem::Kind::Damaged, "it does not end with a line end");
                    continue;
                }
                const int held = line_count(file.whole());
                if (held != lines)
                    note(rootResult, listed, path, TreeProblem::Kind::Damaged,
                         "it holds " + std::to_string(held) + " lines, not " + std::to_string(lines));
            }
        }
    }
    // A job made in slices may hold its whole-job files too (velkor -finish): they
    // are the job's.
    if (!slices.empty()) {
        JobLayout whole = layout;
        whole.slice = false;
        whole.first = int(first);
        whole.count = int(last - first + 1);
        for (const std::string& path : whole_job_file_paths(whole))
            if (path.compare(0, layout.root.size() + 1, layout.root + "/") == 0)
                rootFiles.insert(path.substr(layout.root.size() + 1));
    }
    check_tree_entries(layout, first, last, rootFiles, listed, rootResult);
    results.push_back(std::move(rootResult));

    for (BlockResult& result : results) {
        report.files += result.files;
        report.missing += result.missing;
        report.damaged += result.damaged;
        report.extra += result.extra;
        report.temporary += result.temporary;
        report.problemCount += result.problemCount;
        for (TreeProblem& problem : result.problems)
            if (int(report.problems.size()) < listed)
                report.problems.push_back(std::move(problem));
        for (const auto& [low, high] : result.notWhole)
            add_not_whole(report.notWhole, low, high);
    }
    // The array's tasks that made what is missing or damaged.
    if (const std::optional<JobArray> array = job_array(layout.root); array && !report.notWhole.empty()) {
        report.arrayTasks = array->tasks;
        std::set<int64_t> tasks;
        for (const auto& [low, high] : report.notWhole) {
            const int64_t from = task_of(*array, std::max(low, array->first));
            const int64_t to = task_of(*array, std::min(high, array->first + array->total - 1));
            for (int64_t t = from; t <= to; ++t)
                tasks.insert(t);
        }
        report.tasks.assign(tasks.begin(), tasks.end());
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

std::vector<char> whole_fingerprints(const JobLayout& layout, int first, int last, int threads)
{
    std::vector<char> whole(size_t(std::max(0, last - first + 1)), 1);
    for (const BlockResult& result : check_blocks(layout, blocks_of(layout, first, last), false, threads, 0))
        for (const auto& [low, high] : result.notWhole)
            for (int64_t n = low; n <= high; ++n)
                whole[size_t(n - first)] = 0;
    return whole;
}

std::string number_ranges_text(const std::vector<std::pair<int64_t, int64_t>>& ranges, size_t shown)
{
    std::string text;
    for (size_t i = 0; i < ranges.size() && i < shown; ++i) {
        text += (i ? ", " : "") + std::to_string(ranges[i].first);
        if (ranges[i].second > ranges[i].first)
            text += "-" + std::to_string(ranges[i].second);
    }
    if (ranges.size() > shown)
        text += " and " + std::to_string(ranges.size() - shown) + " more ranges";
    return text;
}

std::string verify_report_text(const TreeReport& report)
{
    std::ostringstream out;
    for (const TreeProblem& problem : report.problems) {
        out << (problem.kind == TreeProblem::Kind::Missing   ? "Missing: "
                : problem.kind == TreeProblem::Kind::Damaged ? "Damaged: "
                                                             : "Not the job's: ")
            << problem.path;
        if (!problem.what.empty())
            out << " (" << problem.what << ")";
        out << "\n";
    }
    const int64_t unlisted = report.problemCount - int64_t(report.problems.size());
    if (unlisted > 0)
        out << "... and " << unlisted << " more\n";
    if (!report.notWhole.empty())
        out << "Fingerprints not whole: " << number_ranges_text(report.notWhole, 50) << "\n";
    if (!report.tasks.empty()) {
        std::vector<std::pair<int64_t, int64_t>> tasks;
        for (const int64_t t : report.tasks)
            add_not_whole(tasks, t, t);
        out << "Array tasks that made them (of " << report.arrayTasks << "): " << number_ranges_text(tasks, 50)
            << "; scripts/slurm/submit.sh --missing " << report.root << " runs them again\n";
    }
    if (report.temporary > 0)
        out << report.temporary << " temporary " << (report.temporary == 1 ? "file" : "files")
            << " of writers still at work or stopped (no file of the job; the next run of the job clears those of"
               " stopped writers)\n";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", report.seconds);
    out << (report.complete() ? "Complete: " : "Incomplete: ") << report.fingerprints << " fingerprints, "
        << report.files << " files, ";
    if (report.complete())
        out << "all there and whole";
    else
        out << report.missing << " missing, " << report.damaged << " damaged";
    if (report.extra > 0)
        out << ", " << report.extra << " not the job's";
    out << " (" << seconds << " s)\n";
    return out.str();
}
