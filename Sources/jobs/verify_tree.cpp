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
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "output_layout.h"
#include "run_settings.h"
#include "tar_shards.h"

namespace {

// Bytes of a file or of a tar member, read where the checks need them.
struct ByteSource {
    uint64_t size = 0;
    std::function<bool(uint64_t offset, size_t count, unsigned char* out)> read;

    bool at(uint64_t offset, size_t count, unsigned char* out) const
    {
        return offset <= size && count <= size - offset && read(offset, count, out);
    }
};

ByteSource memory_source(const std::string& bytes)
{
    return {bytes.size(), [&bytes](uint64_t offset, size_t count, unsigned char* out) {
                std::memcpy(out, bytes.data() + offset, count);
                return true;
            }};
}

uint32_t big16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t big32(const unsigned char* p) { return big16(p) << 16 | big16(p + 2); }
uint32_t little16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t little32(const unsigned char* p) { return little16(p + 2) << 16 | little16(p); }

std::string size_problem(uint32_t width, uint32_t height, int expectedWidth, int expectedHeight)
{
    if (expectedWidth == 0 || (width == uint32_t(expectedWidth) && height == uint32_t(expectedHeight)))
        return {};
    return "the image is " + std::to_string(width) + " x " + std::to_string(height) + ", not " +
           std::to_string(expectedWidth) + " x " + std::to_string(expectedHeight);
}

const char* const truncated = "truncated: it ends before its format's end";

std::string png_problem(const ByteSource& file, int width, int height)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    unsigned char head[33];
    if (!file.at(0, sizeof head, head) || std::memcmp(head, signature, 8) != 0 || big32(head + 8) != 13 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return "not a PNG file";
    if (head[24] != 8 || head[25] != 0)
        return "not an 8-bit gray PNG";
    if (std::string p = size_problem(big32(head + 16), big32(head + 20), width, height); !p.empty())
        return p;
    unsigned char tail[12];
    if (file.size < sizeof head + sizeof tail || !file.at(file.size - 12, 12, tail) || std::memcmp(tail, end, 12) != 0)
        return truncated;
    return {};
}

std::string jpeg_problem(const ByteSource& file, int width, int height)
{
    unsigned char b[10];
    if (!file.at(0, 2, b) || b[0] != 0xff || b[1] != 0xd8)
        return "not a JPEG file";
    // The segments up to the frame header (start of frame), each with its length.
    uint64_t at = 2;
    for (int segment = 0; segment < 256; ++segment) {
        if (!file.at(at, 4, b) || b[0] != 0xff)
            return "not a JPEG file";
        const unsigned marker = b[1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Precision, height, width and the number of components follow the length.
            if (!file.at(at + 4, 6, b + 4))
                return truncated;
            if (b[4] != 8 || b[9] != 1)
                return "not an 8-bit gray JPEG";
            if (std::string p = size_problem(big16(b + 7), big16(b + 5), width, height); !p.empty())
                return p;
            unsigned char tail[2];
            if (!file.at(file.size - 2, 2, tail) || tail[0] != 0xff || tail[1] != 0xd9)
                return truncated;
            return {};
        }
        if (marker == 0xd9 || marker == 0xda)
            return "no frame header in the JPEG file";
        at += 2 + big16(b + 2);
    }
    return "no frame header in the JPEG file";
}

std::string bmp_problem(const ByteSource& file, int width, int height)
{
    unsigned char head[34];
    if (!file.at(0, sizeof head, head) || head[0] != 'B' || head[1] != 'M')
        return "not a BMP file";
    if (little16(head + 28) != 8 || little32(head + 30) != 0)
        return "not an 8-bit uncompressed BMP";
    const uint32_t w = little32(head + 18);
    const int32_t h = int32_t(little32(head + 22));
    const uint32_t rows = uint32_t(h < 0 ? -int64_t(h) : h);
    if (std::string p = size_problem(w, rows, width, height); !p.empty())
        return p;
    const uint64_t dataEnd = uint64_t(little32(head + 10)) + uint64_t((w * 8 + 31) / 32 * 4) * rows;
    if (little32(head + 2) != file.size || dataEnd > file.size)
        return truncated;
    return {};
}

std::string tiff_problem(const ByteSource& file, int width, int height)
{
    unsigned char b[12];
    if (!file.at(0, 8, b))
        return "not a TIFF file";
    const bool little = b[0] == 'I' && b[1] == 'I';
    if (!little && !(b[0] == 'M' && b[1] == 'M'))
        return "not a TIFF file";
    auto u16 = [little](const unsigned char* p) { return little ? little16(p) : big16(p); };
    auto u32 = [little](const unsigned char* p) { return little ? little32(p) : big32(p); };
    if (u16(b + 2) != 42)
        return "not a TIFF file";
    const uint64_t ifd = u32(b + 4);
    if (!file.at(ifd, 2, b))
        return truncated;
    const unsigned entries = u16(b);
    // One value of an entry (SHORT or LONG), index i of its count.
    struct Entry {
        unsigned type = 0;
        uint32_t count = 0;
        unsigned char value[4] = {};
    };
    std::map<unsigned, Entry> tags;
    for (unsigned e = 0; e < entries; ++e) {
        if (!file.at(ifd + 2 + 12 * uint64_t(e), 12, b))
            return truncated;
        Entry entry;
        entry.type = u16(b + 2);
        entry.count = u32(b + 4);
        std::memcpy(entry.value, b + 8, 4);
        tags[u16(b)] = entry;
    }
    auto value = [&](unsigned tag, uint32_t i, uint32_t* out) {
        const auto found = tags.find(tag);
        if (found == tags.end() || i >= found->second.count)
            return false;
        const Entry& entry = found->second;
        const unsigned size = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 0;
        if (size == 0)
            return false;
        unsigned char v[4];
        if (uint64_t(entry.count) * size <= 4)
            std::memcpy(v, entry.value + i * size, size);
        else if (!file.at(uint64_t(u32(entry.value)) + uint64_t(i) * size, size, v))
            return false;
        *out = size == 2 ? u16(v) : u32(v);
        return true;
    };
    uint32_t w = 0, h = 0, bits = 8, samples = 1;
    if (!value(256, 0, &w) || !value(257, 0, &h))
        return "no image size in the TIFF file";
    if ((tags.count(258) && !value(258, 0, &bits)) || (tags.count(277) && !value(277, 0, &samples)) || bits != 8 ||
        samples != 1)
        return "not an 8-bit gray TIFF";
    if (std::string p = size_problem(w, h, width, height); !p.empty())
        return p;
    const auto strips = tags.find(273);
    if (strips == tags.end() || !tags.count(279) || strips->second.count == 0 ||
        tags[279].count != strips->second.count)
        return "no strips in the TIFF file";
    for (uint32_t i = 0; i < strips->second.count; ++i) {
        uint32_t offset = 0, count = 0;
        if (!value(273, i, &offset) || !value(279, i, &count) || uint64_t(offset) + count > file.size)
            return truncated;
    }
    return {};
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
    const std::string type = lower(extension);
    std::string problem;
    bool known = true;
    if (type == "png")
        problem = png_problem(file, width, height);
    else if (type == "jpg" || type == "jpeg")
        problem = jpeg_problem(file, width, height);
    else if (type == "bmp")
        problem = bmp_problem(file, width, height);
    else if (type == "tif" || type == "tiff")
        problem = tiff_problem(file, width, height);
    else
        known = false;
    if (!problem.empty())
        return problem;
    if (!known && file.size == 0)
        return "empty";
    if (deep || !known) {
        if (!deep)
            return {};
        const std::string bytes = whole();
        cv::Mat image;
        try {
            image = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, const_cast<char*>(bytes.data())),
                                 cv::IMREAD_UNCHANGED);
        } catch (const cv::Exception&) {
        }
        if (image.empty())
            return "its pixels cannot be decoded";
        if (image.type() != CV_8UC1)
            return "not an 8-bit gray image";
        if (std::string p = size_problem(uint32_t(image.cols), uint32_t(image.rows), width, height); !p.empty())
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
    if (s.meta && path == meta_info_path(s, n))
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
// four whole numbers, an .fmr record starts with "FMR" and holds the length its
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
    if (extension == "fmr") {
        if (text.size() < 24 || text.compare(0, 4, std::string("FMR\0", 4)) != 0)
            return "not a finger minutiae record";
        const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(text[i])); };
        const uint32_t length = byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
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
    case FileKind::Impression:
        // Masters and impressions alike fill the working grid.
        return image_source_problem(file, whole, extension_of(path), s.imageWidth, s.imageHeight, deep);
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
    RunSettingsBlock s;
    // Only the job's settings and the tree's names are needed; the copy leaves the
    // loaded resources of the process alone.
    s.NumFingerprints = given.NumFingerprints;
    s.StartFinger = given.StartFinger;
    s.FingerPerDir = given.FingerPerDir;
    s.ImageType = given.ImageType;
    s.SaveMetaInfo = given.SaveMetaInfo;
    s.SaveMinutiae = given.SaveMinutiae;
    s.SaveMinutiaeIso = given.SaveMinutiaeIso;
    s.SaveMasks = given.SaveMasks;
    s.SaveManifest = given.SaveManifest;
    s.ImprPerFinger = given.ImprPerFinger;
    s.OutDir = given.OutDir;
    s.Pack = given.Pack;
    s.fpWidth = given.fpWidth;
    s.fpHeight = given.fpHeight;
    s.fpMargin = given.fpMargin;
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
