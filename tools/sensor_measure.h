#pragma once
// Measurements of grey-level impressions and of a matcher's scores, shared by the
// sensor lab and the realism report: distinct grey levels, the histogram's ridge
// and valley modes, the equal error rate of genuine and impostor scores, and
// quantiles of the scores.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace sensor_measure {

// The number of distinct grey levels of an 8-bit image.
inline int grey_levels(const cv::Mat& image)
{
    bool seen[256] = {};
    int count = 0;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            const uchar v = image.at<uchar>(r, c);
            count += !seen[v];
            seen[v] = true;
        }
    return count;
}

// The two modes of the histogram inside the region: the histogram smoothed over 9
// levels, split at Otsu's level, the highest bin on each side.
inline cv::Point histogram_modes(const cv::Mat& image, const cv::Mat& region)
{
    std::vector<double> h(256, 0.0);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            if (region.at<uchar>(r, c))
                h[image.at<uchar>(r, c)] += 1;
    std::vector<double> s(256, 0.0);
    for (int v = 0; v < 256; ++v)
        for (int d = -4; d <= 4; ++d)
            if (v + d >= 0 && v + d < 256)
                s[size_t(v)] += h[size_t(v + d)];
    double total = 0, sum = 0;
    for (int v = 0; v < 256; ++v) {
        total += h[size_t(v)];
        sum += v * h[size_t(v)];
    }
    double w0 = 0, sum0 = 0, best = -1;
    int split = 128;
    for (int t = 0; t < 255; ++t) {
        w0 += h[size_t(t)];
        sum0 += t * h[size_t(t)];
        if (w0 <= 0 || w0 >= total)
            continue;
        const double m0 = sum0 / w0, m1 = (sum - sum0) / (total - w0);
        const double between = w0 * (total - w0) * (m0 - m1) * (m0 - m1);
        if (between > best) {
            best = between;
            split = t;
        }
    }
    int dark = 0, light = 255;
    for (int v = 0; v <= split; ++v)
        if (s[size_t(v)] > s[size_t(dark)])
            dark = v;
    for (int v = split + 1; v < 256; ++v)
        if (s[size_t(v)] > s[size_t(light)])
            light = v;
    return {dark, light};
}

// The median of the values (0 for none).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// The value at share q (0..1) of the sorted values, the nearest rank (0 for none).
inline double quantile(std::vector<int> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
}

// The equal error rate of the scores: at each threshold t the false rejection rate
// (genuine below t) and the false acceptance rate (impostor at or above t); the
// EER is their mean where they lie closest, the two rates interpolated between
// the thresholds where they cross.
inline double equal_error_rate(const std::vector<int>& genuine, const std::vector<int>& impostor)
{
    if (genuine.empty() || impostor.empty())
        return 0;
    const int top = std::max(*std::max_element(genuine.begin(), genuine.end()),
                             *std::max_element(impostor.begin(), impostor.end())) + 2;
    double previousFrr = 0, previousFar = 1;
    for (int t = 0; t <= top; ++t) {
        const double frr = double(std::count_if(genuine.begin(), genuine.end(), [&](int s) { return s < t; })) /
                           genuine.size();
        const double far = double(std::count_if(impostor.begin(), impostor.end(), [&](int s) { return s >= t; })) /
                           impostor.size();
        if (frr >= far) {
            // Crossing between t - 1 and t: where the straight lines meet.
            const double d0 = previousFar - previousFrr, d1 = far - frr;
            const double a = d0 - d1 != 0 ? d0 / (d0 - d1) : 0;
            return t == 0 ? frr : previousFrr + a * (frr - previousFrr);
        }
        previousFrr = frr;
        previousFar = far;
    }
    return 0;
}

// Runs `parts` forked children, child i writing its results with write(i, file)
// into a file of a temporary directory; then, when every child succeeded, hands
// each file in turn to read. The matcher's library is used in the children only.
inline bool run_in_processes(int parts, const std::function<bool(int, FILE*)>& write,
                             const std::function<void(std::istream&)>& read)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/velkor-measure-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    const fs::path dir = pattern;
    std::vector<pid_t> children;
    std::fflush(stdout);
    for (int part = 0; part < parts; ++part) {
        const pid_t child = fork();
        if (child == 0) {
            FILE* out = std::fopen((dir / std::to_string(part)).string().c_str(), "w");
            const bool ok = out && write(part, out);
            if (out)
                std::fclose(out);
            std::fflush(stdout);
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    bool ok = true;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    for (int part = 0; ok && part < parts; ++part) {
        std::ifstream in(dir / std::to_string(part));
        read(in);
    }
    std::error_code error;
    fs::remove_all(dir, error);
    return ok;
}

} // namespace sensor_measure
