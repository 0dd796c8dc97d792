// Layout of bank.pack (this machine's byte order):
//   8 bytes   "VKBANK2\n"
//   uint32    0x01020304 (the byte order)
//   uint32    frequency rows, uint32 orientation columns
//   uint64    the checksum of everything after the header (pack_checksum)
//   per filter, rows then columns: int32 side, int64 file size, int64 file time
//             (whole seconds since the epoch)
//   per filter, in the same order: side * side weights, one signed byte each,
//             row by row
// The file's length follows from the header; any other length is not a pack, nor
// is one whose contents do not give the checksum (weights or sides changed on
// disk give other masters without a word otherwise).
#include "filter_bank_pack.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "grid.h"
#include "filter_bank.h"

namespace velkor {

namespace {

constexpr char kMagic[8] = {'V', 'K', 'B', 'A', 'N', 'K', '2', '\n'};
constexpr uint32_t kByteOrder = 0x01020304u;

// time is the modification time in whole seconds: installing (cmake --install, a
// package's tar) keeps the seconds of a file's time but not always the fraction, and
// the installed bank must still match its pack.
struct FileStamp {
    int64_t size = -1;
    int64_t time = 0;
    bool operator==(const FileStamp&) const = default;
};

#pragma pack(push, 1)
struct PackEntry {
    int32_t side;
    int64_t size;
    int64_t time;
};
struct PackHeader {
    char magic[8];
    uint32_t byteOrder;
    uint32_t frequencies;
    uint32_t orientations;
    uint64_t checksum;
};
#pragma pack(pop)

// The stamps of every image file of the bank, frequency row by row; a file that
// cannot be examined has size -1. Two threads, each with the folder open, so a
// file costs one short lookup.
std::vector<FileStamp> stamp_image_files(const std::string& directory, int frequencies, int orientations)
{
    std::vector<FileStamp> stamps(size_t(frequencies) * orientations);
    const int threadCount = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    auto work = [&](int first) {
        for (int f = first; f < frequencies; f += threadCount) {
            const std::string folder = directory + "/" + std::to_string(f + 1);
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir < 0)
                continue;
            for (int o = 0; o < orientations; ++o) {
                const std::string name = std::to_string(o + 1) + ".bmp";
                struct stat info;
                if (::fstatat(dir, name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode))
                    continue;
                FileStamp& s = stamps[size_t(f) * orientations + o];
                s.size = int64_t(info.st_size);
                s.time = int64_t(info.st_mtim.tv_sec);
            }
            ::close(dir);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < threadCount; ++t)
        threads.emplace_back(work, t);
    work(0);
    for (auto& t : threads)
        t.join();
    return stamps;
}

std::string pack_path(const std::string& directory) { return directory + "/" + kBankPackName; }

} // namespace

// Four lanes of 64-bit words, each multiplied, rotated and multiplied again by
// odd constants, folded together with the length and the tail bytes at the end
// and mixed once more: every bit of the input reaches every bit of the result.
// About 11 GB/s on one core: the 6.6 MB pack takes half a millisecond.
uint64_t pack_checksum(const char* data, size_t size)
{
    constexpr uint64_t p1 = 0x9E3779B185EBCA87ull, p2 = 0xC2B2AE3D27D4EB4Full, p3 = 0x165667B19E3779F9ull;
    const auto rotl = [](uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
    const auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    uint64_t lane[4] = {p1 + p2, p2, 0, 0 - p1};
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int k = 0; k < 4; ++k)
            lane[k] = rotl(lane[k] + word(data + i + 8 * k) * p2, 31) * p1;
    uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18) + uint64_t(size);
    for (; i + 8 <= size; i += 8)
        h = rotl(h ^ (rotl(word(data + i) * p2, 31) * p1), 27) * p1 + p3;
    for (; i < size; ++i)
        h = rotl(h ^ (uint64_t(static_cast<unsigned char>(data[i])) * p3), 11) * p1;
    h ^= h >> 33;
    h *= p2;
    h ^= h >> 29;
    h *= p3;
    h ^= h >> 32;
    return h;
}

