#include "verify_tree.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "image_format.h"
#include "output_layout.h"
#include "run_settings.h"
#include "tar_shards.h"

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

// The kind of a file of fingerprint n, by its place among the job's files.
enum class FileKind { Master, Impression, Meta, OtherImage, Other };

FileKind file_kind(const JobLayout& s, const std::string& path, int n)
{
    if (path == master_path(s, n))
        return FileKind::Master;
    if (s.writes("meta") && path == meta_info_path(s, n))
        return FileKind::Meta;
    for (int k = 1; k <= s.impressions; ++k)
        if (path == impression_path(s, k, n))
            return FileKind::Impression;
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    return image_type_index(lower(extension)) >= 0 ? FileKind::OtherImage : FileKind::Other;
}

std::string extension_of(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos ? "" : path.substr(dot + 1);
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

// What is wrong with a file of the given kind.
std::string file_problem(const JobLayout& s, FileKind kind, const std::string& path, const ByteSource& file,
                         const std::function<std::string()>& whole, bool deep)
{
    switch (kind) {
    case FileKind::Master:
        return image_source_problem(file, whole, extension_of(path), s.imageWidth, s.imageHeight, deep);
    case FileKind::Impression:
        // The sensor's frame, or the working grid as the masters.
        return image_source_problem(file, whole, extension_of(path), s.impressionWidth, s.impressionHeight, deep);
    case FileKind::OtherImage:
        return image_source_problem(file, whole, extension_of(path), 0, 0, deep);
    case FileKind::Meta:
        return meta_problem(whole());
    case FileKind::Other:
        return label_problem(whole(), extension_of(path));
    }
    return {};
}

// The results of one block of work (a run of fingerprints, or one tar file).
struct BlockResult {
    int64_t files = 0;
    int64_t missing = 0;
    int64_t damaged = 0;
    int64_t problemCount = 0;
    std::vector<TreeProblem> problems;
};

// One problem; files: how many of the job's files it stands for.
void note(BlockResult& result, int listed, const std::string& path, bool missing, const std::string& what,
          int64_t files = 1)
{
    (missing ? result.missing : result.damaged) += files;
    ++result.problemCount;
    if (int(result.problems.size()) < listed)
        result.problems.push_back({path, missing, what});
}

void check_loose_fingerprint(const JobLayout& s, int n, bool deep, int listed, BlockResult& result)
{
    for (const std::string& path : fingerprint_files(s, n)) {
        ++result.files;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            note(result, listed, path, true, "");
            continue;
        }
        ByteSource file{uint64_t(info.st_size), [fd](uint64_t offset, size_t count, unsigned char* out) {
                            size_t done = 0;
                            while (done < count) {
                                const ssize_t got = ::pread(fd, out + done, count - done, off_t(offset + done));
                                if (got <= 0)
                                    return false;
                                done += size_t(got);
                            }
                            return true;
                        }};
        auto whole = [&file]() {
            std::string bytes(file.size, '\0');
            if (!file.at(0, bytes.size(), reinterpret_cast<unsigned char*>(bytes.data())))
                bytes.clear();
            return bytes;
        };
        const std::string problem = file_problem(s, file_kind(s, path, n), path, file, whole, deep);
        ::close(fd);
        if (!problem.empty())
            note(result, listed, path, false, problem);
    }
}

