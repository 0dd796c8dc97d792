// 500 ppi in every format Velkor writes, read back by each format's own library
// (libpng, libjpeg, libtiff; the BMP header by hand), with the pixels unchanged; and
// the files are the bytes the earlier image library wrote (PNG: the pixels as
// unfiltered rows).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "image_format.h"

using image_format::Resolution;

namespace {

struct Density {
    double x = 0;
    double y = 0;
    int unit = -1; // the format's own unit code
};

std::string write_temp(const QTemporaryDir& dir, const std::string& name, const std::vector<uchar>& bytes)
{
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// libpng checks every chunk's CRC while it reads the header chunks.
Density read_png_density(const std::string& path)
{
    Density d;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Density{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = -1;
    if (png_get_pHYs(png, info, &x, &y, &unit) & PNG_INFO_pHYs)
        d = {double(x), double(y), unit};
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return d;
}

Density read_jpeg_density(const std::vector<uchar>& bytes)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    Density d;
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.saw_JFIF_marker)
        d = {double(cinfo.X_density), double(cinfo.Y_density), int(cinfo.density_unit)};
    jpeg_destroy_decompress(&cinfo);
    return d;
}

Density read_tiff_density(const std::string& path)
{
    Density d;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return d;
    float x = 0, y = 0;
    uint16_t unit = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) &&
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit))
        d = {x, y, unit};
    TIFFClose(tif);
    return d;
}

int32_t little32(const std::vector<uchar>& b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// BITMAPINFOHEADER: biXPelsPerMeter at file offset 38, biYPelsPerMeter at 42.
Density read_bmp_density(const std::vector<uchar>& bytes)
{
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    return {double(little32(bytes, 38)), double(little32(bytes, 42)), 0};
}

// A gray test image with every value 0..255 and some structure.
cv::Mat gray_pattern()
{
    cv::Mat image(400, 275, CV_8UC1);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            image.at<uchar>(r, c) = uchar((r * 7 + c * 3 + (r / 9) * (c / 5)) & 0xFF);
    return image;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

int count_png_chunks(const std::vector<uchar>& png, const char* type)
{
    int n = 0;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                                uint32_t(png[pos + 2]) << 8 | uint32_t(png[pos + 3]);
        n += std::memcmp(&png[pos + 4], type, 4) == 0;
        pos += 12 + length;
    }
    return n;
}

// The bytes of every IDAT chunk of a PNG file, one after the other.
std::vector<uchar> png_image_data(const std::vector<uchar>& png)
{
    std::vector<uchar> data;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                                uint32_t(png[pos + 2]) << 8 | uint32_t(png[pos + 3]);
        if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
            data.insert(data.end(), png.begin() + long(pos + 8), png.begin() + long(pos + 8 + length));
        pos += 12 + length;
    }
    return data;
}

std::vector<uchar> encoded(const cv::Mat& image, const std::string& ext, Resolution resolution)
{
    std::vector<uchar> bytes;
    EXPECT_TRUE(image_format::encode_image(image, ext, resolution, bytes)) << ext;
    return bytes;
}

class ResolutionFormat : public ::testing::TestWithParam<std::string> {};

} // namespace

// Each format reads back 500 ppi in its own unit, and decodes (by the other image
// library) to the original pixels, or for JPEG to those of its encoding.
TEST_P(ResolutionFormat, ReadsBack500PpiWithTheSamePixels)
{
    const std::string ext = GetParam();
    const cv::Mat original = gray_pattern();
    std::vector<uchar> plain;
    ASSERT_TRUE(cv::imencode("." + ext, original, plain));
    const std::vector<uchar> marked = encoded(original, ext, Resolution::Ppi500);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = write_temp(dir, "image." + ext, marked);

    Density d;
    if (ext == "png") {
        d = read_png_density(path);
        EXPECT_EQ(d.unit, PNG_RESOLUTION_METER);
        EXPECT_EQ(d.x, 19685);
        EXPECT_EQ(d.y, 19685);
        EXPECT_EQ(count_png_chunks(marked, "pHYs"), 1);
    } else if (ext == "jpg" || ext == "jpeg") {
        d = read_jpeg_density(marked);
        EXPECT_EQ(d.unit, 1); // dots per inch
        EXPECT_EQ(d.x, 500);
        EXPECT_EQ(d.y, 500);
    } else if (ext == "bmp") {
        d = read_bmp_density(marked);
        EXPECT_EQ(d.x, 19685);
        EXPECT_EQ(d.y, 19685);
    } else {
        d = read_tiff_density(path);
        EXPECT_EQ(d.unit, RESUNIT_INCH);
        EXPECT_EQ(d.x, 500);
        EXPECT_EQ(d.y, 500);
    }

    const cv::Mat decoded = cv::imread(path, cv::IMREAD_UNCHANGED);
    EXPECT_TRUE(same_pixels(decoded, cv::imdecode(plain, cv::IMREAD_UNCHANGED)));
    if (ext != "jpg" && ext != "jpeg") {
        EXPECT_TRUE(same_pixels(decoded, original));
    }
}

