#pragma once
// Minutiae of a fingerprint image found by the NIST minutiae detector (mindtct) that
// the Debian fingerprint library carries, through its public interface.

#include <opencv2/core.hpp>
#include <vector>

struct DetectedMinutia {
    int x;         // column, pixels from the left of the image given
    int y;         // row, pixels from the top
    int direction; // -1: the library's public interface does not give it
    int type;      // -1: the library's public interface does not give it
};

// gray8: an 8-bit single-channel image with dark ridges on a light background.
// pixelsPerMm: its resolution; the detector works at 500 pixels per inch (19.685
// per mm), so another resolution is resampled to that before detection and the
// positions are scaled back. An empty result means the detection failed (or found
// nothing); the caller says so.
std::vector<DetectedMinutia> detect_minutiae_mindtct(const cv::Mat& gray8, double pixelsPerMm);
