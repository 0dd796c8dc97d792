#pragma once
// Measurements of a fingerprint picture (8-bit, dark ridges on light), shared by
// the report and sheet tools and the tests: the printed area and the ridge period
// of 32 x 32 windows inside it.
//
// Printed area: the dark pixels (below 128), closed with a disc of 15 px so that
// ridges and the valleys between them join, holes filled, and the largest piece
// kept (dirt specks outside the fingertip drop out).
//
// Window period: the window's darkness minus its mean, under a two-dimensional
// Hann taper, zero-padded to 128 x 128 and transformed; the strongest frequency
// between 3 and 16 px per period, refined by a parabola through its neighbours
// along each axis, gives the period 128 / |(u, v)|. Zero-padding four times and the
// refinement resolve a tenth of a pixel: the 32 frequencies of an unpadded window
// lie 32/3 = 10.7, 32/4 = 8 px apart near these periods and cannot tell 8 px from
// 10 px.

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace print_measure {

constexpr int kWindow = 32;
constexpr int kPadded = 128;
constexpr double kPixelsPerMm = 500.0 / 25.4; // the pictures are 500 pixels per inch
constexpr double kBandLow = 8.1, kBandHigh = 9.3; // adult ridge periods at 500 ppi

inline cv::Mat printed_area_mask(const cv::Mat& gray8)
{
    cv::Mat dark = gray8 < 128;
    cv::Mat closed;
    cv::morphologyEx(dark, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(15, 15)));
    // Fill holes: whatever the background reached from the border does not touch is inside.
    cv::Mat padded;
    cv::copyMakeBorder(closed, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::floodFill(padded, cv::Point(0, 0), cv::Scalar(128));
    cv::Mat filled = padded(cv::Rect(1, 1, gray8.cols, gray8.rows)) != 128;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(filled, labels, stats, centroids, 4);
    int best = 0, bestArea = 0;
    for (int k = 1; k < n; ++k)
        if (stats.at<int>(k, cv::CC_STAT_AREA) > bestArea) {
            bestArea = stats.at<int>(k, cv::CC_STAT_AREA);
            best = k;
        }
    cv::Mat mask = cv::Mat::zeros(gray8.size(), CV_8UC1);
    if (best > 0)
        mask.setTo(255, labels == best);
    return mask;
}

// The period in pixels of one 32 x 32 window (8-bit), or 0 when it has no stripes.
inline double window_period(const cv::Mat& window8)
{
    static const cv::Mat taper = [] {
        cv::Mat t(kWindow, kWindow, CV_32F);
        for (int r = 0; r < kWindow; ++r)
            for (int c = 0; c < kWindow; ++c)
                t.at<float>(r, c) = float((0.5 - 0.5 * std::cos(2 * CV_PI * (r + 0.5) / kWindow)) *
                                          (0.5 - 0.5 * std::cos(2 * CV_PI * (c + 0.5) / kWindow)));
        return t;
    }();
    cv::Mat values;
    window8.convertTo(values, CV_32F, -1.0, 255.0); // darkness
    values -= cv::mean(values)[0];
    cv::Mat padded = cv::Mat::zeros(kPadded, kPadded, CV_32F);
    cv::Mat(values.mul(taper)).copyTo(padded(cv::Rect(0, 0, kWindow, kWindow)));
    cv::Mat spectrum;
    cv::dft(padded, spectrum, cv::DFT_COMPLEX_OUTPUT);
    auto power = [&](int u, int v) { // u: column frequency, v: row frequency, signed
        const cv::Vec2f z = spectrum.at<cv::Vec2f>((v + kPadded) % kPadded, (u + kPadded) % kPadded);
        return double(z[0]) * z[0] + double(z[1]) * z[1];
    };
    const double rMin = kPadded / 16.0, rMax = kPadded / 3.0;
    double best = 0.0;
    int bu = 0, bv = 0;
    // Half the plane is enough: the spectrum of a real window is symmetric.
    for (int v = 0; v <= int(rMax) + 1; ++v)
        for (int u = -int(rMax) - 1; u <= int(rMax) + 1; ++u) {
            const double r = std::hypot(u, v);
            if (r < rMin || r > rMax || (v == 0 && u < 0))
                continue;
            const double p = power(u, v);
            if (p > best) {
                best = p;
                bu = u;
                bv = v;
            }
        }
    if (best <= 0.0)
        return 0.0;
    auto refine = [](double left, double centre, double right) {
        const double d = left - 2 * centre + right;
        return d < 0 ? 0.5 * (left - right) / d : 0.0;
    };
    const double fu = bu + refine(power(bu - 1, bv), best, power(bu + 1, bv));
    const double fv = bv + refine(power(bu, bv - 1), best, power(bu, bv + 1));
    return kPadded / std::hypot(fu, fv);
}

struct PeriodSurvey {
    std::vector<double> periods; // one per window inside the print
    double thirdSum[3] = {0, 0, 0};
    int thirdCount[3] = {0, 0, 0};

    double mean() const
    {
        double s = 0;
        for (double p : periods)
            s += p;
        return periods.empty() ? 0.0 : s / periods.size();
    }
    double band_share() const
    {
        int n = 0;
        for (double p : periods)
            n += p >= kBandLow && p <= kBandHigh;
        return periods.empty() ? 0.0 : double(n) / periods.size();
    }
    double third_mean(int k) const { return thirdCount[k] ? thirdSum[k] / thirdCount[k] : 0.0; }
    void add(const PeriodSurvey& other)
    {
        periods.insert(periods.end(), other.periods.begin(), other.periods.end());
        for (int k = 0; k < 3; ++k) {
            thirdSum[k] += other.thirdSum[k];
            thirdCount[k] += other.thirdCount[k];
        }
    }
};

// Periods of the 32 x 32 windows, on a 16 px grid, that lie wholly inside the
// printed area; the thirds split the print's height (top, middle, bottom) by the
// window centre.
inline PeriodSurvey survey_periods(const cv::Mat& gray8, const cv::Mat& mask)
{
    PeriodSurvey survey;
    const cv::Rect box = cv::boundingRect(mask);
    if (box.height <= 0)
        return survey;
    cv::Mat inside;
    cv::integral(mask / 255, inside, CV_32S);
    for (int y = 0; y + kWindow <= gray8.rows; y += kWindow / 2)
        for (int x = 0; x + kWindow <= gray8.cols; x += kWindow / 2) {
            const int count = inside.at<int>(y + kWindow, x + kWindow) - inside.at<int>(y, x + kWindow) -
                              inside.at<int>(y + kWindow, x) + inside.at<int>(y, x);
            if (count < kWindow * kWindow)
                continue;
            const double p = window_period(gray8(cv::Rect(x, y, kWindow, kWindow)));
            if (p <= 0)
                continue;
            survey.periods.push_back(p);
            const int third = std::clamp(3 * (y + kWindow / 2 - box.y) / box.height, 0, 2);
            survey.thirdSum[third] += p;
            ++survey.thirdCount[third];
        }
    return survey;
}

} // namespace print_measure
