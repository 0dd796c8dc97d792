// The impression model: construction, the blob stamp and the binarisation every
// degradation step builds on.
//
// A blob's shape is the set of its pixels that are exactly 0; a stamp centred at
// (x, y) puts blob pixel (i, k) on row y - half + i, column x - half + k, with
// half = floor(height / 2) for both axes, and whitens it (255). Pixels that fall
// outside the 400 x 275 working size are skipped. Since a stamp only writes 255,
// the order of its writes does not matter: stamping from the list of black pixels
// gives the same image as scanning the blob.
#include "noise.h"

#include <cmath>

#include "grid_ops.h"

namespace noise {

namespace {
constexpr float pi = 3.1415927f;

template <typename Pixel>
void stamp_offsets(const std::vector<cv::Point>& offsets, int x, int y, cv::Mat& target)
{
    for (const cv::Point& o : offsets) {
        const int r = y + o.y;
        const int c = x + o.x;
        if (r >= 0 && r < impressionRows && c >= 0 && c < impressionCols)
            target.ptr<Pixel>(r)[c] = Pixel(255);
    }
}
} // namespace

Noise::Noise(const ImpressionSettings& givenSettings, std::shared_ptr<const NoiseBlobs> givenBlobs)
    : settings(givenSettings), blobs(std::move(givenBlobs)), imageGrid(impressionRows, impressionCols),
      whiteGrid(impressionRows, impressionCols), fingerMask(impressionRows, impressionCols),
      // A sensor captures from the skin (step_skin_capture.cpp), which needs no
      // fingertip region; a frame alone cuts the region with the impression.
      carryFingertipRegion(givenSettings.sensor.kind == SensorKind::None &&
                           (givenSettings.carryFingertipRegion || !givenSettings.frame.empty()))
{
    workImage.create(impressionRows, impressionCols, CV_32FC1);
    degradedMaster.create(impressionRows, impressionCols, CV_32FC1);
    maskCanvas.create(impressionRows, impressionCols, CV_32FC1);
    translationMin = -9.0f;
    translationMax = 9.0f;
    rotationMin = pi / -60.0f * 3.0f;
    rotationMax = pi / 60.0f * 3.0f;
    noiseLevelLow = 0;
    noiseLevelHigh = 0;
    outlinePoints.reserve(10000);
}

void Noise::stamp_blob(int x, int y, int index, cv::Mat& target)
{
    // A blob that is not loaded has no black pixels and stamps nothing.
    if (!blobs)
        return;
    const std::vector<cv::Point>& offsets = blobs->black_offsets(index);
    switch (target.depth()) {
    case CV_8U: stamp_offsets<uchar>(offsets, x, y, target); break;
    case CV_32F: stamp_offsets<float>(offsets, x, y, target); break;
    default:
        for (const cv::Point& o : offsets) {
            const int r = y + o.y, c = x + o.x;
            if (r >= 0 && r < impressionRows && c >= 0 && c < impressionCols)
                grid_ops::set_pixel(target, r, c, 255);
        }
    }
}

void Noise::stamp_blob_scan(int x, int y, int index, cv::Mat& target) const
{
    if (!blobs)
        return;
    const cv::Mat& b = blobs->image(index);
    const int h = b.rows;
    const int w = b.cols;
    const int half = int(std::floor(h * 0.5));
    for (int i = 0; i < h; ++i)
        for (int k = 0; k < w; ++k) {
            if (grid_ops::get_pixel(b, i, k) != 0)
                continue;
            const int r = y - half + i;
            const int c = x - half + k;
            if (r >= 0 && r < impressionRows && c >= 0 && c < impressionCols)
                grid_ops::set_pixel(target, r, c, 255);
        }
}

void Noise::binarize_grid(IntGrid& grid)
{
    for (int r = 0; r < impressionRows; ++r)
        for (int c = 0; c < impressionCols; ++c)
            grid[r][c] = grid[r][c] > 127 ? 255 : 0;
}

void Noise::set_ranges_from_settings()
{
    rotationMax = rotation_limit(settings.rotation);
    rotationMin = -rotationMax;
    translationMax = float(settings.translation);
    translationMin = -translationMax;
    noiseLevelHigh = settings.noiseLevel.high;
    noiseLevelLow = settings.noiseLevel.low;
}

void Noise::make_degraded_master()
{
    add_noise_blobs(workImage);
    workImage.copyTo(degradedMaster);
    copy_grid(imageGrid, whiteGrid);
}

void Noise::make_impression()
{
    degradedMaster.copyTo(workImage);
    image_to_grid(workImage, imageGrid);
    binarize_grid(imageGrid);
    shape_fingertip(workImage);
    distort();
    render_impression();
}

ImpressionDraws Noise::draws() const
{
    return {distortion, outline, noiseLevelLow, noiseLevelHigh, levelBlobCount, scratchCount};
}

} // namespace noise
