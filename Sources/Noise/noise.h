#pragma once
// Working state for making impressions from one master image at a time, with the
// random ranges that govern them.

#include <opencv2/core.hpp>

#include "grid.h"
#include "n_cv_type_converter.h"

namespace noise {

class Noise {
public:
    Noise();
    ~Noise();
    Noise(const Noise&) = delete;
    Noise& operator=(const Noise&) = delete;

    // Whitens the black pixels of blob `index` centred at column x, row y.
    void stamp_blob(int x, int y, int index, cv::Mat& target) const;
    // Every cell above 127 becomes 255, the others 0.
    static void binarize_grid(IntGrid grid);

    // Degradation steps.
    void add_scratches(cv::Mat& image, float u);
    void add_noise_blobs(cv::Mat& image);
    void shape_fingertip(cv::Mat& target);
    // Distorts workImage and writes it; false if the file could not be written.
    bool distort_and_save(const std::string& path);

    IntGrid imageGrid = nullptr;
    IntGrid whiteGrid = nullptr;
    IntGrid fingerMask = nullptr;
    cv::Mat workImage;
    cv::Mat degradedMaster;
    cv::Mat maskCanvas;
    float translationMin = 0.0f;
    float translationMax = 0.0f;
    float rotationMin = 0.0f;
    float rotationMax = 0.0f;
    int noiseLevelLow = 0;
    int noiseLevelHigh = 0;
};

} // namespace noise
