#pragma once
// Agreement of our ground-truth minutiae with an independent extractor: on a
// master, and on its impressions with the carried minutiae. A minutia counts when
// it lies at least `inset` pixels inside the inked region (the printed area of a
// master, the fingertip region of an impression); it agrees when the other side has
// a minutia within `tolerance` pixels.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "fprint_minutiae.h"
#include "minutiae.h"

namespace velkor {
class Generator;
}

constexpr double agreementTolerance = 8;
constexpr int agreementInset = 10;
constexpr double pixelsPerMm500 = 500 / 25.4;

struct Agreement {
    int truthCounted = 0;    // ground-truth minutiae in the interior
    int truthMatched = 0;    // of those, with a detected minutia within the tolerance
    int detectedCounted = 0; // detected minutiae in the interior
    int detectedMatched = 0; // of those, with a ground-truth minutia within the tolerance
    // Direction difference of each counted ground-truth minutia to its nearest
    // matched detection, in degrees (0..180).
    std::vector<double> directionDifferences;
    // Matched ground-truth minutiae whose nearest detection reports a kind, and of
    // those the ones of the same kind (ending or bifurcation).
    int kindsCompared = 0;
    int kindsAgreed = 0;

    double truth_share() const { return truthCounted ? double(truthMatched) / truthCounted : 0; }
    double detected_share() const { return detectedCounted ? double(detectedMatched) / detectedCounted : 0; }
    double kind_share() const { return kindsCompared ? double(kindsAgreed) / kindsCompared : 0; }
    Agreement& operator+=(const Agreement& other);
};

// The inked region of an impression within its fingertip region (8-bit, nonzero
// inside): the pixels whose inkWindow x inkWindow neighbourhood holds at least
// minimumInkShare ink (pixels below inkLevel, anything not white), the largest such
// piece with its holes filled. It leaves out the fingertip's rim where the edge
// dirt has eaten the ridges; a ridge area holds about 0.4 ink.
constexpr int inkLevel = 250;
constexpr int inkWindow = 15;
constexpr double minimumInkShare = 0.2;
cv::Mat inked_region(const cv::Mat& gray8, const cv::Mat& region);

// The pixels at least inset pixels inside region (8-bit, nonzero inside).
cv::Mat interior_of(const cv::Mat& region, int inset = agreementInset);

Agreement measure_agreement(const std::vector<minutiae::Minutia>& truth, const std::vector<DetectedMinutia>& detected,
                            const cv::Mat& interior, double tolerance = agreementTolerance);

// One image measured: the image, the pixels where minutiae count, both sides'
// minutiae and their agreement.
struct MeasuredView {
    cv::Mat image;
    cv::Mat interior;
    std::vector<minutiae::Minutia> truth;
    std::vector<DetectedMinutia> detected;
    Agreement agreement;
};

struct FingerprintAgreement {
    MeasuredView master;
    std::vector<MeasuredView> impressions; // one per noise level asked for
};

// The image in colour with the interior's border in grey, ground-truth minutiae as
// green (ending) or blue (bifurcation) squares with a direction stroke (thick when
// no detected minutia lies within the tolerance), and detected ones as red crosses.
cv::Mat draw_view(const MeasuredView& view);

// Makes the master of `seed` on generator g (the filter bank, density maps and noise
// blobs loaded, the impression ranges set in the run settings), then one impression
// at each noise level, and measures each against the extractor.
FingerprintAgreement measure_fingerprint(velkor::Generator& g, uint32_t seed, const std::vector<int>& noiseLevels);
