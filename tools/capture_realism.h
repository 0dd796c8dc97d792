#pragma once
// Measures of captured impressions that tell them from real ones, and the contact
// sheets to look at them, for the realism report. Every measure works on the grey
// image alone (and, where it says so, on detected minutiae), the same for our
// impressions and for a real set's.
//
//   - print_mask: the print's region. The image is smoothed (box 5 x 5), then the
//     local standard deviation over 15 x 15 px is taken; a pixel belongs to the
//     print where it exceeds 9 grey levels (ridges against valleys), the mask closed
//     and opened with a 9 x 9 ellipse and its largest connected part kept.
//   - printed share: the print mask's pixels over the frame's.
//   - cut by frame: the print mask touches the frame's edge (a pixel within 2 px of
//     it) along at least 5 % of that edge's length, on any of the four edges.
//   - pore spots per mm2: inside the ridges of the print (pixels darker than the
//     local mean, a box of 9 x 9 px, by more than 3 levels, in the print mask eroded
//     by 5 px), the bright spots: connected parts (8-neighbours) of at most 12 px of
//     the pixels brighter than the median of their 5 x 5 neighbourhood by more than
//     6 levels, which are enclosed by ridge (at least 6 of the 8 pixels two away
//     from the spot's centre, in the eight directions, are ridge pixels); per mm2 of
//     the eroded print area (500 ppi: 19.685 px per mm).
//   - edge roughness: the ridges binarised by the local mean (box 9 x 9) inside the
//     print mask eroded by 5 px; for every ridge part of at least 60 px, its contour
//     length (OpenCV's contour, 8-connected, summed steps 1 and sqrt 2) over the
//     contour length of the same part after smoothing its mask with a Gaussian of
//     sigma 1.5 px and thresholding at half; the ratio of the sums over all parts.
//   - non-rigid residual of a genuine pair: the minutiae of both impressions
//     (mindtct), the rigid transform with the most support found by trying every
//     pair of minutiae (a, b) as the anchor (rotation from their directions,
//     translation from their positions), support = minutiae of the first landing
//     within 12 px and 30 degrees of one of the second (mutual nearest); the
//     supporting pairs then refit by least squares (rotation and translation, two
//     rounds, pairs again within 12 px); the residual is the median distance of the
//     final pairs. Pairs with fewer than 6 final pairs are not counted.
// The thresholds were set so that the impressions of the former sensor rendering
// give the figures published with the real sets' ranges for it: pore spots 0.24
// (0.23), edge roughness 1.08 (1.08), cut 12.5 % (12 %), printed share 0.59 (0.62),
// and residuals 1.69, 3.58 and 4.45 px with no rotation and translation, -rot 15 and
// -trans 20 (1.7, 3.5 and 4.4).

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace capture_realism {

constexpr double pixelsPerMm = 500.0 / 25.4;

inline cv::Mat print_mask(const cv::Mat& image)
{
    cv::Mat f, mean, meanSq, sd;
    image.convertTo(f, CV_32F);
    cv::blur(f, f, cv::Size(5, 5));
    cv::blur(f, mean, cv::Size(15, 15));
    cv::blur(f.mul(f), meanSq, cv::Size(15, 15));
    cv::sqrt(cv::max(meanSq - mean.mul(mean), 0), sd);
    cv::Mat mask = sd > 9.0;
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(9, 9));
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, element);
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, element);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    int best = 0, bestArea = 0;
    for (int k = 1; k < n; ++k)
        if (stats.at<int>(k, cv::CC_STAT_AREA) > bestArea) {
            bestArea = stats.at<int>(k, cv::CC_STAT_AREA);
            best = k;
        }
    cv::Mat kept = cv::Mat::zeros(image.size(), CV_8U);
    if (best > 0)
        kept.setTo(255, labels == best);
    return kept;
}

inline double printed_share(const cv::Mat& mask) { return double(cv::countNonZero(mask)) / double(mask.total()); }

inline bool cut_by_frame(const cv::Mat& mask)
{
    const int band = 2;
    auto edge = [&](cv::Rect r, int length) {
        cv::Mat part;
        cv::reduce(mask(r), part, r.width > r.height ? 0 : 1, cv::REDUCE_MAX);
        return cv::countNonZero(part) >= 0.05 * length;
    };
    const int w = mask.cols, h = mask.rows;
    return edge({0, 0, w, band}, w) || edge({0, h - band, w, band}, w) || edge({0, 0, band, h}, h) ||
           edge({w - band, 0, band, h}, h);
}

// Ridge pixels (255) inside the eroded print.
inline cv::Mat ridge_pixels(const cv::Mat& image, const cv::Mat& mask, cv::Mat& inner, double by = 6.0)
{
    cv::Mat f, mean;
    image.convertTo(f, CV_32F);
    cv::blur(f, mean, cv::Size(9, 9));
    cv::Mat ridges = f < mean - by;
    cv::erode(mask, inner, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(11, 11)));
    ridges &= inner;
    return ridges;
}

