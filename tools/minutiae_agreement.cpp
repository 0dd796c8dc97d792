// Agreement measures (see the header). The impressions are made the way a
// fingerprint job makes them: scratches with a count from the master stream, the
// binarised copy, noise blobs, then per impression the fingertip and the
// distortion; the impression is taken from the grid distort() leaves.
#include "minutiae_agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "generator.h"
#include "impression_minutiae.h"
#include "noise.h"
#include "point_mapping.h"
#include "random_source.h"

// Counts add up, and direction differences are appended one by one rather than averaged, so views
// can be pooled before any rate or median is formed.
Agreement& Agreement::operator+=(const Agreement& other)
{
    truthCounted += other.truthCounted;
    truthMatched += other.truthMatched;
    detectedCounted += other.detectedCounted;
    detectedMatched += other.detectedMatched;
    directionDifferences.insert(directionDifferences.end(), other.directionDifferences.begin(),
                                other.directionDifferences.end());
    kindsCompared += other.kindsCompared;
    kindsAgreed += other.kindsAgreed;
    return *this;
}

// The one-pixel zero border makes the image edge count as region edge. The distance transform
// gives each region pixel its distance to the nearest outside pixel, and only pixels farther than
// inset are kept. With inset 10, a pixel 10 px from the edge is dropped and one 11 px in is kept.
cv::Mat interior_of(const cv::Mat& region, int inset)
{
    // Outside the image counts as outside the region.
    cv::Mat padded;
    cv::copyMakeBorder(region != 0, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat distance;
    cv::distanceTransform(padded, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    // This crop undoes the padding's offset of 1, so the mask lines up with region again.
    const cv::Mat inside = distance(cv::Rect(1, 1, region.cols, region.rows)) > inset;
    return inside;
}

// A pixel darker than inkLevel counts as ink. The normalised box filter gives the share of ink in
// an inkWindow square around each pixel. Its constant border adds zeros, so windows reaching past
// the image edge count the outside as blank.
cv::Mat inked_region(const cv::Mat& gray8, const cv::Mat& region)
{
    cv::Mat dark = gray8 < inkLevel;
    dark.convertTo(dark, CV_32F, 1.0 / 255);
    cv::Mat share;
    cv::boxFilter(dark, share, CV_32F, cv::Size(inkWindow, inkWindow), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
    cv::Mat inked = (share >= minimumInkShare) & (region != 0);
    // The largest piece, its holes filled.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(inked, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    // The strict comparison keeps the first of equally large pieces. With no piece at all, largest
    // stays 0, which is the background label, so the AND with inked leaves an empty mask.
    for (int k = 1; k < n; ++k)
        if (largest == 0 || stats.at<int>(k, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
            largest = k;
    cv::Mat piece = (labels == largest) & inked;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(piece, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    cv::Mat filled = cv::Mat::zeros(gray8.size(), CV_8U);
    // Filling the outer contours closes holes inside the piece. The mask holds 0 and 1, not 255,
    // which is enough because interior_of tests region != 0.
    cv::drawContours(filled, contours, -1, cv::Scalar(1), cv::FILLED);
    return filled;
}

// The first pass measures recall and the second precision. Only positions inside interior are
// counted. A detection may serve as the match of several truths, because nothing marks it as used.
Agreement measure_agreement(const std::vector<minutiae::Minutia>& truth, const std::vector<DetectedMinutia>& detected,
                            const cv::Mat& interior, double tolerance)
{
    auto counted = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < interior.cols && y < interior.rows && interior.at<uchar>(y, x);
    };
    Agreement a;
    for (const minutiae::Minutia& t : truth) {
        if (!counted(t.x, t.y))
            continue;
        ++a.truthCounted;
        double nearest = tolerance;
        const DetectedMinutia* match = nullptr;
        for (const DetectedMinutia& d : detected) {
            const double distance = std::hypot(d.x - t.x, d.y - t.y);
            // With <=, a later detection at the same distance replaces an earlier one.
            if (distance <= nearest) {
                nearest = distance;
                match = &d;
            }
        }
        if (match) {
            ++a.truthMatched;
            if (match->direction >= 0) {
                // Truth directions are in radians and detected ones in degrees. A negative
                // detected direction means there is none, and it is skipped. Adding 720 keeps
                // fmod's argument positive. For ours 350 and theirs 10, fmod(1060, 360) is 340,
                // and the folded difference is min(340, 20) = 20.
                const double ours = t.direction * 57.29577951308232;
                double diff = std::fabs(std::fmod(ours - match->direction + 720.0, 360.0));
                a.directionDifferences.push_back(std::min(diff, 360 - diff));
            }
            // Kinds are compared only when the detector reports type 1 or 2. They agree when that
            // type equals the truth type's integer value.
            if (match->type == 1 || match->type == 2) {
                ++a.kindsCompared;
                a.kindsAgreed += match->type == int(t.type);
            }
        }
    }
    for (const DetectedMinutia& d : detected) {
        if (!counted(d.x, d.y))
            continue;
        ++a.detectedCounted;
        // Any truth within tolerance counts here, even one outside interior.
        for (const minutiae::Minutia& t : truth)
            if (std::hypot(d.x - t.x, d.y - t.y) <= tolerance) {
                ++a.detectedMatched;
                break;
            }
    }
    return a;
}

namespace {

// inked: the region where the image holds ink (the printed area of a master);
// otherwise the inked part of the region is found from the image.
MeasuredView measure_view(const cv::Mat& image, const cv::Mat& region, const std::vector<minutiae::Minutia>& truth,
                          bool inked)
{
    MeasuredView v;
    // The agreement and drawing code reads the image as 8-bit.
    image.convertTo(v.image, CV_8U);
    // A master's printed region is used as it is. For an impression, only the inked part of the
    // distorted fingertip counts before the inset is taken.
    v.interior = interior_of(inked ? region : inked_region(v.image, region));
    v.truth = truth;
    v.detected = detect_minutiae_mindtct(v.image, pixelsPerMm500);
    v.agreement = measure_agreement(v.truth, v.detected, v.interior);
    return v;
}

} // namespace

// The picture is drawn at twice the size, with the interior's outline in grey. Truth endings are
// green squares and other truths blue ones. A square is thin when a detection lies within
// agreementTolerance and thick when it is missed.
cv::Mat draw_view(const MeasuredView& view)
{
    cv::Mat colour;
    cv::cvtColor(view.image, colour, cv::COLOR_GRAY2BGR);
    cv::resize(colour, colour, cv::Size(), 2, 2, cv::INTER_NEAREST);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(view.interior.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    for (auto& contour : contours)
        for (cv::Point& p : contour)
            p *= 2;
    cv::drawContours(colour, contours, -1, cv::Scalar(160, 160, 160), 1);
    for (const minutiae::Minutia& m : view.truth) {
        const cv::Scalar c = m.type == minutiae::MinutiaType::RidgeEnding ? cv::Scalar(0, 170, 0) : cv::Scalar(255, 80, 0);
        const cv::Point p(2 * m.x, 2 * m.y);
        const bool matched = std::any_of(view.detected.begin(), view.detected.end(), [&](const DetectedMinutia& d) {
            return std::hypot(d.x - m.x, d.y - m.y) <= agreementTolerance;
        });
        cv::rectangle(colour, p - cv::Point(4, 4), p + cv::Point(4, 4), c, matched ? 1 : 3);
        // The 16 px tick shows the truth direction. Its y is negated because image rows grow
        // downward.
        cv::line(colour, p, p + cv::Point(int(16 * std::cos(m.direction)), int(-16 * std::sin(m.direction))), c, 1);
    }
    // Each detection is drawn as a red cross.
    for (const DetectedMinutia& d : view.detected) {
        const cv::Point p(2 * d.x, 2 * d.y);
        cv::line(colour, p - cv::Point(4, 4), p + cv::Point(4, 4), cv::Scalar(0, 0, 255), 1);
        cv::line(colour, p - cv::Point(4, -4), p + cv::Point(4, -4), cv::Scalar(0, 0, 255), 1);
    }
    return colour;
}

FingerprintAgreement measure_fingerprint(velkor::Generator& g, uint32_t seed, const std::vector<int>& noiseLevels)
{
    FingerprintAgreement result;
    // Both random streams are set from seed, so the same seed gives the same master. If
    // make_master fails, the result stays empty.
    g.randomState = seed;
    g.classRandomState = seed * 7u + 3u;
    if (!g.make_master())
        return result;
    const int rows = g.geometry().rows(), cols = g.geometry().cols();

    // Truth minutiae come from the ridge image. The master's region is the printed-area rectangle
    // of the ridge map.
    const std::vector<minutiae::Minutia> truth = minutiae::master_minutiae(g.ridgeImage, rows, cols);
    const cv::Mat ink = minutiae::ridge_map(g.ridgeImage, rows, cols);
    cv::Mat printed = cv::Mat::zeros(ink.size(), CV_8U);
    printed(minutiae::printed_area(ink)).setTo(1);
    result.master = measure_view(g.masterImage, printed, truth, true);

    // The degraded master, as the master pipeline makes it.
    std::srand(seed);
    noise::Noise& n = *g.impressionNoise;
    n.set_ranges_from_settings();
    n.add_scratches(g.masterImage, random_unit(g.randomState));
    g.masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);
    n.make_degraded_master();

    // Each level starts again from the degraded master, so the levels do not build on one another.
    // Setting low and high equal fixes the level.
    for (int level : noiseLevels) {
        n.noiseLevelLow = n.noiseLevelHigh = level;
        n.degradedMaster.copyTo(n.workImage);
        noise::Noise::image_to_grid(n.workImage, n.imageGrid);
        noise::Noise::binarize_grid(n.imageGrid);
        n.shape_fingertip(n.workImage);
        n.distort();
        cv::Mat impression(noise::impressionRows, noise::impressionCols, CV_8UC1);
        noise::Noise::grid_to_image(n.imageGrid, impression);

        // The truth is carried through the same distortion and the same fingertip mask as the
        // impression.
        const cv::Mat region = noise::distorted_fingertip_mask(n.fingerMask, n.distortion);
        result.impressions.push_back(
            measure_view(impression, region, minutiae::carry_minutiae(truth, n.distortion, region), false));
    }
    return result;
}
