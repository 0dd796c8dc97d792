// TIFF with libtiff, on buffers in memory.
//
// Encoding: little-endian, 8-bit minimum-is-black, one sample, LZW with the
// horizontal predictor, strips of 8192 / width rows; with 500 ppi XResolution and
// YResolution 500 and ResolutionUnit inch.
//
// Decoding to gray: an 8-bit one-sample minimum-is-black picture in strips, upright,
// is read row by row as it is; any other picture libtiff can turn into RGBA is read
// so (upright, whatever its orientation) and each pixel made gray as
// 0.299 R + 0.587 G + 0.114 B, which keeps a gray pixel's value.
//
// libtiff's messages are dropped: nothing reaches standard error.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
// Without libtiff's old names for the fixed-width types, which it marks deprecated:
// OpenCV's headers use the same names and would draw the warnings.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include "image_format.h"
#include "image_format_detail.h"

namespace image_format {

namespace {

using namespace detail;

int quiet_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A growing buffer (writing) or a fixed one (reading) that libtiff sees as a file.
struct MemoryFile {
    std::vector<unsigned char>* out = nullptr; // writing
    const unsigned char* data = nullptr;       // reading
    uint64_t size = 0;
    uint64_t at = 0;
};

tmsize_t memory_read(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const unsigned char* bytes = file->out ? file->out->data() : file->data;
    const uint64_t n = file->at >= file->size ? 0 : std::min<uint64_t>(uint64_t(count), file->size - file->at);
    if (n)
        std::memcpy(buffer, bytes + file->at, size_t(n));
    file->at += n;
    return tmsize_t(n);
}

tmsize_t memory_write(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (!file->out || count < 0)
        return -1;
    const uint64_t end = file->at + uint64_t(count);
    if (end > file->out->size())
        file->out->resize(size_t(end));
    if (count)
        std::memcpy(file->out->data() + file->at, buffer, size_t(count));
    file->at = end;
    file->size = std::max(file->size, end);
    return count;
}

toff_t memory_seek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
    const uint64_t to = base + offset;
    if (!file->out && to > file->size)
        return toff_t(-1);
    file->at = to;
    return to;
}

int memory_close(thandle_t) { return 0; }

toff_t memory_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

int no_map(thandle_t, void**, toff_t*) { return 0; }
void no_unmap(thandle_t, void*, toff_t) {}

// The most libtiff may allocate at once while it reads: the buffers it sizes from a
// file's tags (a strip of thousands of 64-bit samples a pixel, say) are refused
// beyond it. The largest picture a decoder takes (decodable_size) needs far less
// in any layout this format's files have.
constexpr tmsize_t maxTiffAllocation = tmsize_t(64) << 20;

TIFF* open_memory(MemoryFile& file, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet_handler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet_handler, nullptr);
    if (!file.out)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxTiffAllocation);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &file, memory_read, memory_write, memory_seek, memory_close,
                                  memory_size, no_map, no_unmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

bool starts(const unsigned char* data, size_t size)
{
    return size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
}

bool encode(const cv::Mat& gray, Resolution resolution, std::vector<unsigned char>& out)
{
    out.clear();
    if (gray.empty() || gray.type() != CV_8UC1)
        return false;
    MemoryFile file;
    file.out = &out;
    out.reserve(size_t(gray.total()) / 4 + 1024);
    TIFF* tif = open_memory(file, "w");
    if (!tif)
        return false;
    const int rowsPerStrip = std::max(1, std::min(gray.rows, 8192 / gray.cols));
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, gray.cols) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, gray.rows) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) &&
              TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && resolution == Resolution::Ppi500)
        ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
             TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dotsPerInch)) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dotsPerInch));
    // The encoder changes the row it is given (the predictor), so each row is
    // copied first.
    std::vector<unsigned char> row(size_t(gray.cols));
    for (int r = 0; ok && r < gray.rows; ++r) {
        std::memcpy(row.data(), gray.ptr<uchar>(r), row.size());
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(r), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    if (!ok)
        out.clear();
    return ok;
}

// The first directory's entries, as far as the checks need them.
struct Directory {
    bool little = true;
    std::map<unsigned, std::pair<unsigned, uint32_t>> entries; // tag: type, count
    std::map<unsigned, uint64_t> valueAt;                      // tag: where its values lie
};

std::optional<Directory> read_directory(const ByteSource& file, std::string* problem)
{
    unsigned char b[12];
    if (!file.at(0, 8, b) || !starts(b, 8)) {
        *problem = "not a TIFF file";
        return std::nullopt;
    }
    Directory directory;
    directory.little = b[0] == 'I';
    auto u16 = [&](const unsigned char* p) { return directory.little ? little16(p) : big16(p); };
    auto u32 = [&](const unsigned char* p) { return directory.little ? little32(p) : big32(p); };
    const uint64_t at = u32(b + 4);
    if (!file.at(at, 2, b)) {
        *problem = truncated;
        return std::nullopt;
    }
    const unsigned count = u16(b);
    for (unsigned e = 0; e < count; ++e) {
        const uint64_t entry = at + 2 + 12 * uint64_t(e);
        if (!file.at(entry, 12, b)) {
            *problem = truncated;
            return std::nullopt;
        }
        const unsigned tag = u16(b), type = u16(b + 2);
        const uint32_t n = u32(b + 4);
        const unsigned size = type == 3 ? 2 : type == 4 ? 4 : 0;
        directory.entries[tag] = {type, n};
        // Values of four bytes or fewer lie in the entry itself.
        directory.valueAt[tag] = size && uint64_t(n) * size <= 4 ? entry + 8 : u32(b + 8);
    }
    return directory;
}