inline double pore_spots_per_mm2(const cv::Mat& image, const cv::Mat& mask, int brighter = 6, int enclosure = 6,
                                 int ridgeBy = 3)
{
    cv::Mat inner;
    const cv::Mat ridges = ridge_pixels(image, mask, inner, ridgeBy);
    const double area = double(cv::countNonZero(inner)) / (pixelsPerMm * pixelsPerMm);
    if (area <= 0)
        return 0;
    cv::Mat median;
    cv::medianBlur(image, median, 5);
    cv::Mat bright;
    cv::Mat diff;
    cv::subtract(image, median, diff, cv::noArray(), CV_16S);
    bright = diff > brighter;
    bright &= inner;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(bright, labels, stats, centroids, 8);
    int spots = 0;
    for (int k = 1; k < n; ++k) {
        if (stats.at<int>(k, cv::CC_STAT_AREA) > 12)
            continue;
        const int cx = int(std::lround(centroids.at<double>(k, 0))), cy = int(std::lround(centroids.at<double>(k, 1)));
        int enclosed = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dy)
                    continue;
                const int x = cx + 2 * dx, y = cy + 2 * dy;
                enclosed += x >= 0 && y >= 0 && x < image.cols && y < image.rows && ridges.at<uchar>(y, x);
            }
        spots += enclosed >= enclosure;
    }
    return spots / area;
}

inline double contour_length(const std::vector<cv::Point>& c)
{
    double length = 0;
    for (size_t k = 0; k < c.size(); ++k) {
        const cv::Point d = c[(k + 1) % c.size()] - c[k];
        length += std::hypot(double(d.x), double(d.y));
    }
    return length;
}

inline double edge_roughness(const cv::Mat& image, const cv::Mat& mask)
{
    cv::Mat inner;
    const cv::Mat ridges = ridge_pixels(image, mask, inner, 0.0);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ridges, labels, stats, centroids, 8);
    double raw = 0, smooth = 0;
    for (int k = 1; k < n; ++k) {
        if (stats.at<int>(k, cv::CC_STAT_AREA) < 60)
            continue;
        const cv::Rect box = cv::Rect(stats.at<int>(k, 0), stats.at<int>(k, 1), stats.at<int>(k, 2), stats.at<int>(k, 3)) +
                             cv::Size(8, 8) - cv::Point(4, 4);
        const cv::Rect inside = box & cv::Rect(0, 0, image.cols, image.rows);
        cv::Mat part = labels(inside) == k;
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(part.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        cv::Mat soft;
        part.convertTo(soft, CV_32F, 1.0 / 255.0);
        cv::GaussianBlur(soft, soft, cv::Size(0, 0), 1.5);
        cv::Mat smoothPart = soft > 0.5;
        std::vector<std::vector<cv::Point>> smoothContours;
        cv::findContours(smoothPart, smoothContours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        double a = 0, b = 0;
        for (const auto& c : contours)
            a += contour_length(c);
        for (const auto& c : smoothContours)
            b += contour_length(c);
        if (b > 0) {
            raw += a;
            smooth += b;
        }
    }
    return smooth > 0 ? raw / smooth : 0;
}

struct Minutia {
    double x, y, direction; // direction radians
};

// The non-rigid residual of a genuine pair (see above); negative when the pair has
// too few pairs.
inline double nonrigid_residual(const std::vector<Minutia>& a, const std::vector<Minutia>& b, double finalReach = 12.0,
                                int statistic = 1)
{
    constexpr double reach = 12.0, angle = 30.0 * CV_PI / 180.0;
    auto angle_gap = [](double x, double y) {
        double d = std::fmod(std::fabs(x - y), 2 * CV_PI);
        return std::min(d, 2 * CV_PI - d);
    };
    struct Rigid {
        double c, s, tx, ty;
        cv::Point2d apply(const Minutia& m) const { return {c * m.x - s * m.y + tx, s * m.x + c * m.y + ty}; }
        double turn() const { return std::atan2(s, c); }
    };
    auto pairs_of = [&](const Rigid& t, double within) {
        std::vector<std::pair<int, int>> pairs;
        std::vector<int> best(b.size(), -1);
        std::vector<double> bestDistance(b.size(), 1e9);
        std::vector<int> forward(a.size(), -1);
        for (size_t i = 0; i < a.size(); ++i) {
            const cv::Point2d p = t.apply(a[i]);
            double nearest = within;
            for (size_t j = 0; j < b.size(); ++j) {
                const double d = std::hypot(p.x - b[j].x, p.y - b[j].y);
                if (d < nearest && angle_gap(a[i].direction + t.turn(), b[j].direction) < angle) {
                    nearest = d;
                    forward[i] = int(j);
                }
            }
            if (forward[i] >= 0 && nearest < bestDistance[size_t(forward[i])]) {
                bestDistance[size_t(forward[i])] = nearest;
                best[size_t(forward[i])] = int(i);
            }
        }
        for (size_t i = 0; i < a.size(); ++i)
            if (forward[i] >= 0 && best[size_t(forward[i])] == int(i))
                pairs.emplace_back(int(i), forward[i]);
        return pairs;
    };
    Rigid bestRigid{1, 0, 0, 0};
    size_t bestSupport = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) {
            const double turn = b[j].direction - a[i].direction;
            Rigid t{std::cos(turn), std::sin(turn), 0, 0};
            const cv::Point2d p = t.apply(a[i]);
            t.tx = b[j].x - p.x;
            t.ty = b[j].y - p.y;
            const size_t support = pairs_of(t, reach).size();
            if (support > bestSupport) {
                bestSupport = support;
                bestRigid = t;
            }
        }
    std::vector<std::pair<int, int>> pairs = pairs_of(bestRigid, reach);
    for (int round = 0; round < 2 && pairs.size() >= 3; ++round) {
        // Least squares rotation and translation of the pairs.
        double ax = 0, ay = 0, bx = 0, by = 0;
        for (auto [i, j] : pairs) {
            ax += a[size_t(i)].x;
            ay += a[size_t(i)].y;
            bx += b[size_t(j)].x;
            by += b[size_t(j)].y;
        }
        const double n = double(pairs.size());
        ax /= n, ay /= n, bx /= n, by /= n;
        double sxx = 0, sxy = 0;
        for (auto [i, j] : pairs) {
            const double px = a[size_t(i)].x - ax, py = a[size_t(i)].y - ay;
            const double qx = b[size_t(j)].x - bx, qy = b[size_t(j)].y - by;
            sxx += px * qx + py * qy;
            sxy += px * qy - py * qx;
        }
        const double turn = std::atan2(sxy, sxx);
        Rigid t{std::cos(turn), std::sin(turn), 0, 0};
        t.tx = bx - (t.c * ax - t.s * ay);
        t.ty = by - (t.s * ax + t.c * ay);
        bestRigid = t;
        pairs = pairs_of(t, finalReach);
    }
    if (pairs.size() < 6)
        return -1;
    std::vector<double> d;
    for (auto [i, j] : pairs) {
        const cv::Point2d p = bestRigid.apply(a[size_t(i)]);
        d.push_back(std::hypot(p.x - b[size_t(j)].x, p.y - b[size_t(j)].y));
    }
    if (statistic == 1) {
        std::sort(d.begin(), d.end());
        return d[d.size() / 2];
    }
    double sum = 0;
    for (double v : d)
        sum += v * v;
    return std::sqrt(sum / double(d.size()));
}