void check_shard(const JobLayout& s, int d, int64_t low, int64_t high, bool deep, int listed,
                 BlockResult& result)
{
    const std::string tarPath = shard_path(s, d);
    struct Expected {
        std::string name;
        std::string path;
        int n;
    };
    std::vector<Expected> expected;
    for (int64_t n = low; n <= high; ++n)
        for (const std::string& path : fingerprint_files(s, int(n)))
            expected.push_back({shard_member_name(s, path, int(n)), path, int(n)});
    result.files += int64_t(expected.size());

    struct stat info;
    if (::stat(tarPath.c_str(), &info) != 0) {
        note(result, listed, tarPath, true, std::to_string(expected.size()) + " files", int64_t(expected.size()));
        return;
    }
    std::vector<TarMember> members;
    std::string reason;
    const bool whole = read_tar(tarPath, &members, &reason);
    if (!whole)
        note(result, listed, tarPath, false, reason, 0);
    std::map<std::string, const TarMember*> byName;
    for (const TarMember& member : members)
        byName[member.name] = &member;
    for (const Expected& file : expected) {
        const std::string where = tarPath + " member " + file.name;
        const auto found = byName.find(file.name);
        if (found == byName.end()) {
            // A tar file that cannot be read to its end has lost the members after
            // the fault: they are counted with it, not listed one by one.
            if (whole)
                note(result, listed, where, true, "");
            else
                ++result.damaged;
            continue;
        }
        const std::string& bytes = found->second->bytes;
        const std::string problem = file_problem(s, file_kind(s, file.path, file.n), file.path, memory_source(bytes),
                                                 [&bytes]() { return bytes; }, deep);
        if (!problem.empty())
            note(result, listed, where, false, problem);
    }
}

} // namespace

std::string image_problem(const std::string& bytes, const std::string& extension, int width, int height, bool deep)
{
    return image_source_problem(memory_source(bytes), [&bytes]() { return bytes; }, extension, width, height, deep);
}

std::string fingerprint_file_problem(const JobLayout& layout, int n, const std::string& path, const std::string& bytes,
                                     bool deep)
{
    return file_problem(layout, file_kind(layout, path, n), path, memory_source(bytes), [&bytes]() { return bytes; },
                        deep);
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

TreeReport verify_tree(const RunSettingsBlock& given, bool deep, int threads, int listed)
{
    const auto started = std::chrono::steady_clock::now();
    const RunSettingsBlock& s = given;
    const JobLayout layout = job_layout(s);

    TreeReport report;
    const int64_t first = s.StartFinger;
    const int64_t last = int64_t(s.StartFinger) + std::max(s.NumFingerprints, 0) - 1;
    report.fingerprints = last - first + 1;

    // Blocks of work in fingerprint order: one tar file each, or runs of 64 loose
    // fingerprints; the threads take the next block as they finish one.
    struct Block {
        int64_t low, high;
        int directory;
    };
    std::vector<Block> blocks;
    if (s.Pack == PackFormat::Tar) {
        for (int64_t low = first; low <= last;) {
            const int d = directory_number(int(low), s.FingerPerDir);
            const int64_t high = std::min<int64_t>(last, int64_t(d) * s.FingerPerDir);
            blocks.push_back({low, high, d});
            low = high + 1;
        }
    } else {
        for (int64_t low = first; low <= last; low += 64)
            blocks.push_back({low, std::min(last, low + 63), 0});
    }
    std::vector<BlockResult> results(blocks.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t b = next++; b < blocks.size(); b = next++) {
            const Block& block = blocks[b];
            if (s.Pack == PackFormat::Tar)
                check_shard(layout, block.directory, block.low, block.high, deep, listed, results[b]);
            else
                for (int64_t n = block.low; n <= block.high; ++n)
                    check_loose_fingerprint(layout, int(n), deep, listed, results[b]);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(threads, 1); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();

    for (BlockResult& result : results) {
        report.files += result.files;
        report.missing += result.missing;
        report.damaged += result.damaged;
        report.problemCount += result.problemCount;
        for (TreeProblem& problem : result.problems)
            if (int(report.problems.size()) < listed)
                report.problems.push_back(std::move(problem));
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

std::string verify_report_text(const TreeReport& report)
{
    std::ostringstream out;
    for (const TreeProblem& problem : report.problems) {
        out << (problem.missing ? "Missing: " : "Damaged: ") << problem.path;
        if (!problem.what.empty())
            out << " (" << problem.what << ")";
        out << "\n";
    }
    const int64_t unlisted = report.problemCount - int64_t(report.problems.size());
    if (unlisted > 0)
        out << "... and " << unlisted << " more\n";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", report.seconds);
    out << (report.complete() ? "Complete: " : "Incomplete: ") << report.fingerprints << " fingerprints, "
        << report.files << " files, ";
    if (report.complete())
        out << "all there and whole";
    else
        out << report.missing << " missing, " << report.damaged << " damaged";
    out << " (" << seconds << " s)\n";
    return out.str();
}