// Without a resolution (the filter bank, the noise blobs, the density maps) no
// format carries the field: PNG no pHYs chunk, JPEG the JFIF default of 1 x 1
// without a unit, BMP zeros, TIFF no resolution tags.
TEST_P(ResolutionFormat, WithoutAResolutionNoFieldIsSet)
{
    const std::string ext = GetParam();
    const std::vector<uchar> bytes = encoded(gray_pattern(), ext, Resolution::None);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = write_temp(dir, "image." + ext, bytes);
    if (ext == "png") {
        EXPECT_EQ(count_png_chunks(bytes, "pHYs"), 0);
    } else if (ext == "jpg" || ext == "jpeg") {
        const Density d = read_jpeg_density(bytes);
        EXPECT_EQ(d.unit, 0);
        EXPECT_EQ(d.x, 1);
        EXPECT_EQ(d.y, 1);
    } else if (ext == "bmp") {
        EXPECT_EQ(read_bmp_density(bytes).x, 0);
        EXPECT_EQ(read_bmp_density(bytes).y, 0);
    } else {
        EXPECT_EQ(read_tiff_density(path).unit, -1);
    }
}

// The encoders make the bytes the earlier image library made (cv::imencode, whose
// resolution field was then patched in): the same settings, so every file Velkor
// writes is unchanged. PNG is the exception: its rows are left unfiltered (the
// earlier library filtered them), which only the pixels test above can compare.
TEST_P(ResolutionFormat, TheBytesAreThoseOfTheEarlierEncoder)
{
    const std::string ext = GetParam();
    if (ext == "png")
        GTEST_SKIP() << "PNG has its own compression settings (PngRowsAreStoredUnfiltered)";
    const cv::Mat image = gray_pattern();
    std::vector<uchar> earlier;
    ASSERT_TRUE(cv::imencode("." + ext, image, earlier));
    EXPECT_EQ(encoded(image, ext, Resolution::None), earlier);
}

// PNG is written with rows unfiltered (filter byte 0, then the row's pixels as
// they are), the setting chosen for Velkor's two-level pictures, in the chunks
// IHDR, pHYs, IDAT, IEND, each with its checksum (zlib's own inflate and crc32
// check them, independently of the encoder).
TEST(PngEncoding, RowsAreStoredUnfiltered)
{
    const cv::Mat image = gray_pattern();
    const std::vector<uchar> png = encoded(image, "png", Resolution::Ppi500);
    std::vector<std::string> chunks;
    size_t pos = 8;
    for (; pos + 12 <= png.size();) {
        const uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                                uint32_t(png[pos + 2]) << 8 | uint32_t(png[pos + 3]);
        ASSERT_LE(pos + 12 + length, png.size());
        chunks.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        const uLong crc = crc32(0L, &png[pos + 4], uInt(length + 4));
        const size_t at = pos + 8 + length;
        EXPECT_EQ(crc, uLong(png[at]) << 24 | uLong(png[at + 1]) << 16 | uLong(png[at + 2]) << 8 | uLong(png[at + 3]))
            << chunks.back();
        pos += 12 + length;
    }
    EXPECT_EQ(pos, png.size());
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    const std::vector<uchar> compressed = png_image_data(png);
    std::vector<uchar> rows(size_t(image.rows) * size_t(image.cols + 1) + 1);
    uLongf size = uLongf(rows.size());
    ASSERT_EQ(uncompress(rows.data(), &size, compressed.data(), uLong(compressed.size())), Z_OK);
    ASSERT_EQ(size, uLongf(image.rows * (image.cols + 1)));
    for (int r = 0; r < image.rows; ++r) {
        const uchar* row = rows.data() + size_t(r) * size_t(image.cols + 1);
        ASSERT_EQ(row[0], 0) << "row " << r;
        ASSERT_EQ(std::memcmp(row + 1, image.ptr<uchar>(r), size_t(image.cols)), 0) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWrittenFormat, ResolutionFormat,
                         ::testing::Values("jpg", "jpeg", "bmp", "png", "tif", "tiff"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
