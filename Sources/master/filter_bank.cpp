/*
 * Loads the ridge filter bank and turns each gray filter image into integer weights.
 * load_filter_bank resets the bank and tries the pack when allowed. Otherwise it reads the images
 * on up to two threads, reports the first failing file in row order, and gathers the filters into
 * one buffer. In both cases it then records the largest side. The packed form is built on the
 * first call to packed() under the packing mutex; reset discards it and repack rebuilds it.
 */
#include "filter_bank.h"

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "filter_bank_pack.h"
#include "grid_ops.h"
#include "image_format.h"

void filter_image_to_weights(const cv::Mat& gray, IntGrid& weights)
{
    cv::Mat matrix(gray.rows, gray.cols, CV_32FC1);
    grid_ops::image_to_mat(gray, matrix);
    matrix.convertTo(matrix, CV_32F, 1.0 / 255.0, 0.0);
    grid_ops::normalize_mat(matrix);
    // After normalising, a pixel halfway between the darkest and brightest becomes 100 * 0.5 - 46
    // = 4.
    matrix.convertTo(matrix, CV_32F, 100.0, -46.0);
    grid_ops::mat_to_int_grid(matrix, weights);
}

namespace velkor {

void FilterBank::reset(int frequencyCount, int orientationCount)
{
    // Taking the lock keeps a concurrent packed() from packing a bank that is only half reset.
    // Clearing packedReady makes the next packed() pack again.
    const std::lock_guard<std::mutex> lock(packing);
    filters.reset(frequencyCount, orientationCount);
    sizes.reset(frequencyCount, orientationCount);
    maxFilterSize = 0;
    packedBank.release();
    packedReady = false;
}

void FilterBank::update_largest_side()
{
    maxFilterSize = 0;
    for (int f = 0; f < frequencies(); ++f)
        for (int o = 0; o < orientations(); ++o)
            maxFilterSize = std::max(maxFilterSize, sizes[f][o]);
}

const PackedFilterBank& FilterBank::packed() const
{
    // The acquire load pairs with the release store below, so a caller that sees true also sees
    // the finished pack. Inside the lock the relaxed recheck is enough because the mutex orders
    // it.
    if (!packedReady.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(packing);
        if (!packedReady.load(std::memory_order_relaxed)) {
            packedBank.pack(*this);
            packedReady.store(true, std::memory_order_release);
        }
    }
    return packedBank;
}

void FilterBank::repack()
{
    const std::lock_guard<std::mutex> lock(packing);
    packedBank.pack(*this);
    packedReady = true;
}

namespace {

std::string filter_path(const std::string& directory, int f, int o)
{
    return directory + "/" + std::to_string(f + 1) + "/" + std::to_string(o + 1) + ".bmp";
}

bool exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

// Loads filter (f, o) into the bank; returns an empty string or the reason it failed.
std::string load_one_filter(const std::string& directory, int f, int o, FilterBank& bank)
{
    const std::string path = filter_path(directory, f, o);
    if (!exists(path))
        return path + ": file is missing";
    cv::Mat gray = image_format::read_gray_file(path);
    if (gray.empty())
        return path + ": not a readable image";
    // A constant image has no range to normalise over, so it is rejected before any weights are
    // made.
    if (gray.rows != gray.cols)
        return path + ": not square (" + std::to_string(gray.cols) + " x " + std::to_string(gray.rows) + ")";
    double lo = 0, hi = 0;
    cv::minMaxLoc(gray, &lo, &hi);
    if (lo == hi)
        return path + ": all pixels are equal";
    const int n = gray.rows;
    IntGrid filter(n, n);
    filter_image_to_weights(gray, filter);
    bank.filters[f][o] = std::move(filter);
    bank.sizes[f][o] = n;
    return {};
}

} // namespace

ResourceLoadStatus load_filter_bank(const std::string& directory, int frequencies, int orientations,
                                    BankSource source, FilterBank& bank)
{
    bank.reset(frequencies, orientations);
    // The pack is not read when source is ImageFiles.
    const bool fromPack = source == BankSource::PackWhenCurrent && read_filter_bank_pack(directory, bank);

    std::vector<std::string> rowFailure(size_t(std::max(0, frequencies)));
    if (!fromPack) {
        // Each thread takes every other frequency row; the first failure in the
        // sequential order is the one reported.
        const int threadCount = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
        auto work = [&](int first) {
            for (int f = first; f < frequencies; f += threadCount)
                for (int o = 0; o < orientations; ++o) {
                    std::string failure = load_one_filter(directory, f, o, bank);
                    if (!failure.empty()) {
                        rowFailure[f] = failure;
                        // Only this row stops at its first bad file; other rows keep loading.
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
    // Rows are scanned in order, so the lowest failing row wins, whichever thread finished first.
    for (int f = 0; f < frequencies; ++f)
        if (!rowFailure[f].empty())
            return {ResourceFailure::FilterBank, rowFailure[f]};
    // The filters read one by one from their images join the bank's one buffer.
    if (!fromPack)
        bank.filters.gather();
    bank.update_largest_side();
    ResourceLoadStatus loaded;
    loaded.bankFromPack = fromPack;
    return loaded;
}

} // namespace velkor
