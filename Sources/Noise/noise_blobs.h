#pragma once
// The ten blob shapes the impression model stamps: 1.png to 10.png of the noise
// blob directory, read as 8-bit gray once and shared, read-only, by every
// impression model of the process. A blob's shape is the set of its pixels that
// are exactly 0; the list of their offsets from the stamp centre (row and column
// minus floor(height / 2)) is made when the blob is loaded.

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace noise {

class NoiseBlobs {
public:
    static constexpr int count = 10;
    // The largest side of a blob's picture.
    static constexpr int maxSide = 64;

    // Reads directory/1.png .. 10.png. Null when the first blob (1.png) is missing
    // or a blob cannot be read or is larger than maxSide either way; `failure`
    // then names the file and why.
    static std::shared_ptr<const NoiseBlobs> load(const std::string& directory, std::string* failure);
    // Blobs given as images (8-bit gray; images[k - 1] is blob k, fewer than ten
    // leave the rest empty), for tests and tools.
    static std::shared_ptr<const NoiseBlobs> from_images(const std::vector<cv::Mat>& images);

    // Blob `index` (1..10); an empty image for a blob that is not there.
    const cv::Mat& image(int index) const;
    // Offsets (x = column, y = row) of the blob's black pixels from the stamp
    // centre, in the blob's scan order; empty for a blob that is not there.
    const std::vector<cv::Point>& black_offsets(int index) const;

private:
    void set(int index, cv::Mat image);

    cv::Mat images[count + 1]; // there is no blob 0
    std::vector<cv::Point> offsets[count + 1];
};

} // namespace noise
