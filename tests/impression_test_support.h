#pragma once
// Helpers of the impression tests: injected unit draws, the installed noise blobs,
// and small images of the impression working size.

#include <deque>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "noise.h"
#include "random_source.h"
#include "run_settings.h"

namespace impression_test {

// Draws handed out in order by every impression stream; once the queue is empty the
// draws continue from a fixed stream of k/999 values, so long steps still run.
struct InjectedDraws {
    static std::deque<float>& queue()
    {
        static std::deque<float> q;
        return q;
    }
    static long& taken()
    {
        static long n = 0;
        return n;
    }
    static uint32_t& stream()
    {
        static uint32_t s = 12345u;
        return s;
    }
    static float next()
    {
        ++taken();
        if (!queue().empty()) {
            const float u = queue().front();
            queue().pop_front();
            return u;
        }
        return float(double(next_random(stream()) % 1000u) / 999.0);
    }

    InjectedDraws()
    {
        queue().clear();
        taken() = 0;
        stream() = 12345u;
        set_impression_random_source(&InjectedDraws::next);
    }
    ~InjectedDraws() { set_impression_random_source(nullptr); }

    void push(std::initializer_list<float> values)
    {
        for (float v : values)
            queue().push_back(v);
    }
    void push_repeated(float value, int count)
    {
        for (int i = 0; i < count; ++i)
            queue().push_back(value);
    }
};

// The blobs of noise_blob/ in the run directory (the tests' working directory),
// read once; null when they are not all there.
inline std::shared_ptr<const noise::NoiseBlobs> installed_blobs()
{
    static const std::shared_ptr<const noise::NoiseBlobs> blobs = [] {
        std::string failure;
        return noise::NoiseBlobs::load("noise_blob", &failure);
    }();
    return blobs;
}

inline bool load_installed_blobs() { return installed_blobs() != nullptr; }

// The installed blobs with blob `index` replaced by `blob`.
inline std::shared_ptr<const noise::NoiseBlobs> blobs_with(int index, const cv::Mat& blob)
{
    std::vector<cv::Mat> images;
    for (int k = 1; k <= noise::NoiseBlobs::count; ++k)
        images.push_back(k == index ? blob : installed_blobs()->image(k));
    return noise::NoiseBlobs::from_images(images);
}

// Settings with a scratch interval.
inline noise::ImpressionSettings scratches_from(int low, int high)
{
    noise::ImpressionSettings settings;
    settings.scratches = {low, high};
    return settings;
}

inline cv::Mat working_image(int type, double value)
{
    return cv::Mat(noise::impressionRows, noise::impressionCols, type, cv::Scalar(value));
}

// Dark ridges on white: vertical stripes of period 8, 4 black columns each.
inline cv::Mat striped_master(int type)
{
    cv::Mat image = working_image(type, 255);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            if (c % 8 < 4)
                grid_ops::set_pixel(image, r, c, 0);
    return image;
}

} // namespace impression_test
