#pragma once
// Ground-truth minutiae of a master fingerprint, found on its own ridge grid: the
// ridges thinned to a one-pixel skeleton, ridge endings and bifurcations by the
// crossing number, thinning artefacts removed, and the artificial ends where the
// ridges meet the border of the printed area left out.
//
// Positions and directions as minutia.h gives them, in the master image's pixels.

#include <opencv2/core.hpp>
#include <vector>

#include "grid.h"
#include "minutia.h"

namespace minutiae {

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
