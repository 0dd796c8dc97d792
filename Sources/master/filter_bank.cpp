#include "filter_bank.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <thread>
#include <vector>

#include "filter_bank_pack.h"
#include "grid_ops.h"
#include "noise_blobs.h"
#include "packed_filter_bank.h"
#include "run_settings.h"

void filter_image_to_weights(const cv::Mat& gray, IntGrid& weights)
{
    cv::Mat matrix(gray.rows, gray.cols, CV_32FC1);
    grid_ops::image_to_mat(gray, matrix);
    matrix.convertTo(matrix, CV_32F, 1.0 / 255.0, 0.0);
    grid_ops::normalize_mat(matrix);
    matrix.convertTo(matrix, CV_32F, 100.0, -46.0);
    grid_ops::mat_to_int_grid(matrix, weights);
}

namespace {

std::string filter_path(int f, int o)
{
    return RunSettings.filterBankDir + "/" + std::to_string(f + 1) + "/" + std::to_string(o + 1) + ".bmp";
}

// Loads filter (f, o) into the bank; returns an empty string or the reason it failed.
std::string load_one_filter(int f, int o)
{
    const std::string path = filter_path(f, o);
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return path + ": file is missing";
    cv::Mat gray = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (gray.empty())
        return path + ": not a readable image";
    if (gray.rows != gray.cols)
        return path + ": not square (" + std::to_string(gray.cols) + " x " + std::to_string(gray.rows) + ")";
    double lo = 0, hi = 0;
    cv::minMaxLoc(gray, &lo, &hi);
    if (lo == hi)
        return path + ": all pixels are equal";
    const int n = gray.rows;
    IntGrid filter(n, n);
    filter_image_to_weights(gray, filter);
    RunSettings.FilterBank[f][o] = std::move(filter);
    RunSettings.filterSize[f][o] = n;
    return {};
}

} // namespace

ResourceLoadStatus load_filter_bank_data(BankSource source)
{
    RunSettingsBlock& s = RunSettings;
    s.maxFilterSize = 0;
    bool fromPack = false;
    if (!s.impressionsOnly) {
        if (s.FilterBank)
            free_filter_bank();
        const int rows = s.bankFrequencyCount;
        const int cols = s.bankOrientationCount;
        s.FilterBank.reset(rows, cols);
        s.filterSize.reset(rows, cols);
        fromPack = source == BankSource::PackWhenCurrent && velkor::read_filter_bank_pack();

        std::vector<std::string> rowFailure(rows);
        if (!fromPack) {
            // Each thread takes every other frequency row; the first failure in the
            // sequential order is the one reported.
            const int threadCount = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
            auto work = [&](int first) {
                for (int f = first; f < rows; f += threadCount)
                    for (int o = 0; o < cols; ++o) {
                        std::string failure = load_one_filter(f, o);
                        if (!failure.empty()) {
                            rowFailure[f] = failure;
                            break;
                        }
                    }
            };
            std::vector<std::thread> threads;
            for (int t = 1; t < threadCount; ++t)
                threads.emplace_back(work, t);
            work(0);
            for (auto& t : threads)
                t.join();
        }
        for (int f = 0; f < rows; ++f)
            if (!rowFailure[f].empty())
                return {ResourceFailure::FilterBank, rowFailure[f]};
        for (int f = 0; f < rows; ++f)
            for (int o = 0; o < cols; ++o)
                s.maxFilterSize = std::max(s.maxFilterSize, s.filterSize[f][o]);
    }

    std::string blobFailure;
    if (!noise::load_noise_blobs(&blobFailure))
        return {ResourceFailure::NoiseBlobs, blobFailure};
    ResourceLoadStatus loaded;
    loaded.bankFromPack = fromPack;
    return loaded;
}

void free_filter_bank()
{
    RunSettingsBlock& s = RunSettings;
    s.FilterBank.clear();
    s.filterSize.reset(0, 0);
    s.maxFilterSize = 0;
    velkor::packed_filter_bank().release();
}
