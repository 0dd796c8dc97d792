// Realism report: makes fingerprint jobs with the program beside it and measures
// what they hold against figures of real fingers.
//
//   realism_report [-fingers n] [-seed n] [-program path] [-keep dir]
//                  [-sensors none,optical,capacitive] [-pressure 'lo hi'] [-moisture 'lo hi']
//                  [-frame WxH] [-impostors n] [-sensors-only 1] [-ridges classic|natural]
//   realism_report -job dir
//   realism_report -captures optical,capacitive [-presets easy,typical,hard]
//                  [-fingers n] [-impressions k] [-extra 'option;value;...'] [-match 0] [-keep dir]
//   realism_report -sheet job prefix [fingers]
//
// -captures measures captures like real sensors' (capture_realism.h defines each
// measure): per preset of -presets (none: the sensor's defaults) and per sensor,
// one job of n fingers (default 50) with k impressions each (default 8), index
// seeds, `-preset P -sensor S` and the -extra options (split at ';'), and prints
// one row beside the real sets' ranges: pore spots per mm2, edge roughness, the
// share of impressions cut by the frame, the printed share, the non-rigid residual
// of the pairs (1, 2), (3, 4), ... of every finger (mindtct minutiae), and bozorth3
// with the FVC protocol (every pair of impressions of a finger genuine, the first
// impressions of every pair of fingers impostor): the genuine scores' median and
// quartiles and the EER; medians with their quartiles throughout. -match 0 leaves
// the comparisons out.
// -sheet writes the contact sheets of a finished job's first fingers (default 4):
// prefix_1x.png, every impression at 1:1, and prefix_3x.png, a 96 x 96 crop of each
// at three times (capture_realism::contact_sheets).
//
// -job measures a finished job instead: the realism table of master_realism.h
// (mindtct's endings per bifurcation and minutiae per mm2, skeleton endings per cm
// of ridge, the share of 32 x 32 windows in 8.1..9.3 px, each with its spread over
// the prints, beside the real sets' ranges) for its masters and each impression
// directory. -ridges makes the report's own jobs with that ridge synthesis; they
// print the same table for their masters and impressions.
//
// Run it in the build directory, or installed as velkor-realism: the program is
// ./velkor when there is one, else the velkor beside this tool. For each
// noise level 0, 2 and 4 it runs one job of n fingers (default 50) with three
// impressions each, the same seed every time (so the masters are the same), rotation
// 10 and translation 5, written as png. It prints, for the masters and for the
// impressions of each level:
//   - the ridge period of the 32 x 32 windows inside the print (mean, share in
//     8.1..9.3 px, mean of the top, middle and bottom third of the print);
//   - the printed area in mm2 and, for impressions, its share of the master's and
//     the distance of its centre from the master's;
//   - mindtct minutiae per print and per mm2 of printed area;
// and for the impressions of each level the bozorth3 genuine and impostor rates at
// threshold 40: impression 1 of every finger is enrolled, impressions 2 and 3 of the
// same finger are genuine probes, impression 2 of every other finger an impostor.
// -keep names a directory to keep the jobs in (otherwise a temporary one is removed).
//
// Then, per sensor of -sensors (each at its own frame unless -frame is given, with
// -pressure and -moisture when given, otherwise their defaults), one job of n
// fingers with three impressions each, rotation 15 and translation 20, index seeds,
// and for its impressions:
//   - the distinct grey levels per impression: median, share with at least 150;
//   - the grey-level histogram's two modes inside the mask (ridge and valley,
//     medians over the impressions);
//   - bozorth3 impression against impression: every pair of impressions of a
//     finger is genuine (the first enrolled), impression 1 of finger f against
//     impression 2 of finger g != f impostor (for up to -impostors fingers g after
//     f, default all); the EER, the genuine and impostor scores' quartiles, the
//     lowest genuine and highest impostor score, and the genuine share at
//     threshold 40.
// The comparisons are shared among four processes, each with its own device.
// -sensors-only 1 leaves out the noise-level part.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "capture_realism.h"
#include "data_location.h"
#include "fprint_match.h"
#include "fprint_minutiae.h"
#include "master_realism.h"
#include "print_measure.h"
#include "sensor_measure.h"

namespace fs = std::filesystem;
using print_measure::kPixelsPerMm;

