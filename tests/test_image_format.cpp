// The image formats: each one encodes, reads its header back, sees its own end and
// decodes to the same pixels; files cut short or damaged are refused without a
// crash; inputs of other kinds (colour, an orientation tag) decode as the earlier
// image library decoded them, which serves here as an independent reader.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "image_format.h"

using namespace image_format;

namespace {

// A picture with every gray value and some structure; mostly two levels, like a
// master, in its lower half.
cv::Mat pattern(int cols, int rows)
{
    cv::Mat image(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            image.at<uchar>(r, c) = r < rows / 2 ? uchar((r * 7 + c * 3 + (r / 9) * (c / 5)) & 0xFF)
                                                 : ((r / 4 + c / 3) % 3 == 0 ? 0 : 255);
    return image;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

struct FormatCase {
    const Format* format;
    std::string extension;
    bool lossless;
};

std::vector<FormatCase> every_format()
{
    return {{&png_format(), "png", true},
            {&jpeg_format(), "jpg", false},
            {&bmp_format(), "bmp", true},
            {&tiff_format(), "tif", true},
            {&netpbm_format(), "pgm", true}};
}

} // namespace

// Encode, header, end and decode agree, for small, odd and impression sizes, with
// and without a resolution; the other library decodes the same pixels.
TEST(ImageFormat, EachFormatRoundTrips)
{
    for (const FormatCase& f : every_format())
        for (const cv::Size size : {cv::Size(1, 1), cv::Size(17, 3), cv::Size(275, 400)})
            for (const Resolution resolution : {Resolution::None, Resolution::Ppi500}) {
                SCOPED_TRACE(f.extension + " " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                             (resolution == Resolution::None ? " plain" : " 500 ppi"));
                const cv::Mat image = pattern(size.width, size.height);
                std::vector<unsigned char> bytes;
                ASSERT_TRUE(f.format->encode(image, resolution, bytes));
                EXPECT_EQ(format_of_bytes(bytes.data(), bytes.size()), f.format);

                const HeaderResult found = read_header(bytes.data(), bytes.size());
                ASSERT_TRUE(found.header) << found.problem;
                EXPECT_EQ(found.header->width, uint32_t(size.width));
                EXPECT_EQ(found.header->height, uint32_t(size.height));
                EXPECT_EQ(found.header->channels, 1);
                EXPECT_EQ(found.header->bitDepth, 8);
                EXPECT_TRUE(found.header->gray8);
                EXPECT_TRUE(f.format->ends_whole(memory_source(bytes.data(), bytes.size()), *found.header));

                const DecodedImage decoded = decode_gray(bytes.data(), bytes.size());
                EXPECT_FALSE(decoded.damaged);
                const cv::Mat other = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
                EXPECT_TRUE(same_pixels(decoded.image, other));
                if (f.lossless) {
                    EXPECT_TRUE(same_pixels(decoded.image, image));
                }
            }
}

// Cut short anywhere, a file either has no header or does not end whole, and no
// picture is decoded from it (a JPEG decoder's warning marks it damaged).
TEST(ImageFormat, FilesCutShortAreRefused)
{
    for (const FormatCase& f : every_format()) {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(f.format->encode(pattern(275, 400), Resolution::Ppi500, bytes));
        for (const size_t length : {size_t(0), size_t(1), size_t(2), size_t(8), size_t(20), size_t(40), size_t(60),
                                    bytes.size() / 2, bytes.size() - 2, bytes.size() - 1}) {
            SCOPED_TRACE(f.extension + " cut to " + std::to_string(length));
            const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
            const ByteSource source = memory_source(cut.data(), cut.size());
            const HeaderResult found = f.format->read_header(source);
            if (found.header)
                EXPECT_FALSE(f.format->ends_whole(source, *found.header));
            else
                EXPECT_FALSE(found.problem.empty());
            EXPECT_TRUE(f.format->decode_gray(cut.data(), cut.size()).image.empty());
        }
    }
}

// Damage the decoders must notice: a broken checksum, a header that points outside
// the file or declares a huge picture, scan data overwritten, a number cut off.
TEST(ImageFormat, DamagedFilesAreRefused)
{
    auto bytes_of = [](const Format& format) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(format.encode(pattern(275, 400), Resolution::Ppi500, bytes));
        return bytes;
    };
    struct Case {
        const char* name;
        const Format* format;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    const Case cases[] = {
        {"png data byte", &png_format(), [](auto& b) { b[b.size() / 2] ^= 0x55; }},
        {"png huge", &png_format(), [](auto& b) { b[16] = 0x7f, b[20] = 0x7f; }},
        {"jpeg scan data", &jpeg_format(),
         [](auto& b) { std::fill(b.begin() + std::ptrdiff_t(b.size() / 2), b.end() - 2, 0xff); }},
        {"jpeg no frame", &jpeg_format(), [](auto& b) { b.resize(20); }},
        {"bmp data offset", &bmp_format(), [](auto& b) { b[13] = 0x40; }},
        {"bmp bits", &bmp_format(), [](auto& b) { b[28] = 3; }},
        {"tiff directory offset", &tiff_format(), [](auto& b) { b[7] = 0x40; }},
        {"tiff strip data", &tiff_format(), [](auto& b) { std::fill(b.begin() + 8, b.begin() + 2000, 0xff); }},
        {"pgm width", &netpbm_format(), [](auto& b) { b[3] = '9'; }},
        {"pgm largest value", &netpbm_format(), [](auto& b) { b[11] = '9'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = bytes_of(*c.format);
        c.damage(bytes);
        EXPECT_TRUE(c.format->decode_gray(bytes.data(), bytes.size()).image.empty());
    }
}

// The peak of this process's address space (VmPeak), in bytes.
long long peak_address_space()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmPeak:", 0) == 0)
            return std::atoll(line.c_str() + 7) * 1024;
    return -1;
}

// A decoder allocates only what the picture it may decode needs: the TIFF reader
// refuses libtiff's buffers beyond a limit, and no format allocates a picture
// beyond 2^26 pixels (checked in a child process, whose peak address space shows
// every allocation).
TEST(ImageFormat, SmallFilesThatDeclareHugeBuffersAllocateLittle)
{
    // 10,816 bytes the input image fuzzer found, for which libtiff allocated 4 GB on
    // its way to the pixels.
    std::ifstream file(VELKOR_SOURCE_DIR "/tests/data/tiff_4gb_buffer.tif", std::ios::binary);
    const std::vector<unsigned char> tiff((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(tiff.size(), 10816u);
    const pid_t child = ::fork();
    if (child == 0) {
        const long long before = peak_address_space();
        const bool decoded = !tiff_format().decode_gray(tiff.data(), tiff.size()).image.empty();
        const long long grown = peak_address_space() - before;
        ::_exit(!decoded && grown < (256ll << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A PNG header of 16384 x 16384 pixels (2^28): refused before its pixels.
    std::vector<unsigned char> png;
    ASSERT_TRUE(png_format().encode(pattern(275, 400), Resolution::None, png));
    png[16] = 0, png[17] = 0, png[18] = 0x40, png[19] = 0; // width 16384
    png[20] = 0, png[21] = 0, png[22] = 0x40, png[23] = 0; // height 16384
    EXPECT_TRUE(png_format().decode_gray(png.data(), png.size()).image.empty());
}

// The header problems the tree check names.
TEST(ImageFormat, HeaderProblemsNameTheFormat)
{
    const std::string text = "not an image at all, but long enough to be read as one";
    const ByteSource source = memory_source(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EXPECT_EQ(png_format().read_header(source).problem, "not a PNG file");
    EXPECT_EQ(jpeg_format().read_header(source).problem, "not a JPEG file");
    EXPECT_EQ(bmp_format().read_header(source).problem, "not a BMP file");
    EXPECT_EQ(tiff_format().read_header(source).problem, "not a TIFF file");
    EXPECT_EQ(netpbm_format().read_header(source).problem, "not a PGM file");
    EXPECT_EQ(read_header(reinterpret_cast<const unsigned char*>(text.data()), text.size()).problem,
              "not an image that can be read");

    std::vector<unsigned char> colour;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), colour));
    const HeaderResult found = read_header(colour.data(), colour.size());
    ASSERT_TRUE(found.header);
    EXPECT_EQ(found.header->channels, 3);
    EXPECT_FALSE(found.header->gray8);
}

// Lookup by extension, in any letter case; what -itype accepts.
TEST(ImageFormat, ExtensionsFindTheirFormat)
{
    const struct {
        const char* extension;
        const Format* format;
    } cases[] = {{"jpg", &jpeg_format()},  {"JPEG", &jpeg_format()},  {"jpe", &jpeg_format()},
                 {"bmp", &bmp_format()},   {"dib", &bmp_format()},    {"Png", &png_format()},
                 {"tif", &tiff_format()},  {"TIFF", &tiff_format()},  {"pgm", &netpbm_format()},
                 {"pnm", &netpbm_format()}, {"webp", nullptr},        {"gif", nullptr},
                 {"", nullptr},             {"png.", nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_of_extension(c.extension), c.format) << c.extension;
        EXPECT_EQ(writable_image_type(c.extension), c.format != nullptr) << c.extension;
    }
    for (const char* type : listedTypes)
        EXPECT_NE(format_of_extension(type), nullptr) << type;
}

// Inputs Velkor does not write: colour, alpha, 16 bits and an orientation tag give
// the gray pixels the earlier image library gave (IMREAD_GRAYSCALE).
TEST(ImageFormat, OtherInputsDecodeAsTheEarlierLibraryDecodedThem)
{
    cv::RNG rng(7);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> inputs;
    for (const int type : {CV_8UC3, CV_8UC4, CV_16UC1})
        for (const char* ext : {".png", ".jpg", ".bmp", ".tif"}) {
            if (type == CV_16UC1 && (std::string(ext) == ".jpg" || std::string(ext) == ".bmp"))
                continue;
            cv::Mat image(23, 31, type);
            rng.fill(image, cv::RNG::UNIFORM, 0, type == CV_16UC1 ? 65536 : 256);
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(cv::imencode(ext, image, bytes));
            inputs.emplace_back(std::to_string(type) + ext, bytes);
        }
    // A JPEG with each EXIF orientation (an APP1 segment after the start of image).
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(encode_image(pattern(31, 23), "jpg", Resolution::None, jpeg));
    for (unsigned char orientation = 1; orientation <= 8; ++orientation) {
        const std::vector<unsigned char> app1 = {0xff, 0xe1, 0, 30, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0,
                                                 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0};
        std::vector<unsigned char> turned(jpeg.begin(), jpeg.begin() + 2);
        turned.insert(turned.end(), app1.begin(), app1.end());
        turned.insert(turned.end(), jpeg.begin() + 2, jpeg.end());
        inputs.emplace_back("jpeg orientation " + std::to_string(orientation), turned);
    }
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const cv::Mat expected = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(same_pixels(decode_gray(bytes.data(), bytes.size()).image, expected));
    }
}