// The contact sheets of a list of impressions: at 1:1, `columns` to a row with a
// grey gap of 6 px; at 3x, a crop of 96 x 96 px around the centre of each print
// mask (nearest-neighbour, so every pixel shows as a 3 x 3 block), `columns` to a
// row. Both 8-bit grey.
inline void contact_sheets(const std::vector<cv::Mat>& images, int columns, cv::Mat& sheet, cv::Mat& crops)
{
    const int gap = 6;
    int cellW = 0, cellH = 0;
    for (const cv::Mat& m : images) {
        cellW = std::max(cellW, m.cols);
        cellH = std::max(cellH, m.rows);
    }
    const int n = int(images.size());
    const int rows = (n + columns - 1) / columns;
    sheet.create(rows * (cellH + gap) + gap, columns * (cellW + gap) + gap, CV_8U);
    sheet.setTo(128);
    const int crop = 96, zoom = 3;
    crops.create(rows * (crop * zoom + gap) + gap, columns * (crop * zoom + gap) + gap, CV_8U);
    crops.setTo(128);
    for (int k = 0; k < n; ++k) {
        const cv::Mat& m = images[size_t(k)];
        const int r = k / columns, c = k % columns;
        m.copyTo(sheet(cv::Rect(gap + c * (cellW + gap), gap + r * (cellH + gap), m.cols, m.rows)));
        const cv::Moments mo = cv::moments(print_mask(m), true);
        cv::Point centre(m.cols / 2, m.rows / 2);
        if (mo.m00 > 0)
            centre = {int(mo.m10 / mo.m00), int(mo.m01 / mo.m00)};
        const cv::Rect box = cv::Rect(centre.x - crop / 2, centre.y - crop / 2, crop, crop) & cv::Rect(0, 0, m.cols, m.rows);
        cv::Mat zoomed;
        cv::resize(m(box), zoomed, cv::Size(), zoom, zoom, cv::INTER_NEAREST);
        zoomed.copyTo(crops(cv::Rect(gap + c * (crop * zoom + gap), gap + r * (crop * zoom + gap), zoomed.cols, zoomed.rows)));
    }
}

} // namespace capture_realism
