#pragma once
// Ground-truth minutiae of a master fingerprint, found on its own ridge grid: the
// ridges thinned to a one-pixel skeleton, ridge endings and bifurcations by the
// crossing number, thinning artefacts removed, and the artificial ends where the
// ridges meet the border of the printed area left out.
//
// Positions are pixels of the master image (x column, y row, origin top left).
// Directions are radians in [0, 2 pi), counter-clockwise from the image's +x axis
// as seen on screen (rows grow downward, so "up" is pi / 2): along the ridge that
// leaves a ridge ending, and into the valley between the two branches of a
// bifurcation.

#include <opencv2/core.hpp>
#include <vector>

#include "grid.h"

namespace minutiae {

// Other: a minutia read from a file that does not give its type (.xyt).
enum class MinutiaType { Other = 0, RidgeEnding = 1, Bifurcation = 2 };

struct Minutia {
    int x = 0;
    int y = 0;
    double direction = 0;
    MinutiaType type = MinutiaType::RidgeEnding;
    int quality = 0; // 1..100
    // False for a minutia of an impression that the sensor does not show: outside
    // the region in contact with the plate or under a crease or scar.
    bool visible = true;
};

// How far inside the printed area's border a minutia must lie to be kept: ridges
// cut by the border end there, and their skeletons stop short of it by about half
// a ridge width.
constexpr int frameMargin = 8;

// One-pixel skeleton (values 0 and 1, 8-connected) of the nonzero pixels of an
// 8-bit one-channel ridge map. Pixels outside the image count as background, so a
// ridge touching the image's edge keeps its end there.
cv::Mat thin_ridges(const cv::Mat& ridges);
// The same by the plain reference loop (thin_ridges takes a fast form, or this one
// when the environment sets VELKOR_REFERENCE_MINUTIAE=1; both give the same
// skeleton).
cv::Mat thin_ridges_reference(const cv::Mat& ridges);

// The crossing number of skeleton pixel (row, col): half the number of changes
// between skeleton and background going once around its eight neighbours. 0 for an
// isolated pixel, 1 at an end, 2 along a line, 3 at a fork. Neighbours outside the
// image count as background.
int crossing_number(const cv::Mat& skeleton, int row, int col);

// The bounding box of the nonzero pixels (empty if there are none).
cv::Rect printed_area(const cv::Mat& ridges);

// Minutiae of a ridge map (8-bit, one channel, nonzero on ridges) whose ink covers
// printedArea; minutiae closer than frameMargin to its border are left out.
std::vector<Minutia> find_minutiae(const cv::Mat& ridges, const cv::Rect& printedArea);

// The ridge grid of a master (100 on ridges, 0 elsewhere) as an 8-bit ridge map.
cv::Mat ridge_map(const IntGrid& ridgeImage, int rows, int cols);

// Ground truth of a master: find_minutiae on its ridge grid with the printed area
// it covers.
std::vector<Minutia> master_minutiae(const IntGrid& ridgeImage, int rows, int cols);

} // namespace minutiae
