/*
 * Loads the ten noise blob pictures from a directory, or takes them from given images, and keeps
 * each picture with the list of its black pixels' offsets from the stamp centre. Both builders go
 * through set, which stores the image in its 1-based slot and rebuilds that slot's offset list.
 */
#include "noise_blobs.h"

#include <cmath>
#include <sys/stat.h>

#include "grid_ops.h"
#include "image_format.h"

namespace noise {

namespace {
bool exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}
} // namespace

std::shared_ptr<const NoiseBlobs> NoiseBlobs::load(const std::string& directory, std::string* failure)
{
    const std::string first = directory + "/1.png";
    // Only 1.png is checked up front; a later missing file is caught when its read gives an empty
    // image.
    if (!exists(first)) {
        *failure = first + ": file is missing";
        return nullptr;
    }
    auto blobs = std::make_shared<NoiseBlobs>();
    for (int k = 1; k <= count; ++k) {
        const std::string path = directory + "/" + std::to_string(k) + ".png";
        cv::Mat image = image_format::read_gray_file(path);
        if (image.empty()) {
            *failure = path + ": missing or not a readable image";
            return nullptr;
        }
        // Every black pixel of a blob is stamped, for every blob of every
        // impression: a picture of a thousand pixels a side would take a minute a
        // fingerprint. The blobs the build makes are at most 17 pixels a side.
        if (image.rows > maxSide || image.cols > maxSide) {
            *failure = path + ": " + std::to_string(image.cols) + " x " + std::to_string(image.rows) +
                       " pixels; a noise blob is at most " + std::to_string(maxSide) + " x " + std::to_string(maxSide);
            return nullptr;
        }
        blobs->set(k, std::move(image));
    }
    return blobs;
}

std::shared_ptr<const NoiseBlobs> NoiseBlobs::from_images(const std::vector<cv::Mat>& images)
{
    auto blobs = std::make_shared<NoiseBlobs>();
    // Stops at the smaller of count and images.size(), so extra images are ignored; clone gives
    // each blob its own pixel data.
    for (int k = 1; k <= count && k <= int(images.size()); ++k)
        blobs->set(k, images[size_t(k - 1)].clone());
    return blobs;
}

void NoiseBlobs::set(int index, cv::Mat image)
{
    images[index] = std::move(image);
    const cv::Mat& b = images[index];
    std::vector<cv::Point>& list = offsets[index];
    list.clear();
    // The same half, taken from the row count, shifts both axes: in a 5-row blob, half is 2, so
    // the pixel at row 0, column 4 becomes offset (2, -2).
    const int half = int(std::floor(b.rows * 0.5));
    for (int i = 0; i < b.rows; ++i)
        for (int k = 0; k < b.cols; ++k)
            if (grid_ops::get_pixel(b, i, k) == 0)
                list.emplace_back(k - half, i - half);
}

const cv::Mat& NoiseBlobs::image(int index) const
{
    // A function-local static, so the returned reference stays valid for an index outside
    // 1..count.
    static const cv::Mat none;
    return index >= 1 && index <= count ? images[index] : none;
}

const std::vector<cv::Point>& NoiseBlobs::black_offsets(int index) const
{
    static const std::vector<cv::Point> none;
    return index >= 1 && index <= count ? offsets[index] : none;
}

} // namespace noise
