// Density maps. A fingerprint's density field is the mean of two or three stored
// maps (gray / 255), stretched bilinearly over the working grid. The stored maps
// themselves are drawn here too: a background of 32 x 32 blocks near 0.2, one to
// three clouds of slightly sparser squares, and the top and bottom caps near 0.75,
// reduced to 1/15 of the grid in each direction, smoothed and written as JPEG.
//
// Every draw is random_unit on randomState, in the order written below; the order
// is what makes a seed reproduce the map set and the fingerprints.
#include "density_maps.h"

#include <algorithm>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "cv_type_converter.h"
#include "image_format.h"
#include "random_source.h"
#include "synthesis_resources.h"

namespace velkor {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes value into rows row..rowEnd-1 and columns column..colEnd-1, clipped at
// the right and bottom edges of the image (never wrapped).
void fill_rect(cv::Mat& image, int row, int column, int rowEnd, int colEnd, float value)
{
    rowEnd = std::min(rowEnd, image.rows);
    colEnd = std::min(colEnd, image.cols);
    for (int r = row; r < rowEnd; ++r) {
        float* line = image.ptr<float>(r);
        for (int c = column; c < colEnd; ++c)
            line[c] = value;
    }
}

} // namespace

DensityMaps::DensityMaps(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources)
    : Noise(settings, std::move(resources)), densityMap(geometry().rows(), geometry().cols())
{
}

bool DensityMaps::load_density_map()
{
    // Without resources there are no maps: the draws are still taken.
    static const DensityMapSet none{"", 0};
    const DensityMapSet& set = resources ? resources->densityMaps : none;
    const int count = set.count;
    auto draw_map_number = [&]() { return int(random_unit(randomState) * (count - 1) + 1); };
    auto read = [&](int n) { return resources ? image_format::read_gray_file(set.path(n)) : cv::Mat(); };

    const int a = draw_map_number();
    const cv::Mat A = read(a);
    const int b = draw_map_number();
    const cv::Mat B = read(b);
    const double t = random_unit(randomState);
    const bool three = t > 0.5;
    cv::Mat C;
    const int c = three ? draw_map_number() : 0;
    if (three)
        C = read(c);

    // The set is checked when a job starts; a map that vanished since then leaves
    // the density field unmade and the caller skips this fingerprint.
    if (A.empty() || B.size() != A.size() || (three && C.size() != A.size())) {
        const int bad = A.empty() ? a : B.size() != A.size() ? b : c;
        densityMapProblem = "density map " + (resources ? set.path(bad) : std::to_string(bad)) +
                            " cannot be read or differs in size from the others";
        return false;
    }

    cv::Mat mean(A.rows, A.cols, CV_32FC1);
    for (int r = 0; r < A.rows; ++r)
        for (int c = 0; c < A.cols; ++c) {
            const double pa = A.at<uchar>(r, c), pb = B.at<uchar>(r, c);
            const float m = three ? float((pa + pb + double(C.at<uchar>(r, c))) / 3.0)
                                  : float((pa + pb) * 0.5);
            mean.at<float>(r, c) = float(double(m) / 255.0);
        }
    cv::Mat stretched;
    cv::resize(mean, stretched, cv::Size(geometry().cols(), geometry().rows()), 0, 0,
               cv::INTER_LINEAR);
    for (int r = 0; r < stretched.rows; ++r)
        std::copy_n(stretched.ptr<float>(r), stretched.cols, densityMap[r]);
    return true;
}

