// The impressions-only reader: the header is read before any decoding, so only
// 275 x 400 pictures are decoded; pictures cut short or damaged are refused with a
// reason, never made into impressions.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "input_image.h"

namespace {

std::vector<unsigned char> encoded(const char* type, int cols, int rows)
{
    cv::Mat image(rows, cols, CV_8UC1, cv::Scalar(255));
    for (int r = 10; r < 200; r += 9)
        cv::circle(image, {cols / 2, rows / 2}, r, cv::Scalar(40), 3);
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(std::string(".") + type, image, bytes));
    return bytes;
}

const std::string sizeProblem = " pixels, impressions need 275 x 400";

} // namespace

TEST(InputImage, WholePicturesOfEveryFormatAreDecoded)
{
    for (const char* type : {"png", "jpg", "bmp", "tif"}) {
        SCOPED_TRACE(type);
        const std::vector<unsigned char> bytes = encoded(type, 275, 400);
        const InputImage input = decode_input_image(bytes.data(), bytes.size());
        ASSERT_FALSE(input.image.empty()) << input.problem;
        EXPECT_EQ(input.image.type(), CV_8UC1);
        EXPECT_EQ(input.image.cols, 275);
        EXPECT_EQ(input.image.rows, 400);
        EXPECT_EQ(input.image.at<uchar>(0, 0), 255);
    }
}

// Cut short at any length, a picture is refused: before the size is known as no
// image, after it as damaged (JPEG: the decoder's warning) or unreadable.
TEST(InputImage, PicturesCutShortAreRefused)
{
    for (const char* type : {"png", "jpg", "bmp", "tif"}) {
        const std::vector<unsigned char> bytes = encoded(type, 275, 400);
        for (const size_t length : {size_t(0), size_t(1), size_t(7), size_t(20), size_t(40), bytes.size() / 2,
                                    bytes.size() - 1}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(length));
            const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
            const InputImage input = decode_input_image(cut.data(), cut.size());
            EXPECT_TRUE(input.image.empty());
            EXPECT_FALSE(input.problem.empty());
        }
    }
    const std::vector<unsigned char> jpeg = encoded("jpg", 275, 400);
    const InputImage half = decode_input_image(jpeg.data(), jpeg.size() / 2);
    EXPECT_EQ(half.problem, "the image data is damaged or cut short");
}

// A small file that declares a huge picture is refused from its header; so is any
// other size, in every format.
TEST(InputImage, OtherSizesAreRefusedFromTheHeader)
{
    for (const char* type : {"png", "jpg", "bmp", "tif"}) {
        SCOPED_TRACE(type);
        const std::vector<unsigned char> bytes = encoded(type, 400, 275);
        const InputImage input = decode_input_image(bytes.data(), bytes.size());
        EXPECT_TRUE(input.image.empty());
        EXPECT_EQ(input.problem, "400 x 275" + sizeProblem);
    }
    // The PNG header of a 30000 x 30000 picture, with nothing after it: the
    // decoder would first allocate 900 MB.
    std::vector<unsigned char> bomb = encoded("png", 275, 400);
    const unsigned char huge[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
    std::copy(huge, huge + 8, bomb.begin() + 16);
    const std::optional<DeclaredSize> declared = declared_image_size(bomb.data(), bomb.size());
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->width, 30000);
    EXPECT_EQ(declared->height, 30000);
    EXPECT_EQ(decode_input_image(bomb.data(), bomb.size()).problem, "30000 x 30000" + sizeProblem);

    const std::string text = "not a picture at all";
    EXPECT_EQ(decode_input_image(reinterpret_cast<const unsigned char*>(text.data()), text.size()).problem,
              "not an image that can be read");
}
