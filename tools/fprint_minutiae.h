#pragma once
// Minutiae of a gray image found by an independent extractor: the one built into
// the fingerprint reader library (its public image API). Used only to measure our
// ground truth against; the program does not depend on it.

#include <opencv2/core.hpp>
#include <vector>

// x, y: column and row of the minutia in the image (origin top left, rows down).
// direction: whole degrees 0..359, counter-clockwise from the image's +x axis as
// seen on screen, along the ridge leaving a ridge ending or into the valley between
// the branches of a bifurcation. type: 1 ridge ending, 2 bifurcation.
struct DetectedMinutia {
    int x;
    int y;
    int direction;
    int type;
};

// Minutiae of gray8 (8-bit, one channel, dark ridges on a light background) at
// pixelsPerMm (19.685 for 500 ppi). Empty if the extractor fails or finds none.
// With binarized, also the extractor's own binarisation of the image (8-bit, 0 on
// ridges, 255 elsewhere; empty if it failed).
std::vector<DetectedMinutia> detect_minutiae_mindtct(const cv::Mat& gray8, double pixelsPerMm,
                                                     cv::Mat* binarized = nullptr);