cv::Mat DensityMaps::make_density_map()
{
    const int W = geometry().width;
    const int H = geometry().height;
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    const int offset = geometry().offset;
    auto r = [&]() { return random_unit(randomState); };

    cv::Mat work(rows, cols, CV_32FC1, cv::Scalar(0));

    // 1. Regions of the top and bottom caps.
    const int a0 = int(std::floor(0.2 * H)), a1 = int(std::floor(0.25 * H));
    const int A = int(std::floor(a0 + r() * (a1 - a0)));
    const int b0 = int(std::floor(0.75 * H)), b1 = int(std::floor(0.8 * H));
    const int B = int(std::floor(b0 + r() * (b1 - b0)));
    const float q = 0.25f * float(A);
    const float p = float((H - B) / 5.0);
    const int ty0 = int(std::floor(r() * q));
    const int ty1 = int(std::floor(A - r() * q));
    const int by0 = int(std::floor(B + r() * p));
    const int by1 = int(std::floor(H - r() * p));
    // The thirds of the width are taken in floating point (double), so the two
    // halves of each sum add up to W up to rounding.
    const int tx0 = int(std::floor(r() * 0.5 * W));
    const int tx1 = int(std::floor((2.0 * W / 3.0 - tx0) + (W / 3.0 + tx0) - q));
    const int bx0 = int(std::floor(r() * W / 6.0));
    const int bx1 = int(std::floor((W / 3.0 - bx0) + (2.0 * W / 3.0 + bx0) - p));

    // 2. Background blocks; row 0 and column 0 stay 0.
    for (int top = 0; top < rows; top += 32)
        for (int left = 0; left < cols; left += 32) {
            const float value = float(0.2 + 0.05 * r());
            fill_rect(work, std::max(top, 1), std::max(left, 1), top + 32, left + 32, value);
        }

    // One blob scatter: m - 1 squares around (centreRow, centreColumn) with spreads
    // sx, sy; a square whose corner falls on or outside the grid edge is skipped
    // together with its value draw.
    auto scatter = [&](int m, float sx, float sy, int centreColumn, int centreRow, float base,
                       double valueStep) {
        for (int k = 1; k < m; ++k) {
            const float theta = float(2.0 * kPi * r());
            const int column = int(std::floor(std::cos(double(theta)) * r() * sx + centreColumn + offset));
            const int row = int(std::floor(std::sin(double(theta)) * r() * sy + centreRow + offset));
            if (column > 0 && column < cols && row > 0 && row < rows) {
                const float value = float(base + valueStep * r());
                fill_rect(work, row, column, row + 32, column + 32, value);
            }
        }
    };

    // 3. Cloud groups.
    const int groups = int(2.0 * r() + 2.0);
    for (int g = 1; g < groups; ++g) {
        const float sx = float(W / 16 + r() * (W / 8));
        const float sy = float(H / 16 + r() * (H / 8));
        const int cx = int(r() * W);
        const int cy = int(r() * H);
        const float base = float(0.1 + 0.05 * r());
        const int m = int(100.0 * r() + 100.0);
        scatter(m, sx, sy, cx, cy, base, 0.02);
    }

    // 4. Top cap (one draw is taken and discarded first).
    {
        const int hx = (tx1 - tx0) / 2, hy = (ty1 - ty0) / 2;
        const int centreColumn = (tx1 + tx0) / 2, centreRow = (ty1 + ty0) / 2;
        r();
        const int m = int(100.0 * r() + 200.0);
        scatter(m, float(hx), float(hy), centreColumn, centreRow, 0.75f, 0.05);
    }
    // 5. Bottom cap.
    {
        const int hx = (bx1 - bx0) / 2, hy = (by1 - by0) / 2;
        const int centreColumn = (bx1 + bx0) / 2, centreRow = (by1 + by0) / 2;
        r();
        const int m = int(100.0 * r() + 200.0);
        scatter(m, float(hx), float(hy), centreColumn, centreRow, 0.75f, 0.05);
    }

    // 6. Reduce, smooth, 255 v rounded and saturated.
    cv::Mat small;
    cv::resize(work, small, cv::Size(cols / 15, rows / 15), 0, 0, cv::INTER_LINEAR);
    cv::GaussianBlur(small, small, cv::Size(9, 9), 0.0);
    cv::Mat gray;
    small.convertTo(gray, CV_8U, 255.0);
    return gray;
}

bool check_density_map_set(const DensityMapSet& set, std::string* firstBad)
{
    const int count = set.count > 0 ? set.count : DensityMapSet::standardCount;
    cv::Size size;
    for (int n = 1; n <= count; ++n) {
        const std::string path = set.path(n);
        // The header is enough: a map whose pixels cannot be read later leaves its
        // fingerprint unmade, and the job says so.
        const image_format::HeaderResult read = image_format::read_file_header(path);
        const cv::Size map = read.header ? cv::Size(int(read.header->width), int(read.header->height)) : cv::Size();
        std::string problem;
        if (!read.header)
            problem = path + ": missing or unreadable";
        else if (n == 1)
            size = map;
        else if (map != size)
            problem = path + ": " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                      " pixels, the first map has " + std::to_string(size.width) + " x " +
                      std::to_string(size.height);
        if (!problem.empty()) {
            if (firstBad)
                *firstBad = problem;
            return false;
        }
    }
    return true;
}

} // namespace velkor
