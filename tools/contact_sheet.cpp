// Contact sheet of master fingerprints: two masters of each class side by side,
// loops marked with red circles and deltas with green squares at the points the
// meta-info file names, and the ridge measurements of a larger sample.
//
//   contact_sheet [-out sheet.png] [-seed n] [-period count] [-ridges classic|natural]
//
// Beside the sheet (sheet.png) it writes sheet_3x.png: the middle 90 x 90 px of
// the first master of each class, three times enlarged. -ridges chooses the ridge
// synthesis of every master.
// Installed as velkor-sheet. It finds the data as the program does (VELKOR_DATA,
// the working directory such as the build directory, the installed data). -period makes that many masters of the natural class mix and
// prints the mean ridge period, its spread and the crossings along the ridges, and
// the period of the 32 x 32 windows inside the print measured by a zero-padded FFT.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "generator.h"
#include "print_measure.h"
#include "ridge_measure.h"
#include "tool_data.h"

int main(int argc, char** argv)
{
    if (argc > 1 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        std::printf("usage: velkor-sheet [-out sheet.png] [-seed n] [-period count]\n"
                    "Draws two masters of each class with their singular points marked into -out\n"
                    "(default contact_sheet.png); -period measures the ridge period of that many masters.\n");
        return 0;
    }
    std::string out = "contact_sheet.png";
    uint32_t seed = 1;
    int periodCount = 0;
    bool natural = false;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (!std::strcmp(argv[a], "-out"))
            out = argv[a + 1];
        else if (!std::strcmp(argv[a], "-seed"))
            seed = uint32_t(std::strtoul(argv[a + 1], nullptr, 10));
        else if (!std::strcmp(argv[a], "-period"))
            periodCount = std::atoi(argv[a + 1]);
        else if (!std::strcmp(argv[a], "-ridges"))
            natural = !std::strcmp(argv[a + 1], "natural");
    }
    const std::shared_ptr<const velkor::SynthesisResources> resources = load_build_directory_data();
    if (!resources)
        return 1;

    // One generator per class; the master and class streams run on from one to the
    // next.
    uint32_t masterState = seed, classState = seed * 7u + 3u;
    auto generator_of = [&](int fpClass) {
        velkor::GeneratorSettings settings;
        settings.classDistribution = fpClass;
        settings.ridges = natural ? velkor::RidgeSynthesis::Natural : velkor::RidgeSynthesis::Classic;
        auto g = std::make_unique<velkor::Generator>(settings, resources);
        g->randomState = masterState;
        g->classRandomState = classState;
        return g;
    };
    const velkor::MasterGeometry geometry;
    const int W = geometry.cols(), H = geometry.rows();
    const int pad = 6, label = 18;
    cv::Mat sheet(2 * (H + label + pad) + pad, 6 * (W + pad) + pad, CV_8UC3, cv::Scalar(90, 90, 90));
    constexpr int crop = 90, zoom = 3;
    cv::Mat enlarged(crop * zoom + 2 * pad, 6 * (crop * zoom + pad) + pad, CV_8UC1, cv::Scalar(90));
    static const char* const names[7] = {"", "Arch", "Tented Arch", "Right Loop", "Left Loop", "Double Loop", "Whorl"};
    for (int fpClass = 1; fpClass <= 6; ++fpClass)
        for (int k = 0; k < 2; ++k) {
            const std::unique_ptr<velkor::Generator> made = generator_of(fpClass);
            velkor::Generator& g = *made;
            if (!g.make_master()) {
                std::printf("a density map could not be read\n");
                return 1;
            }
            cv::Mat gray, colour;
            g.masterImage.convertTo(gray, CV_8U);
            if (k == 0) {
                cv::Mat part;
                cv::resize(gray(cv::Rect(W / 2 - crop / 2, H / 2 - crop / 2, crop, crop)), part, cv::Size(), zoom, zoom,
                           cv::INTER_NEAREST);
                part.copyTo(enlarged(cv::Rect(pad + (fpClass - 1) * (crop * zoom + pad), pad, crop * zoom, crop * zoom)));
            }
            cv::cvtColor(gray, colour, cv::COLOR_GRAY2BGR);
            masterState = g.randomState;
            classState = g.classRandomState;
            const int off = geometry.offset;
            cv::rectangle(colour, cv::Rect(off, off, geometry.width, geometry.height), cv::Scalar(200, 160, 0), 1);
            if (fpClass != 1) {
                const int pairs = fpClass >= 5 ? 2 : 1;
                for (int p = 0; p < pairs; ++p) {
                    cv::circle(colour, cv::Point(int(g.loops[p].x) + off, int(g.loops[p].y) + off), 7, cv::Scalar(0, 0, 255), 2);
                    const cv::Point d(int(g.deltas[p].x) + off, int(g.deltas[p].y) + off);
                    cv::rectangle(colour, cv::Rect(d.x - 6, d.y - 6, 13, 13), cv::Scalar(0, 200, 0), 2);
                }
            }
            const int x = pad + (fpClass - 1) * (W + pad), y = pad + k * (H + label + pad);
            colour.copyTo(sheet(cv::Rect(x, y + label, W, H)));
            cv::putText(sheet, names[fpClass], cv::Point(x + 2, y + 14), cv::FONT_HERSHEY_SIMPLEX, 0.5, cv::Scalar(255, 255, 255), 1);
        }
    cv::imwrite(out, sheet);
    const std::string stem = out.size() > 4 && out.substr(out.size() - 4) == ".png" ? out.substr(0, out.size() - 4) : out;
    cv::imwrite(stem + "_3x.png", enlarged);
    std::printf("wrote %s and %s_3x.png\n", out.c_str(), stem.c_str());

    if (periodCount > 0) {
        const std::unique_ptr<velkor::Generator> made = generator_of(0);
        velkor::Generator& g = *made;
        std::vector<double> means, caps;
        print_measure::PeriodSurvey windows32;
        double along = 0, across = 0, expected = 0;
        int cells = 0, blackFrames = 0, emptyWindows = 0, windows = 0;
        for (int n = 0; n < periodCount; ++n) {
            g.make_master();
            const RidgeMeasure m = measure_ridges(g);
            means.push_back(m.mean_period());
            cv::Mat gray;
            g.masterImage.convertTo(gray, CV_8U);
            windows32.add(print_measure::survey_periods(gray, print_measure::printed_area_mask(gray)));
            expected += m.mean_expected();
            if (m.capPeriods)
                caps.push_back(m.mean_cap_period());
            if (g.ridgeImage[0][0] == 100)
                ++blackFrames;
            // Coverage: 32 x 32 windows of the fingerprint area with under 10 % ridge.
            const int off = geometry.offset;
            for (int y = 0; y + 32 <= geometry.height; y += 32)
                for (int x = 0; x + 32 <= geometry.width; x += 32) {
                    int ridge = 0;
                    for (int i = 0; i < 32; ++i)
                        for (int j = 0; j < 32; ++j)
                            ridge += g.ridgeImage[y + off + i][x + off + j] == 100;
                    ++windows;
                    if (ridge < 102)
                        ++emptyWindows;
                }
            along += m.alongEdges;
            across += m.acrossEdges;
            cells += m.cells;
        }
        double mean = 0, spread = 0, lo = 1e9, hi = 0, capMean = 0;
        for (double v : means) {
            mean += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        mean /= means.size();
        for (double v : means)
            spread += (v - mean) * (v - mean);
        spread = std::sqrt(spread / means.size());
        for (double v : caps)
            capMean += v;
        if (!caps.empty())
            capMean /= caps.size();
        std::printf("masters %d: ridge period mean %.2f px, sd %.2f, min %.2f, max %.2f (bank period at the same cells %.2f)\n",
                    periodCount, mean, spread, lo, hi, expected / periodCount);
        std::printf("32 x 32 windows inside the print (zero-padded FFT): mean %.2f px, %.0f %% in %.1f..%.1f px, "
                    "top %.2f, middle %.2f, bottom %.2f\n",
                    windows32.mean(), 100.0 * windows32.band_share(), print_measure::kBandLow,
                    print_measure::kBandHigh, windows32.third_mean(0), windows32.third_mean(1), windows32.third_mean(2));
        std::printf("sparse-density cells (bank row < 50): mean period %.2f px over %zu masters\n", capMean, caps.size());
        std::printf("black frames: %d of %d masters; 32 x 32 windows under 10 %% ridge: %d of %d\n",
                    blackFrames, periodCount, emptyWindows, windows);
        std::printf("edges per 64 px: across the ridges %.2f, along the ridges %.2f\n", across / cells, along / cells);
    }
    return 0;
}
