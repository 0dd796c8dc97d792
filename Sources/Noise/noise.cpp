#include "noise.h"

namespace noise {

namespace {
constexpr float pi = 3.1415927f;
}

Noise::Noise()
{
    workImage.create(impressionRows, impressionCols, CV_32FC1);
    degradedMaster.create(impressionRows, impressionCols, CV_32FC1);
    maskCanvas.create(impressionRows, impressionCols, CV_32FC1);
    imageGrid = alloc_int_grid(impressionRows, impressionCols);
    whiteGrid = alloc_int_grid(impressionRows, impressionCols);
    fingerMask = alloc_int_grid(impressionRows, impressionCols);
    translationMin = -9.0f;
    translationMax = 9.0f;
    rotationMin = pi / -60.0f * 3.0f;
    rotationMax = pi / 60.0f * 3.0f;
    noiseLevelLow = 0;
    noiseLevelHigh = 0;
}

Noise::~Noise()
{
    free_grid(imageGrid);
    free_grid(whiteGrid);
    free_grid(fingerMask);
}

// Placeholders until the impression steps land.
void Noise::stamp_blob(int, int, int, cv::Mat&) const {}
void Noise::binarize_grid(IntGrid) {}
void Noise::add_scratches(cv::Mat&, float) {}
void Noise::add_noise_blobs(cv::Mat&) {}
void Noise::shape_fingertip(cv::Mat&) {}
bool Noise::distort_and_save(const std::string&) { return true; }

} // namespace noise