// Value i of a SHORT or LONG entry.
bool value(const ByteSource& file, const Directory& directory, unsigned tag, uint32_t i, uint32_t* out)
{
    const auto found = directory.entries.find(tag);
    if (found == directory.entries.end() || i >= found->second.second)
        return false;
    const unsigned size = found->second.first == 3 ? 2 : found->second.first == 4 ? 4 : 0;
    unsigned char v[4];
    if (size == 0 || !file.at(directory.valueAt.at(tag) + uint64_t(i) * size, size, v))
        return false;
    *out = size == 2 ? (directory.little ? little16(v) : big16(v)) : (directory.little ? little32(v) : big32(v));
    return true;
}

HeaderResult header_of(const ByteSource& file)
{
    std::string problem;
    const std::optional<Directory> directory = read_directory(file, &problem);
    if (!directory)
        return {std::nullopt, problem};
    ImageHeader header;
    uint32_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    if (!value(file, *directory, TIFFTAG_IMAGEWIDTH, 0, &header.width) ||
        !value(file, *directory, TIFFTAG_IMAGELENGTH, 0, &header.height))
        return {std::nullopt, "no image size in the TIFF file"};
    if ((directory->entries.count(TIFFTAG_BITSPERSAMPLE) && !value(file, *directory, TIFFTAG_BITSPERSAMPLE, 0, &bits)) ||
        (directory->entries.count(TIFFTAG_SAMPLESPERPIXEL) &&
         !value(file, *directory, TIFFTAG_SAMPLESPERPIXEL, 0, &samples)) ||
        (directory->entries.count(TIFFTAG_PHOTOMETRIC) && !value(file, *directory, TIFFTAG_PHOTOMETRIC, 0, &photometric)))
        return {std::nullopt, truncated};
    header.bitDepth = int(bits);
    header.channels = int(samples);
    header.gray8 = bits == 8 && samples == 1 && photometric == PHOTOMETRIC_MINISBLACK;
    return {header, {}};
}

// Every strip (or tile) lies within the file.
bool ends_whole(const ByteSource& file, const ImageHeader&)
{
    std::string problem;
    const std::optional<Directory> directory = read_directory(file, &problem);
    if (!directory)
        return false;
    const bool tiled = directory->entries.count(TIFFTAG_TILEOFFSETS);
    const unsigned offsets = tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
    const unsigned counts = tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    const auto found = directory->entries.find(offsets);
    if (found == directory->entries.end() || !directory->entries.count(counts) || found->second.second == 0 ||
        directory->entries.at(counts).second != found->second.second)
        return false;
    for (uint32_t i = 0; i < found->second.second; ++i) {
        uint32_t offset = 0, count = 0;
        if (!value(file, *directory, offsets, i, &offset) || !value(file, *directory, counts, i, &count) ||
            uint64_t(offset) + count > file.size)
            return false;
    }
    return true;
}

// Reads the picture into gray (its size already checked); false if libtiff cannot.
bool read_pixels(TIFF* tif, cv::Mat& gray)
{
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG,
             orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (bits == 8 && samples == 1 && photometric == PHOTOMETRIC_MINISBLACK && planar == PLANARCONFIG_CONTIG &&
        orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif) && TIFFScanlineSize(tif) == gray.cols) {
        for (int r = 0; r < gray.rows; ++r)
            if (TIFFReadScanline(tif, gray.ptr<uchar>(r), uint32_t(r), 0) != 1)
                return false;
        return true;
    }
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
        return false;
    std::vector<uint32_t> rgba(gray.total());
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(gray.cols), uint32_t(gray.rows), rgba.data(), ORIENTATION_TOPLEFT, 1))
        return false;
    for (int r = 0; r < gray.rows; ++r) {
        uchar* row = gray.ptr<uchar>(r);
        const uint32_t* in = rgba.data() + size_t(r) * size_t(gray.cols);
        for (int c = 0; c < gray.cols; ++c)
            row[c] = gray_of(int(TIFFGetR(in[c])), int(TIFFGetG(in[c])), int(TIFFGetB(in[c])));
    }
    return true;
}

DecodedImage decode(const unsigned char* data, size_t size)
{
    DecodedImage result;
    MemoryFile file;
    file.data = data;
    file.size = size;
    TIFF* tif = open_memory(file, "rm");
    if (!tif)
        return result;
    uint32_t width = 0, height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) &&
        decodable_size(width, height)) {
        cv::Mat gray(int(height), int(width), CV_8UC1);
        if (read_pixels(tif, gray))
            result.image = gray;
    }
    TIFFClose(tif);
    return result;
}

} // namespace

const Format& tiff_format()
{
    static const Format format{"TIFF",     {"tif", "tiff"}, "not an 8-bit gray TIFF", starts, encode, header_of,
                               ends_whole, decode};
    return format;
}

} // namespace image_format
