// Master lab: makes masters of either ridge synthesis and prints the realism
// measures of tools/master_realism.h for them, per class and over all, with their
// spread over the masters, and the ground truth's kinds.
//
//   master_lab [-ridges classic|natural] [-masters n] [-seed s] [-class 0..6] [-out dir]
//              [-sheet file.png] [-noise level] [-sensor none|optical|capacitive]
//
// -noise (or -sensor) measures, besides the masters, one impression of each at that
// noise level (rotation 10, translation 5) with the same measures. -sheet writes
// the first six masters side by side and a 3x crop of the middle of three.
// Masters are those of `velkor -seedmode index -seed s -start 1 -num n`. -out
// writes each master there as <n>.png. Run it in the build directory.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "generator.h"
#include "master_realism.h"
#include "random_source.h"
#include "tool_data.h"

namespace {

struct Spread {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double mean() const
    {
        double s = 0;
        for (double v : values)
            s += v;
        return values.empty() ? 0 : s / values.size();
    }
    double quantile(double q) const
    {
        if (values.empty())
            return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[size_t(std::lround(q * (v.size() - 1)))];
    }
};

} // namespace

int main(int argc, char** argv)
{
    int masters = 40, fpClass = 0, noise = -1;
    std::string sensor = "none";
    uint32_t seed = 1;
    std::string out, sheet, ridges = "natural";
    std::vector<cv::Mat> shown;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (!std::strcmp(argv[a], "-masters"))
            masters = std::atoi(argv[a + 1]);
        else if (!std::strcmp(argv[a], "-seed"))
            seed = uint32_t(std::strtoul(argv[a + 1], nullptr, 10));
        else if (!std::strcmp(argv[a], "-class"))
            fpClass = std::atoi(argv[a + 1]);
        else if (!std::strcmp(argv[a], "-out"))
            out = argv[a + 1];
        else if (!std::strcmp(argv[a], "-ridges"))
            ridges = argv[a + 1];
        else if (!std::strcmp(argv[a], "-noise"))
            noise = std::atoi(argv[a + 1]);
        else if (!std::strcmp(argv[a], "-sensor"))
            sensor = argv[a + 1];
        else if (!std::strcmp(argv[a], "-sheet"))
            sheet = argv[a + 1];
    }
    const auto resources = load_build_directory_data();
    if (!resources)
        return 1;
    velkor::GeneratorSettings settings;
    settings.classDistribution = fpClass;
    settings.seed = seed;
    settings.minutiae = true;
    settings.ridges = ridges == "classic" ? velkor::RidgeSynthesis::Classic : velkor::RidgeSynthesis::Natural;
    if (noise >= 0 || sensor != "none") {
        settings.impressionsPerFinger = 1;
        settings.impressions.noiseLevel = {std::max(0, noise), std::max(0, noise)};
        settings.impressions.rotation = 10;
        settings.impressions.translation = 5;
        noise::sensor_from_name(sensor, settings.impressions.sensor.kind);
    }
    velkor::Generator g(settings, resources);

    master_realism::PrintRealism total, impressions;
    Spread impressionRatio, impressionDensity, impressionPerCm, impressionBand;
    Spread ratio, density, perCm, band, truthRatio, made;
    int truthEndings = 0, truthForks = 0;
    double seconds = 0;
    // Ground-truth minutiae within 30 px of the area's border, of a core, and in
    // all, with the pixels of each region (the spread over the print).
    double nearBorder = 0, nearCore = 0, all = 0, borderPixels = 0, corePixels = 0, areaPixels = 0;
    for (int n = 1; n <= masters; ++n) {
        g.classRandomState = stream_seed(seed, n, 0);
        g.randomState = stream_seed(seed, n, 1);
        const auto start = std::chrono::steady_clock::now();
        velkor::FingerprintResult f = g.make_fingerprint(n);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!f.made)
            return 1;
        const master_realism::PrintRealism r = master_realism::measure_print(f.master);
        total += r;
        ratio.add(r.kinds_ratio());
        density.add(r.density());
        perCm.add(r.endings_per_cm());
        band.add(r.band_share());
        for (const velkor::ImpressionResult& impression : f.impressions) {
            const master_realism::PrintRealism i = master_realism::measure_print(impression.image);
            impressions += i;
            impressionRatio.add(i.kinds_ratio());
            impressionDensity.add(i.density());
            impressionPerCm.add(i.endings_per_cm());
            impressionBand.add(i.band_share());
        }
        const velkor::MasterGeometry& a = g.geometry();
        auto border_distance = [&](double x, double y) {
            return std::min({x - a.offset, a.offset + a.width - x, y - a.offset, a.offset + a.height - y});
        };
        auto core_distance = [&](double x, double y) {
            double d = 1e9;
            for (const cv::Point2d& core : f.loopPoints)
                d = std::min(d, std::hypot(x - core.x, y - core.y));
            return d;
        };
        for (int y = a.offset; y < a.offset + a.height; y += 2)
            for (int x = a.offset; x < a.offset + a.width; x += 2) {
                areaPixels += 4;
                borderPixels += 4 * (border_distance(x, y) < 30);
                corePixels += 4 * (core_distance(x, y) < 30);
            }
        for (const minutiae::Minutia& m : f.minutiae)
            if (border_distance(m.x, m.y) >= 0) {
                ++all;
                nearBorder += border_distance(m.x, m.y) < 30;
                nearCore += core_distance(m.x, m.y) < 30;
            }
        int e = 0, b = 0;
        for (const auto& m : f.minutiae)
            (m.type == minutiae::MinutiaType::RidgeEnding ? e : b)++;
        truthEndings += e;
        truthForks += b;
        made.add(e + b);
        if (shown.size() < 6)
            shown.push_back(f.master);
        if (!out.empty())
            cv::imwrite(out + "/" + std::to_string(n) + ".png", f.master);
    }
    if (!sheet.empty() && !shown.empty()) {
        // The masters side by side at 1:1, and below them the middle 90 x 60 px of
        // the first three, three times enlarged.
        cv::Mat top;
        cv::hconcat(shown, top);
        std::vector<cv::Mat> crops;
        for (size_t k = 0; k < std::min<size_t>(3, shown.size()); ++k) {
            cv::Mat crop;
            cv::resize(shown[k](cv::Rect(shown[k].cols / 2 - 45, shown[k].rows / 2 - 30, 90, 60)), crop, cv::Size(),
                       3, 3, cv::INTER_NEAREST);
            crops.push_back(crop);
        }
        cv::Mat bottom;
        cv::hconcat(crops, bottom);
        cv::Mat canvas(top.rows + bottom.rows + 4, std::max(top.cols, bottom.cols), CV_8U, cv::Scalar(128));
        top.copyTo(canvas(cv::Rect(0, 0, top.cols, top.rows)));
        bottom.copyTo(canvas(cv::Rect(0, top.rows + 4, bottom.cols, bottom.rows)));
        cv::imwrite(sheet, canvas);
    }
    auto line = [](const char* name, const Spread& s, double overall) {
        std::printf("%-34s %7.3f   (masters: 10 %% %6.3f, median %6.3f, 90 %% %6.3f)\n", name, overall, s.quantile(0.1),
                    s.quantile(0.5), s.quantile(0.9));
    };
    std::printf("%d %s masters, seed %u, class %d, %.1f ms each (with ground truth)\n", masters, ridges.c_str(), seed,
                fpClass, 1000 * seconds / masters);
    line("mindtct endings per bifurcation", ratio, total.kinds_ratio());
    line("mindtct minutiae per mm2", density, total.density());
    line("skeleton endings per cm", perCm, total.endings_per_cm());
    line("windows in 8.1..9.3 px", band, total.band_share());
    if (settings.impressionsPerFinger > 0) {
        std::printf("their impressions, noise %d, sensor %s:\n", std::max(0, noise), sensor.c_str());
        line("mindtct endings per bifurcation", impressionRatio, impressions.kinds_ratio());
        line("mindtct minutiae per mm2", impressionDensity, impressions.density());
        line("skeleton endings per cm", impressionPerCm, impressions.endings_per_cm());
        line("windows in 8.1..9.3 px", impressionBand, impressions.band_share());
    }
    std::printf("%-34s %7.3f   (%d endings, %d bifurcations, %.1f per master)\n", "ground truth endings per bifurcation",
                truthForks ? double(truthEndings) / truthForks : 0.0, truthEndings, truthForks, made.mean());
    std::printf("ground truth density near the area's border %.2f, near a core %.2f times the whole area's\n",
                (nearBorder / all) / (borderPixels / areaPixels), (nearCore / all) / (corePixels / areaPixels));
    return 0;
}
