#pragma once
// Measures of how a print's ridges compare with real fingers, for any 8-bit print
// (dark ridges on light: a master or an impression), shared by the realism report,
// the master lab and the tests. Each measure is defined where it is computed:
//
// - Kinds ratio: mindtct's ridge endings per bifurcation, over all minutiae it
//   reports on the print (summed over a set of prints before dividing).
// - Minutiae density: mindtct's minutiae per mm2 of printed area
//   (print_measure::printed_area_mask), at 500 ppi.
// - Skeleton endings per cm of ridge: mindtct's own binarisation of the print (its
//   ridges, smoothed along the ridge flow, so that sensor noise does not make
//   spurs) thinned to a one-pixel skeleton (minutiae::thin_ridges); skeleton pixels
//   of crossing number 1 (ends) per cm of skeleton, both counted only at least
//   kSkeletonInset pixels inside the printed area (so the ends where ridges leave
//   the print do not count) and inside the binarisation's own region (mindtct
//   leaves blocks it cannot read white), one skeleton pixel counting as one pixel of
//   length (1/19.685 mm). A short piece counts twice and a spur once, so the
//   measure grows with broken ridges.
// - Period spread: the share of the 32 x 32 windows inside the print whose period
//   lies in 8.1..9.3 px (print_measure::survey_periods).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "fprint_minutiae.h"
#include "minutiae.h"
#include "print_measure.h"

namespace master_realism {

constexpr int kSkeletonInset = 10;

struct PrintRealism {
    int endings = 0;          // mindtct
    int bifurcations = 0;     // mindtct
    double areaMm2 = 0;
    int skeletonEnds = 0;
    int skeletonPixels = 0;
    int bandWindows = 0;      // 32 x 32 windows in 8.1..9.3 px
    int windows = 0;