namespace {

constexpr int kImpressions = 3;
constexpr int kThreshold = 40;
const int kLevels[3] = {0, 2, 4};

// Runs the program with these arguments, its output thrown away; true when it
// succeeded.
bool run_quietly(const std::string& program, const std::vector<std::string>& words)
{
    std::vector<const char*> args = {program.c_str()};
    for (const std::string& word : words)
        args.push_back(word.c_str());
    args.push_back(nullptr);
    std::fflush(stdout); // the child must not write this process's pending lines again
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        execv(program.c_str(), const_cast<char* const*>(args.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The ridge synthesis of the report's jobs (-ridges; empty: the program's default).
std::string ridgeSynthesis;

std::vector<std::string> with_ridges(std::vector<std::string> words)
{
    if (!ridgeSynthesis.empty())
        words.insert(words.end(), {"-ridges", ridgeSynthesis});
    return words;
}

bool run_job(const std::string& program, const fs::path& outDir, int fingers, int level, unsigned seed)
{
    const std::string noise = std::to_string(level) + " " + std::to_string(level);
    return run_quietly(program, with_ridges({"-num", std::to_string(fingers), "-ni", std::to_string(kImpressions),
                                             "-noise", noise, "-seed", std::to_string(seed), "-rot", "10", "-trans",
                                             "5", "-itype", "png", "-numT", "2", "-outdir", outDir.string()}));
}

// ---- Sensors ----

std::vector<fs::path> images_of(const fs::path& job, const std::string& kind, int fingers);

struct SensorOptions {
    std::vector<std::string> sensors = {"none", "optical", "capacitive"};
    std::string pressure, moisture, frame; // empty: the defaults
    int impostors = 0;                     // 0: every other finger
};

constexpr int kMatchProcesses = 4;

// The comparisons of the fingers f with f mod parts == part: "g score" and "i score"
// lines into `out`, on a device of this process's own.
bool match_part(const std::vector<std::vector<cv::Mat>>& prints, int impostors, int part, int parts, FILE* out)
{
    FprintMatcher matcher;
    std::string failure;
    if (!matcher.open(failure)) {
        std::printf("%s\n", failure.c_str());
        return false;
    }
    const int fingers = int(prints.size());
    auto score = [&](int handle, const cv::Mat& probe) {
        const MatchResult r = matcher.verify(handle, probe);
        return r.completed ? std::max(0, r.score) : 0;
    };
    const int others = impostors > 0 ? std::min(impostors, fingers - 1) : fingers - 1;
    for (int f = part; f < fingers; f += parts) {
        const std::vector<cv::Mat>& finger = prints[size_t(f)];
        std::vector<int> enrolled;
        for (size_t k = 0; k + 1 < finger.size(); ++k)
            enrolled.push_back(matcher.enrol(finger[k]));
        for (size_t i = 0; i + 1 < finger.size(); ++i)
            for (size_t j = i + 1; j < finger.size(); ++j)
                std::fprintf(out, "g %d\n", score(enrolled[i], finger[j]));
        for (int g = 1; g <= others; ++g)
            std::fprintf(out, "i %d\n", score(enrolled[0], prints[size_t((f + g) % fingers)][1]));
    }
    return true;
}

// Every comparison, shared among kMatchProcesses children (the device mostly waits,
// so they overlap well). The library is used in the children only.
bool match_in_parts(const std::vector<std::vector<cv::Mat>>& prints, int impostors, std::vector<int>& genuine,
                    std::vector<int>& impostor)
{
    return sensor_measure::run_in_processes(
        kMatchProcesses,
        [&](int part, FILE* out) { return match_part(prints, impostors, part, kMatchProcesses, out); },
        [&](std::istream& in) {
            char kind = 0;
            int value = 0;
            while (in >> kind >> value)
                (kind == 'g' ? genuine : impostor).push_back(value);
        });
}

// One sensor's job and its figures, printed on two lines.
bool report_sensor(const std::string& program, const fs::path& root, int fingers, unsigned seed,
                   const std::string& sensor, const SensorOptions& o)
{
    const fs::path job = root / ("sensor_" + sensor);
    std::error_code error;
    fs::remove_all(job, error);
    std::vector<std::string> args = {"-num", std::to_string(fingers), "-ni", std::to_string(kImpressions), "-sensor",
                                     sensor, "-rot", "15", "-trans", "20", "-itype", "png", "-masks", "-seedmode",
                                     "index", "-seed", std::to_string(seed), "-numT", "2", "-outdir", job.string()};
    for (const auto& [option, value] : {std::pair<const char*, std::string>{"-pressure", o.pressure},
                                        {"-moisture", o.moisture}, {"-frame", o.frame}})
        if (!value.empty())
            args.insert(args.end(), {option, value});
    if (!run_quietly(program, with_ridges(args))) {
        std::printf("the job of sensor %s failed (program %s)\n", sensor.c_str(), program.c_str());
        return false;
    }
    std::vector<std::vector<cv::Mat>> prints(static_cast<size_t>(fingers));
    std::vector<double> levels, ridges, valleys;
    int rich = 0;
    cv::Size frame;
    for (int k = 1; k <= kImpressions; ++k) {
        const std::string impressions = "Impression_" + std::to_string(k), masks = "Masks_" + std::to_string(k);
        const std::vector<fs::path> files = images_of(job, impressions, fingers);
        const std::vector<fs::path> maskFiles = images_of(job, masks, fingers);
        for (int f = 0; f < fingers; ++f) {
            const cv::Mat image = cv::imread(files[size_t(f)].string(), cv::IMREAD_GRAYSCALE);
            const cv::Mat mask = cv::imread(maskFiles[size_t(f)].string(), cv::IMREAD_GRAYSCALE);
            if (image.empty() || mask.empty()) {
                std::printf("impression %d of finger %d of sensor %s cannot be read\n", k, f + 1, sensor.c_str());
                return false;
            }
            frame = image.size();
            const int count = sensor_measure::grey_levels(image);
            levels.push_back(count);
            rich += count >= 150;
            const cv::Point modes = sensor_measure::histogram_modes(image, mask);
            ridges.push_back(modes.x);
            valleys.push_back(modes.y);
            prints[size_t(f)].push_back(image);
        }
    }
    std::vector<int> genuine, impostor;
    if (!match_in_parts(prints, o.impostors, genuine, impostor)) {
        std::printf("the comparisons of sensor %s failed\n", sensor.c_str());
        return false;
    }
    const double n = double(levels.size());
    const int matched = int(std::count_if(genuine.begin(), genuine.end(), [](int s) { return s >= kThreshold; }));
    const int falseMatches = int(std::count_if(impostor.begin(), impostor.end(), [](int s) { return s >= kThreshold; }));
    using sensor_measure::quantile;
    std::printf("%-11s %3dx%-3d  grey levels median %.0f, %.0f %% with >= 150;  modes ridge %.0f, valley %.0f\n",
                sensor.c_str(), frame.width, frame.height, sensor_measure::median(levels), 100.0 * rich / n,
                sensor_measure::median(ridges), sensor_measure::median(valleys));
    std::printf("%-20s EER %.2f %%  genuine %zu: quartiles %.0f/%.0f/%.0f, lowest %d, %.1f %% >= %d;"
                "  impostor %zu: quartiles %.0f/%.0f/%.0f, highest %d, %d >= %d\n",
                "", 100.0 * sensor_measure::equal_error_rate(genuine, impostor), genuine.size(),
                quantile(genuine, 0.25), quantile(genuine, 0.5), quantile(genuine, 0.75),
                genuine.empty() ? 0 : *std::min_element(genuine.begin(), genuine.end()),
                100.0 * matched / std::max<size_t>(1, genuine.size()), kThreshold, impostor.size(),
                quantile(impostor, 0.25), quantile(impostor, 0.5), quantile(impostor, 0.75),
                impostor.empty() ? 0 : *std::max_element(impostor.begin(), impostor.end()), falseMatches, kThreshold);
    return true;
}

// The files of one kind ("Fingerprints" or "Impression_k"), finger by finger.
std::vector<fs::path> images_of(const fs::path& job, const std::string& kind, int fingers)
{
    std::vector<fs::path> files;
    for (int f = 1; f <= fingers; ++f) {
        fs::path found;
        for (const auto& dir : fs::directory_iterator(job / kind)) {
            const fs::path candidate = dir.path() / (std::to_string(f) + ".png");
            if (fs::exists(candidate))
                found = candidate;
        }
        files.push_back(found);
    }
    return files;
}

struct PrintFigures {
    double areaMm2 = 0;
    cv::Point2d centre;
    int minutiae = 0;
    bool minutiaeFailed = false;
};

struct SetFigures {
    print_measure::PeriodSurvey periods;
    std::vector<PrintFigures> prints;
};

PrintFigures measure_print(const cv::Mat& gray, SetFigures& set)
{
    PrintFigures p;
    const cv::Mat mask = print_measure::printed_area_mask(gray);
    p.areaMm2 = cv::countNonZero(mask) / (kPixelsPerMm * kPixelsPerMm);
    const cv::Moments m = cv::moments(mask, true);
    if (m.m00 > 0)
        p.centre = {m.m10 / m.m00, m.m01 / m.m00};
    set.periods.add(print_measure::survey_periods(gray, mask));
    const std::vector<DetectedMinutia> minutiae = detect_minutiae_mindtct(gray, kPixelsPerMm);
    p.minutiae = int(minutiae.size());
    p.minutiaeFailed = minutiae.empty();
    set.prints.push_back(p);
    return p;
}

void print_set(const char* name, const SetFigures& s)
{
    double area = 0, minutiae = 0, density = 0;
    int failed = 0;
    for (const PrintFigures& p : s.prints) {
        area += p.areaMm2;
        minutiae += p.minutiae;
        density += p.areaMm2 > 0 ? p.minutiae / p.areaMm2 : 0;
        failed += p.minutiaeFailed;
    }
    const double n = std::max<size_t>(1, s.prints.size());
    std::printf("%-18s %5.2f px  %4.0f %%  %5.2f %5.2f %5.2f  %6.1f mm2  %5.1f  %5.3f /mm2", name, s.periods.mean(),
                100.0 * s.periods.band_share(), s.periods.third_mean(0), s.periods.third_mean(1),
                s.periods.third_mean(2), area / n, minutiae / n, density / n);
    if (failed)
        std::printf("  (no minutiae found in %d prints)", failed);
    std::printf("\n");
}

} // namespace

// ---- Captures like real sensors ----

struct CaptureOptions {
    std::vector<std::string> presets;              // "" for none
    std::vector<std::string> sensors = {"optical", "capacitive"};
    int impressions = 8;
    std::vector<std::string> extra;                // further options for every job
    bool match = true;                             // false: no comparisons (-match 0)
};

double iqr_low(std::vector<double> v) { return v.empty() ? 0 : (std::sort(v.begin(), v.end()), v[size_t(0.25 * (v.size() - 1))]); }
double iqr_high(std::vector<double> v) { return v.empty() ? 0 : (std::sort(v.begin(), v.end()), v[size_t(0.75 * (v.size() - 1))]); }

// FVC protocol: every pair of impressions of a finger genuine, the first
// impression of every pair of fingers impostor (each pair once).
bool fvc_part(const std::vector<std::vector<cv::Mat>>& prints, int part, int parts, FILE* out)
{
    FprintMatcher matcher;
    std::string failure;
    if (!matcher.open(failure)) {
        std::printf("%s\n", failure.c_str());
        return false;
    }
    auto score = [&](int handle, const cv::Mat& probe) {
        const MatchResult r = matcher.verify(handle, probe);
        return r.completed ? std::max(0, r.score) : 0;
    };
    const int fingers = int(prints.size());
    for (int f = part; f < fingers; f += parts) {
        const std::vector<cv::Mat>& finger = prints[size_t(f)];
        std::vector<int> enrolled;
        for (size_t k = 0; k < finger.size(); ++k)
            enrolled.push_back(matcher.enrol(finger[k]));
        for (size_t i = 0; i + 1 < finger.size(); ++i)
            for (size_t j = i + 1; j < finger.size(); ++j)
                std::fprintf(out, "g %d\n", score(enrolled[i], finger[j]));
        for (int g = f + 1; g < fingers; ++g)
            std::fprintf(out, "i %d\n", score(enrolled[0], prints[size_t(g)][0]));
    }
    return true;
}

// One job's captures measured, printed as one row (median [quartiles]).
bool report_capture(const std::string& program, const fs::path& root, int fingers, unsigned seed,
                    const std::string& preset, const std::string& sensor, const CaptureOptions& o)
{
    const std::string name = (preset.empty() ? std::string("-") : preset) + "/" + sensor;
    const fs::path job = root / ("capture_" + (preset.empty() ? std::string("none") : preset) + "_" + sensor);
    std::error_code error;
    fs::remove_all(job, error);
    std::vector<std::string> args = {"-num", std::to_string(fingers), "-ni", std::to_string(o.impressions), "-itype",
                                     "png", "-seedmode", "index", "-seed", std::to_string(seed), "-numT", "4",
                                     "-outdir", job.string()};
    if (!preset.empty())
        args.insert(args.end(), {"-preset", preset});
    args.insert(args.end(), {"-sensor", sensor});
    args.insert(args.end(), o.extra.begin(), o.extra.end());
    if (!run_quietly(program, args)) {
        std::printf("the job %s failed (program %s)\n", name.c_str(), program.c_str());
        return false;
    }
    std::vector<std::vector<cv::Mat>> prints(static_cast<size_t>(fingers));
    std::vector<double> pores, roughness, shares;
    int cut = 0, count = 0;
    cv::Size frame;
    for (int k = 1; k <= o.impressions; ++k) {
        const std::vector<fs::path> files = images_of(job, "Impression_" + std::to_string(k), fingers);
        for (int f = 0; f < fingers; ++f) {
            const cv::Mat image = cv::imread(files[size_t(f)].string(), cv::IMREAD_GRAYSCALE);
            if (image.empty()) {
                std::printf("impression %d of finger %d of %s cannot be read\n", k, f + 1, name.c_str());
                return false;
            }
            frame = image.size();
            const cv::Mat mask = capture_realism::print_mask(image);
            pores.push_back(capture_realism::pore_spots_per_mm2(image, mask));
            roughness.push_back(capture_realism::edge_roughness(image, mask));
            shares.push_back(capture_realism::printed_share(mask));
            cut += capture_realism::cut_by_frame(mask);
            ++count;
            prints[size_t(f)].push_back(image);
        }
    }
    // Minutiae of every impression, in child processes; then the residuals of the
    // pairs (1, 2), (3, 4), ... of every finger.
    std::vector<std::vector<std::vector<capture_realism::Minutia>>> found(
        size_t(fingers), std::vector<std::vector<capture_realism::Minutia>>(size_t(o.impressions)));
    const bool detected = sensor_measure::run_in_processes(
        kMatchProcesses,
        [&](int part, FILE* out) {
            for (int f = part; f < fingers; f += kMatchProcesses)
                for (int k = 0; k < o.impressions; ++k)
                    for (const DetectedMinutia& m : detect_minutiae_mindtct(prints[size_t(f)][size_t(k)], kPixelsPerMm))
                        std::fprintf(out, "%d %d %d %d %d\n", f, k, m.x, m.y, m.direction);
            return true;
        },
        [&](std::istream& in) {
            int f, k, x, y, d;
            while (in >> f >> k >> x >> y >> d)
                found[size_t(f)][size_t(k)].push_back({double(x), double(y), d * CV_PI / 180.0});
        });
    std::vector<double> residuals;
    for (int f = 0; detected && f < fingers; ++f)
        for (int k = 0; k + 1 < o.impressions; k += 2) {
            const double r = capture_realism::nonrigid_residual(found[size_t(f)][size_t(k)], found[size_t(f)][size_t(k + 1)]);
            if (r >= 0)
                residuals.push_back(r);
        }
    std::vector<int> genuine, impostor;
    if (o.match && !sensor_measure::run_in_processes(
            kMatchProcesses, [&](int part, FILE* out) { return fvc_part(prints, part, kMatchProcesses, out); },
            [&](std::istream& in) {
                char kind = 0;
                int value = 0;
                while (in >> kind >> value)
                    (kind == 'g' ? genuine : impostor).push_back(value);
            })) {
        std::printf("the comparisons of %s failed\n", name.c_str());
        return false;
    }
    using sensor_measure::median;
    std::printf("%-22s %3dx%-3d %5.2f [%4.2f-%4.2f]  %4.2f [%4.2f-%4.2f]  %5.1f %%  %4.2f [%4.2f-%4.2f]  %4.1f [%4.1f-%4.1f] "
                "(%zu)  %5.0f [%3.0f-%3.0f]  %5.2f %%\n",
                name.c_str(), frame.width, frame.height, median(pores), iqr_low(pores), iqr_high(pores), median(roughness),
                iqr_low(roughness), iqr_high(roughness), 100.0 * cut / std::max(1, count), median(shares), iqr_low(shares),
                iqr_high(shares), median(residuals), iqr_low(residuals), iqr_high(residuals), residuals.size(),
                sensor_measure::quantile(genuine, 0.5), sensor_measure::quantile(genuine, 0.25),
                sensor_measure::quantile(genuine, 0.75), 100.0 * sensor_measure::equal_error_rate(genuine, impostor));
    std::fflush(stdout);
    return true;
}

int report_captures(const std::string& program, const fs::path& root, int fingers, unsigned seed, const CaptureOptions& o)
{
    std::printf("captures: %d fingers x %d impressions, seed %u; median [quartiles]; bozorth3, FVC protocol\n", fingers,
                o.impressions, seed);
    std::printf("%-22s %-7s %-18s  %-17s  %-7s  %-17s  %-20s  %-15s  %s\n", "preset/sensor", "frame", "pores/mm2",
                "edge roughness", "cut", "printed share", "residual px (pairs)", "genuine median", "EER");
    std::printf("%-22s %-7s %-18s  %-17s  %-7s  %-17s  %-20s  %-15s  %s\n", "real sets (8)", "", "0.37-1.14",
                "1.10-1.19", "25-100 %", "0.27-0.86", "3.2-6.3", "29-136", "0.67-10.7 %");
    const std::vector<std::string> presets = o.presets.empty() ? std::vector<std::string>{""} : o.presets;
    for (const std::string& preset : presets)
        for (const std::string& sensor : o.sensors)
            if (!report_capture(program, root, fingers, seed, preset == "none" ? "" : preset, sensor, o))
                return 1;
    return 0;
}

// The contact-sheet mode: the impressions of the first `fingers` fingers of a job
// (every Impression_k of finger 1, then of finger 2, ...) at 1:1 and as 3x crops.
int write_sheets(const fs::path& job, int fingers, const std::string& prefix)
{
    std::vector<cv::Mat> images;
    for (int f = 1; f <= fingers; ++f)
        for (int k = 1; fs::exists(job / ("Impression_" + std::to_string(k))); ++k) {
            const std::vector<fs::path> files = images_of(job, "Impression_" + std::to_string(k), f);
            const cv::Mat image = cv::imread(files.back().string(), cv::IMREAD_GRAYSCALE);
            if (!image.empty())
                images.push_back(image);
        }
    if (images.empty()) {
        std::printf("no impressions in %s\n", job.string().c_str());
        return 1;
    }
    int perFinger = 0;
    while (fs::exists(job / ("Impression_" + std::to_string(perFinger + 1))))
        ++perFinger;
    cv::Mat sheet, crops;
    capture_realism::contact_sheets(images, std::max(1, std::min(8, perFinger)), sheet, crops);
    const std::string one = prefix + "_1x.png", three = prefix + "_3x.png";
    if (!cv::imwrite(one, sheet) || !cv::imwrite(three, crops)) {
        std::printf("cannot write %s or %s\n", one.c_str(), three.c_str());
        return 1;
    }
    std::printf("%zu impressions: %s, %s\n", images.size(), one.c_str(), three.c_str());
    return 0;
}

int main(int argc, char** argv)
{
    for (int a = 1; a + 2 < argc; ++a)
        if (!std::strcmp(argv[a], "-sheet")) {
            const int fingers = a + 3 < argc ? std::max(1, std::atoi(argv[a + 3])) : 4;
            return write_sheets(argv[a + 1], fingers, argv[a + 2]);
        }
    int fingers = 50;
    unsigned seed = 1;
    if (argc > 1 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        std::printf("usage: velkor-realism [-fingers n] [-seed n] [-program path] [-keep dir]\n"
                    "                      [-sensors none,optical,capacitive] [-pressure 'lo hi'] [-moisture 'lo hi']\n"
                    "                      [-frame WxH] [-impostors n] [-sensors-only 1]\n"
                    "Makes jobs with the velkor program and measures ridge periods, printed areas, minutiae,\n"
                    "grey levels and bozorth3 error rates against figures of real fingers.\n");
        return 0;
    }
    std::string program = fs::exists("./velkor") ? "./velkor" : (fs::path(executable_directory()) / "velkor").string();
    std::string keep;
    SensorOptions sensorOptions;
    bool sensorsOnly = false;
    CaptureOptions captureOptions;
    bool captureMode = false;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (!std::strcmp(argv[a], "-sensors")) {
            sensorOptions.sensors.clear();
            std::stringstream list(argv[a + 1]);
            for (std::string name; std::getline(list, name, ',');)
                if (!name.empty())
                    sensorOptions.sensors.push_back(name);
        } else if (!std::strcmp(argv[a], "-pressure"))
            sensorOptions.pressure = argv[a + 1];
        else if (!std::strcmp(argv[a], "-moisture"))
            sensorOptions.moisture = argv[a + 1];
        else if (!std::strcmp(argv[a], "-frame"))
            sensorOptions.frame = argv[a + 1];
        else if (!std::strcmp(argv[a], "-impostors"))
            sensorOptions.impostors = std::max(0, std::atoi(argv[a + 1]));
        else if (!std::strcmp(argv[a], "-sensors-only"))
            sensorsOnly = std::atoi(argv[a + 1]) != 0;
        else if (!std::strcmp(argv[a], "-fingers"))
            fingers = std::max(2, std::atoi(argv[a + 1]));
        else if (!std::strcmp(argv[a], "-seed"))
            seed = unsigned(std::strtoul(argv[a + 1], nullptr, 10));
        else if (!std::strcmp(argv[a], "-program"))
            program = argv[a + 1];
        else if (!std::strcmp(argv[a], "-keep"))
            keep = argv[a + 1];
        else if (!std::strcmp(argv[a], "-ridges"))
            ridgeSynthesis = argv[a + 1];
        else if (!std::strcmp(argv[a], "-job")) {
            if (!master_realism::print_job_table(argv[a + 1])) {
                std::printf("%s holds no masters or impressions\n", argv[a + 1]);
                return 1;
            }
            return 0;
        } else if (!std::strcmp(argv[a], "-captures")) {
            captureMode = true;
            captureOptions.sensors.clear();
            std::stringstream list(argv[a + 1]);
            for (std::string name; std::getline(list, name, ',');)
                if (!name.empty())
                    captureOptions.sensors.push_back(name);
        } else if (!std::strcmp(argv[a], "-presets")) {
            std::stringstream list(argv[a + 1]);
            for (std::string name; std::getline(list, name, ',');)
                if (!name.empty())
                    captureOptions.presets.push_back(name);
        } else if (!std::strcmp(argv[a], "-match"))
            captureOptions.match = std::atoi(argv[a + 1]) != 0;
        else if (!std::strcmp(argv[a], "-impressions"))
            captureOptions.impressions = std::max(2, std::atoi(argv[a + 1]));
        else if (!std::strcmp(argv[a], "-extra")) {
            std::stringstream words(argv[a + 1]);
            for (std::string word; std::getline(words, word, ';');)
                if (!word.empty())
                    captureOptions.extra.push_back(word);
        }
    }
    fs::path root;
    if (!captureOptions.presets.empty() || captureMode) {
        if (!keep.empty()) {
            root = keep;
            std::error_code error;
            fs::create_directories(root, error);
        } else {
            char pattern[] = "/tmp/velkor-realism-XXXXXX";
            if (!mkdtemp(pattern)) {
                std::printf("cannot make a temporary directory\n");
                return 1;
            }
            root = pattern;
        }
        const int status = report_captures(program, root, fingers, seed, captureOptions);
        if (keep.empty()) {
            std::error_code error;
            fs::remove_all(root, error);
        }
        return status;
    }
    if (!keep.empty()) {
        root = keep;
        std::error_code error;
        fs::create_directories(root, error);
    } else {
        char pattern[] = "/tmp/velkor-realism-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::printf("cannot make a temporary directory\n");
            return 1;
        }
        root = pattern;
    }

