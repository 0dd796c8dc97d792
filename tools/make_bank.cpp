// Writes the installed filter bank and noise blobs into a run directory:
//   <dir>/Filterbank/<f+1>/<o+1>.bmp  for frequency rows f = 0..99, orientations o = 0..179
//   <dir>/noise_blob/<k>.png          for blobs k = 1..10
//
// Filter (f, o) is an even-symmetric Gabor kernel for ridges running at o degrees,
// counted counter-clockwise as the image is seen: the ridge direction is
// (cos o, -sin o) in (column, row) terms and the cosine runs along the normal
// (sin o, cos o). Row f sets the ridge period p(f) = 9.0 - 1.0 f / 99 pixels, so the
// high density values (low rows) give sparser ridges. The Gaussian envelope has
// sigma = 0.6 p across the ridges and 1.25 times that along them, sampled on a
// square of side 2 ceil(1.3 sigma_along) + 1 (17 to 19 pixels): a square of
// 2 ceil(1.5 sigma_along) + 1 left 10 windows of 32 x 32 under 10 % ridge in 1000
// masters, mostly at the left edge of the area, where the wider window border of
// larger filters is never filtered; 1.3 leaves none.
//
// Why these numbers: grown ridges come out a little wider apart than the filters
// ask (about 4 %), and windows of one print spread widely around their mean even
// where the bank asks for a single period. Adult fingers at 500 ppi measure about
// 8.1 to 9.3 px, so the bank spans only 9.0 to 8.0 px: masters then measure a mean
// of 8.6 px by 32 x 32 windows, half of the windows within 8.1..9.3 and no
// third of the print above 8.8. (A period range of 12.5 to 7.5 px gave 9.7 px and
// a third of the windows in that band; 11.25 to 6.75 px gave 8.6 px but only 36 %,
// with the middle of the print at 8.0 px.) The wider envelope across (0.6 p rather
// than 0.5 p) narrows the filters' frequency band and so the spread of the grown
// periods; the longer envelope along the ridges keeps them continuous.
//
// The loader maps the darkest pixel to weight -46 and the brightest to 54, so the
// flat tails land where the kernel's zero lands. The negative lobes are scaled so
// that the lowest value equals minus the highest: zero then maps to mid-gray and
// the tails to weight +4, which lets ridges cover the whole area and keeps the
// window border white. (The window border keeps 100 in the filter output; it turns
// black whenever the most negative sum of a pass outweighs the most positive one
// by about a fifth. With the lowest value at -0.95 of the highest the tails got
// weight +2 and 25 of 200 masters had a black frame; at -0.9, 196 of 200; at -1.0
// none of 1000.)
//
// Everything is deterministic: the blobs come from a fixed seed.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "file_output.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNegativeLobeRatio = 1.0;
constexpr double kSigmaPerPeriod = 0.6;  // envelope across the ridges
constexpr double kAlongPerAcross = 1.25; // envelope along the ridges, relative to across

double ridge_period(int f) { return 9.0 - 1.0 * f / 99.0; }

cv::Mat make_filter(int f, int o)
{
    const double period = ridge_period(f);
    const double sigma = kSigmaPerPeriod * period;      // across the ridges
    const double sigmaAlong = kAlongPerAcross * sigma; // along them
    const int half = int(std::ceil(1.3 * sigmaAlong));
    const int side = 2 * half + 1;
    const double angle = o * kPi / 180.0;
    const double nx = std::sin(angle), ny = std::cos(angle);  // normal in (column, row)
    const double dx = std::cos(angle), dy = -std::sin(angle); // ridge direction

    std::vector<double> values(size_t(side) * side);
    double highest = 0.0, lowest = 0.0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double x = c - half, y = r - half;
            const double across = x * nx + y * ny, along = x * dx + y * dy;
            const double envelope = std::exp(-across * across / (2.0 * sigma * sigma) -
                                             along * along / (2.0 * sigmaAlong * sigmaAlong));
            const double v = envelope * std::cos(2.0 * kPi * across / period);
            values[size_t(r) * side + c] = v;
            highest = std::max(highest, v);
            lowest = std::min(lowest, v);
        }
    // Scale the negative lobes so that the lowest value is -1.0 times the highest.
    const double negativeScale = lowest < 0.0 ? kNegativeLobeRatio * highest / -lowest : 1.0;
    const double low = -kNegativeLobeRatio * highest;
    cv::Mat image(side, side, CV_8UC1);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            double v = values[size_t(r) * side + c];
            if (v < 0.0)
                v *= negativeScale;
            image.at<uchar>(r, c) = cv::saturate_cast<uchar>(255.0 * (v - low) / (highest - low));
        }
    return image;
}

// An irregular black shape on white, about `size` pixels across.
cv::Mat make_blob(int size, std::mt19937& rng)
{
    cv::Mat image(size + 2, size + 2, CV_8UC1, cv::Scalar(255));
    const double centre = (size + 1) / 2.0;
    const double radius = size / 2.0;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double amplitude[3], phase[3];
    for (int k = 0; k < 3; ++k) {
        amplitude[k] = 0.08 + 0.12 * unit(rng);
        phase[k] = 2.0 * kPi * unit(rng);
    }
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            const double dx = c - centre, dy = r - centre;
            const double theta = std::atan2(dy, dx);
            double reach = radius;
            for (int k = 0; k < 3; ++k)
                reach *= 1.0 + amplitude[k] * std::sin((k + 2) * theta + phase[k]);
            if (std::sqrt(dx * dx + dy * dy) <= reach)
                image.at<uchar>(r, c) = 0;
        }
    return image;
}

// The bank's files carry no resolution field (they are not fingerprints).
bool write(const fs::path& path, const cv::Mat& image)
{
    std::string reason;
    if (write_image_file(path.string(), image, &reason, image_format::Resolution::None))
        return true;
    std::fprintf(stderr, "make_bank: cannot write %s: %s\n", path.string().c_str(), reason.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    std::error_code error;
    for (int f = 0; f < 100; ++f) {
        const fs::path dir = root / "Filterbank" / std::to_string(f + 1);
        fs::create_directories(dir, error);
        for (int o = 0; o < 180; ++o)
            if (!write(dir / (std::to_string(o + 1) + ".bmp"), make_filter(f, o)))
                return 1;
    }

    const fs::path blobDir = root / "noise_blob";
    fs::create_directories(blobDir, error);
    std::mt19937 rng(20261215u);
    // Blobs 1 and 2 are stamped many thousands of times on every impression (the
    // degraded master alone takes 5000): at about 2 px across (3 to 4 pixels) they
    // drop out ridge pixels the way a sensor does; 3 px blobs (8 pixels) erased so
    // much that impressions at noise level 0 broke up into specks.
    const int sizes[11] = {0, 2, 2, 4, 5, 7, 9, 10, 12, 13, 15};
    for (int k = 1; k <= 10; ++k)
        if (!write(blobDir / (std::to_string(k) + ".png"), make_blob(sizes[k], rng)))
            return 1;
    return 0;
}