    double kinds_ratio() const { return bifurcations ? double(endings) / bifurcations : 0.0; }
    double density() const { return areaMm2 > 0 ? (endings + bifurcations) / areaMm2 : 0.0; }
    double endings_per_cm() const
    {
        return skeletonPixels ? skeletonEnds / (skeletonPixels / (10.0 * print_measure::kPixelsPerMm)) : 0.0;
    }
    double band_share() const { return windows ? double(bandWindows) / windows : 0.0; }
    PrintRealism& operator+=(const PrintRealism& o)
    {
        endings += o.endings;
        bifurcations += o.bifurcations;
        areaMm2 += o.areaMm2;
        skeletonEnds += o.skeletonEnds;
        skeletonPixels += o.skeletonPixels;
        bandWindows += o.bandWindows;
        windows += o.windows;
        return *this;
    }
};

// The skeleton ends and pixels of a binarised print (0 on ridges) inside mask
// (8-bit, nonzero inside).
inline void count_skeleton(const cv::Mat& binarized, const cv::Mat& mask, PrintRealism& r)
{
    const cv::Mat& gray8 = binarized;
    const cv::Mat skeleton = minutiae::thin_ridges(binarized < 128);
    cv::Mat padded, distance;
    cv::copyMakeBorder(mask != 0, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::distanceTransform(padded, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    for (int y = 0; y < gray8.rows; ++y)
        for (int x = 0; x < gray8.cols; ++x) {
            if (!skeleton.at<uchar>(y, x) || distance.at<float>(y + 1, x + 1) <= kSkeletonInset)
                continue;
            ++r.skeletonPixels;
            r.skeletonEnds += minutiae::crossing_number(skeleton, y, x) == 1;
        }
}

// Every measure of one print.
inline PrintRealism measure_print(const cv::Mat& gray8)
{
    PrintRealism r;
    const cv::Mat mask = print_measure::printed_area_mask(gray8);
    r.areaMm2 = cv::countNonZero(mask) / (print_measure::kPixelsPerMm * print_measure::kPixelsPerMm);
    cv::Mat binarized;
    for (const DetectedMinutia& m : detect_minutiae_mindtct(gray8, print_measure::kPixelsPerMm, &binarized)) {
        r.endings += m.type == 1;
        r.bifurcations += m.type == 2;
    }
    if (!binarized.empty()) {
        // mindtct's region: its binarisation's ridges closed as the printed area is.
        cv::Mat region;
        cv::morphologyEx(binarized < 128, region, cv::MORPH_CLOSE,
                         cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(15, 15)));
        count_skeleton(binarized, mask & region, r);
    }
    const print_measure::PeriodSurvey periods = print_measure::survey_periods(gray8, mask);
    r.windows = int(periods.periods.size());
    for (double p : periods.periods)
        r.bandWindows += p >= print_measure::kBandLow && p <= print_measure::kBandHigh;
    return r;
}

// The real sets' ranges of the four measures (eight 500 ppi plain-impression
// sets, measured with the same tools).
constexpr double kRealRatio[2] = {0.97, 2.54};
constexpr double kRealDensity[2] = {0.215, 0.275};
constexpr double kRealEndingsPerCm[2] = {1.39, 2.73};
constexpr double kRealBandShare[2] = {0.08, 0.33};

inline void print_table_header()
{
    std::printf("%-22s %5s  %-22s  %-22s  %-22s  %-22s\n", "", "prints", "endings/bifurcation",
                "minutiae per mm2", "skeleton endings/cm", "windows in 8.1..9.3 px");
    std::printf("%-22s %5s  %-22s  %-22s  %-22s  %-22s\n", "real sets", "", "0.97 - 2.54", "0.215 - 0.275",
                "1.39 - 2.73", "8 - 33 %");
}

// One line of the table: each measure over all prints together, and in brackets
// the 10th and 90th percentile of the prints' own values.
inline void print_table_row(const std::string& name, const std::vector<PrintRealism>& prints)
{
    PrintRealism all;
    for (const PrintRealism& p : prints)
        all += p;
    auto spread = [&](double (PrintRealism::*measure)() const, double scale, const char* format) {
        std::vector<double> v;
        for (const PrintRealism& p : prints)
            v.push_back((p.*measure)() * scale);
        std::sort(v.begin(), v.end());
        char text[64];
        if (v.empty())
            return std::string("-");
        std::snprintf(text, sizeof text, format, (all.*measure)() * scale, v[size_t(0.1 * (v.size() - 1))],
                      v[size_t(0.9 * (v.size() - 1))]);
        return std::string(text);
    };
    std::printf("%-22s %5zu  %-22s  %-22s  %-22s  %-22s\n", name.c_str(), prints.size(),
                spread(&PrintRealism::kinds_ratio, 1, "%.2f (%.2f-%.2f)").c_str(),
                spread(&PrintRealism::density, 1, "%.3f (%.3f-%.3f)").c_str(),
                spread(&PrintRealism::endings_per_cm, 1, "%.2f (%.2f-%.2f)").c_str(),
                spread(&PrintRealism::band_share, 100, "%.0f %% (%.0f-%.0f)").c_str());
}

// The images below dir (any image the library reads), in name order.
inline std::vector<std::filesystem::path> images_below(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && cv::haveImageReader(it->path().string()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// The table for the masters (Fingerprints) and each impression directory
// (Impression_k) of a finished job; false if it holds neither.
inline bool print_job_table(const std::filesystem::path& job)
{
    std::vector<std::string> kinds = {"Fingerprints"};
    for (int k = 1; std::filesystem::is_directory(job / ("Impression_" + std::to_string(k))); ++k)
        kinds.push_back("Impression_" + std::to_string(k));
    bool any = false;
    print_table_header();
    for (const std::string& kind : kinds) {
        std::vector<PrintRealism> prints;
        for (const std::filesystem::path& file : images_below(job / kind)) {
            const cv::Mat gray = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
            if (!gray.empty())
                prints.push_back(measure_print(gray));
        }
        if (!prints.empty()) {
            print_table_row(kind, prints);
            any = true;
        }
    }
    return any;
}

} // namespace master_realism