std::string write_filter_bank_pack(const std::string& directory, const FilterBank& bank)
{
    if (!bank)
        return "no filter bank is loaded";
    const int frequencies = bank.frequencies();
    const int orientations = bank.orientations();
    const std::vector<FileStamp> stamps = stamp_image_files(directory, frequencies, orientations);

    std::vector<char> bytes;
    auto append = [&](const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    PackHeader header;
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.byteOrder = kByteOrder;
    header.frequencies = uint32_t(frequencies);
    header.orientations = uint32_t(orientations);
    header.checksum = 0;
    append(&header, sizeof header);
    for (int f = 0; f < frequencies; ++f)
        for (int o = 0; o < orientations; ++o) {
            const FileStamp& stamp = stamps[size_t(f) * orientations + o];
            if (stamp.size < 0 || bank.filters[f][o].empty())
                return "filter " + std::to_string(f + 1) + "/" + std::to_string(o + 1) + " is not loaded from a file";
            const PackEntry entry{int32_t(bank.sizes[f][o]), stamp.size, stamp.time};
            append(&entry, sizeof entry);
        }
    for (int f = 0; f < frequencies; ++f)
        for (int o = 0; o < orientations; ++o) {
            const int n = bank.sizes[f][o];
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l) {
                    const int32_t w = bank.filters[f][o][k][l];
                    if (w < -128 || w > 127)
                        return "a weight of filter " + std::to_string(f + 1) + "/" + std::to_string(o + 1) +
                               " does not fit in a byte";
                    const int8_t b = int8_t(w);
                    append(&b, 1);
                }
        }

    header.checksum = pack_checksum(bytes.data() + sizeof header, bytes.size() - sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);

    const std::string path = pack_path(directory);
    const std::string temporary = path + ".partial";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return "cannot write " + temporary;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return "cannot write " + path;
    }
    return {};
}

namespace {

// A file mapped for reading, unmapped when it goes.
struct MappedFile {
    const char* data = nullptr;
    size_t size = 0;
    explicit MappedFile(const std::string& path)
    {
        // Opened without blocking and mapped only when it is a regular file: a FIFO
        // (or a device) in the pack's place never holds the start-up.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* at = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                data = static_cast<const char*>(at);
                size = size_t(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data)
            ::munmap(const_cast<char*>(data), size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
};

} // namespace

bool read_filter_bank_pack(const std::string& directory, FilterBank& bank)
{
    const int frequencies = bank.frequencies();
    const int orientations = bank.orientations();
    const size_t filters = size_t(frequencies) * orientations;

    const MappedFile file(pack_path(directory));
    if (file.size < sizeof(PackHeader))
        return false;
    PackHeader header;
    std::memcpy(&header, file.data, sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.byteOrder != kByteOrder ||
        header.frequencies != uint32_t(frequencies) || header.orientations != uint32_t(orientations))
        return false;
    const size_t entriesAt = sizeof header;
    const size_t weightsAt = entriesAt + filters * sizeof(PackEntry);
    if (file.size < weightsAt)
        return false;
    std::vector<PackEntry> entries(filters);
    std::memcpy(entries.data(), file.data + entriesAt, filters * sizeof(PackEntry));
    size_t weightBytes = 0;
    std::vector<int> sides(filters);
    for (size_t n = 0; n < filters; ++n) {
        const PackEntry& e = entries[n];
        if (e.side < 0 || e.side > 4096)
            return false;
        weightBytes += size_t(e.side) * size_t(e.side);
        sides[n] = e.side;
    }
    if (file.size != weightsAt + weightBytes)
        return false;
    if (pack_checksum(file.data + entriesAt, file.size - entriesAt) != header.checksum)
        return false;

    // Every image file as the pack saw it.
    const std::vector<FileStamp> stamps = stamp_image_files(directory, frequencies, orientations);
    for (size_t n = 0; n < filters; ++n)
        if (!(stamps[n] == FileStamp{entries[n].size, entries[n].time}))
            return false;

    // The whole bank in one buffer, written straight from the pack's bytes.
    bank.filters.lay_out(sides.data());
    const int8_t* w = reinterpret_cast<const int8_t*>(file.data + weightsAt);
    for (int f = 0; f < frequencies; ++f)
        for (int o = 0; o < orientations; ++o) {
            const int n = sides[size_t(f) * orientations + o];
            FilterWeights& filter = bank.filters[f][o];
            if (n > 0)
                std::copy(w, w + size_t(n) * size_t(n), filter[0]);
            w += size_t(n) * size_t(n);
            bank.sizes[f][o] = n;
        }
    return true;
}

} // namespace velkor