    // The sensors first: their comparisons run in child processes, which must not
    // inherit a device this process has opened.
    std::printf("sensors: %d fingers x %d impressions, seed %u, rotation 15, translation 20", fingers, kImpressions,
                seed);
    std::printf("%s%s%s%s%s%s\n", sensorOptions.pressure.empty() ? "" : ", pressure ", sensorOptions.pressure.c_str(),
                sensorOptions.moisture.empty() ? "" : ", moisture ", sensorOptions.moisture.c_str(),
                sensorOptions.frame.empty() ? "" : ", frame ", sensorOptions.frame.c_str());
    for (const std::string& sensor : sensorOptions.sensors)
        if (!report_sensor(program, root, fingers, seed, sensor, sensorOptions))
            return 1;
    if (sensorsOnly) {
        if (keep.empty()) {
            std::error_code error;
            fs::remove_all(root, error);
        }
        return 0;
    }
    std::printf("\n");

    FprintMatcher matcher;
    std::string problem;
    if (!matcher.open(problem)) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }

    std::printf("%d fingers x %d impressions, seed %u, rotation 10, translation 5\n", fingers, kImpressions, seed);
    std::printf("%-18s %-8s  %-6s %-17s  %-10s  %-5s  %s\n", "", "period", "in band", "top/middle/bottom", "area",
                "minut.", "minutiae per area");

    SetFigures masters;
    std::vector<PrintFigures> masterPrints;
    struct LevelMatch {
        int genuine = 0, genuineMatched = 0, impostor = 0, impostorMatched = 0, refused = 0;
        int lowestGenuine = 1 << 30, highestImpostor = -1;
    } matches[3];
    for (int li = 0; li < 3; ++li) {
        const int level = kLevels[li];
        const fs::path job = root / ("noise_" + std::to_string(level));
        std::error_code error;
        fs::remove_all(job, error);
        if (!run_job(program, job, fingers, level, seed)) {
            std::printf("the job at noise level %d failed (program %s)\n", level, program.c_str());
            return 1;
        }
        if (li == 0) {
            for (const fs::path& file : images_of(job, "Fingerprints", fingers))
                masterPrints.push_back(measure_print(cv::imread(file.string(), cv::IMREAD_GRAYSCALE), masters));
            print_set("masters", masters);
        }

        SetFigures impressions;
        std::vector<std::vector<cv::Mat>> images(static_cast<size_t>(fingers), std::vector<cv::Mat>());
        double ratio = 0, offset = 0;
        for (int k = 1; k <= kImpressions; ++k) {
            const std::vector<fs::path> files = images_of(job, "Impression_" + std::to_string(k), fingers);
            for (int f = 0; f < fingers; ++f) {
                const cv::Mat gray = cv::imread(files[size_t(f)].string(), cv::IMREAD_GRAYSCALE);
                images[size_t(f)].push_back(gray);
                const PrintFigures p = measure_print(gray, impressions);
                ratio += p.areaMm2 / masterPrints[size_t(f)].areaMm2;
                offset += std::hypot(p.centre.x - masterPrints[size_t(f)].centre.x,
                                     p.centre.y - masterPrints[size_t(f)].centre.y);
            }
        }
        const std::string name = "impressions " + std::to_string(level);
        print_set(name.c_str(), impressions);
        const double n = fingers * kImpressions;
        std::printf("%-18s area %.0f %% of the master's, centre %.1f px from the master's\n", "", 100.0 * ratio / n,
                    offset / n);

        LevelMatch& m = matches[li];
        std::vector<int> enrolled(size_t(fingers), -1);
        for (int f = 0; f < fingers; ++f)
            enrolled[size_t(f)] = matcher.enrol(images[size_t(f)][0]);
        for (int f = 0; f < fingers; ++f)
            for (int g = 0; g < fingers; ++g)
                for (int k = 1; k < kImpressions; ++k) {
                    const bool genuine = f == g;
                    if (!genuine && k != 1)
                        continue;
                    const MatchResult r = matcher.verify(enrolled[size_t(f)], images[size_t(g)][size_t(k)]);
                    const bool matched = r.completed && r.score >= kThreshold;
                    m.refused += !r.completed || enrolled[size_t(f)] < 0;
                    if (!r.completed && m.refused <= 5)
                        std::printf("finger %d against %d: %s (enrolled %d)\n", f + 1, g + 1, r.problem.c_str(), enrolled[size_t(f)]);
                    if (genuine) {
                        ++m.genuine;
                        m.genuineMatched += matched;
                        m.lowestGenuine = std::min(m.lowestGenuine, std::max(r.score, 0));
                    } else {
                        ++m.impostor;
                        m.impostorMatched += matched;
                        m.highestImpostor = std::max(m.highestImpostor, r.score);
                    }
                }
    }
    std::printf("\nbozorth3, impression against impression, threshold %d\n", kThreshold);
    for (int li = 0; li < 3; ++li) {
        const LevelMatch& m = matches[li];
        std::printf("noise %d: genuine %d of %d (%.1f %%, lowest score %d), impostor %d of %d (highest score %d)",
                    kLevels[li], m.genuineMatched, m.genuine, 100.0 * m.genuineMatched / std::max(1, m.genuine),
                    m.lowestGenuine, m.impostorMatched, m.impostor, m.highestImpostor);
        if (m.refused)
            std::printf(", %d comparisons without a result", m.refused);
        std::printf("\n");
    }

    // The realism table: the masters, and the impressions of each level together.
    std::printf("\n");
    master_realism::print_table_header();
    for (int li = 0; li < 3; ++li) {
        const fs::path job = root / ("noise_" + std::to_string(kLevels[li]));
        auto measure = [](const fs::path& dir, std::vector<master_realism::PrintRealism>& prints) {
            for (const fs::path& file : master_realism::images_below(dir))
                prints.push_back(master_realism::measure_print(cv::imread(file.string(), cv::IMREAD_GRAYSCALE)));
        };
        std::vector<master_realism::PrintRealism> prints;
        if (li == 0) {
            measure(job / "Fingerprints", prints);
            master_realism::print_table_row("masters", prints);
            prints.clear();
        }
        for (int k = 1; k <= kImpressions; ++k)
            measure(job / ("Impression_" + std::to_string(k)), prints);
        master_realism::print_table_row("impressions noise " + std::to_string(kLevels[li]), prints);
    }
    if (keep.empty()) {
        std::error_code error;
        fs::remove_all(root, error);
    }
    return 0;
}
