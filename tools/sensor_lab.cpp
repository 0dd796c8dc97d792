// Sensor lab: renders the impressions of a finished job with the sensor model and
// measures what comes out, to tune the model and to document its settings.
//
//   sensor_lab -job DIR [-sensor optical|capacitive|none] [-pressure 'lo hi']
//              [-moisture 'lo hi'] [-frame WxH] [-fingers n] [-impressions k]
//              [-seed s] [-impostors n] [-jobs n] [-out DIR] [-no-match] [-no-agreement]
//   sensor_lab -job DIR -sheet FILE.png [-finger n] [-impression k]
//
// The job must have been made with -masks -minutiae -manifest -itype png, for
// example (in the build directory)
//   ./velkor -num 40 -ni 4 -rot 15 -trans 20 -masks -minutiae -manifest -itype png
//            -seedmode index -seed 1 -outdir /tmp/lab
// Impression k of finger n is rendered from its file, its mask and its stream
// stream_seed(seed, n, 3 + k), with the translation its manifest line records.
// -sensor none measures the job's own impressions (cut to -frame if given).
//
// Measured and printed:
//   - grey levels per impression (distinct values in the image): median, share
//     with at least 150;
//   - the two modes of the grey-level histogram inside the contact region (ridge
//     and valley; medians over the impressions);
//   - the ridge period of the 32 x 32 windows inside the contact region (mean,
//     share within 8.1..9.3 px);
//   - the share of the fingertip region left in contact;
//   - agreement of the carried ground-truth minutiae (cut to the frame, kept
//     inside the contact region) with mindtct's, both ways, 8 px tolerance, at
//     least 10 px inside the contact region;
//   - bozorth3 impression against impression: every pair of impressions of a
//     finger (the first enrolled, the second verified) is genuine; impression 1 of
//     finger f against impression 2 of finger g != f, for up to -impostors fingers g
//     after f (default all), is impostor. The EER, the scores' spreads (quartiles,
//     lowest genuine, highest impostor) and the genuine share at threshold 40.
// -out writes the rendered images (and contact regions) as DIR/Impression_k/n.png.
//
// -sheet writes a contact sheet per sensor (FILE_optical.png, FILE_capacitive.png
// for -sheet FILE.png): for fingers n and n + 1 (-finger n, default 1) the job's
// impression (-impression k, default 1), then the sensor with dry, normal and wet
// skin at an ordinary press, and with a light and a hard press at normal moisture.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fprint_match.h"
#include "fprint_minutiae.h"
#include "minutiae_agreement.h"
#include "minutiae_files.h"
#include "print_measure.h"
#include "random_source.h"
#include "sensor_measure.h"
#include "sensor_model.h"

namespace fs = std::filesystem;
using namespace sensor_measure;

namespace {

constexpr int kThreshold = 40;

struct Options {
    fs::path job;
    noise::SensorSettings settings;
    cv::Size frame;
    int fingers = 0;     // 0: every finger found
    int impressions = 0; // 0: every impression found
    uint32_t seed = 1;
    int impostors = 0; // 0: all
    int jobs = 4;
    fs::path out;
    bool match = true;
    bool agreement = true;
    fs::path sheet;
    int sheetFinger = 1;
    int sheetImpression = 1;
};

struct Source {
    cv::Mat image;  // 8-bit
    cv::Mat region; // 8-bit, 1 inside
    std::vector<minutiae::Minutia> truth;
    float columnShift = 0;
    float rowShift = 0;
};

// The translations the manifest records, by image path.
std::map<std::string, cv::Point2f> read_translations(const fs::path& job)
{
    std::map<std::string, cv::Point2f> shifts;
    std::ifstream in(job / "manifest.jsonl");
    std::string line;
    auto field = [&](const std::string& name, std::string& value) {
        const std::string key = "\"" + name + "\": ";
        const size_t at = line.find(key);
        if (at == std::string::npos)
            return false;
        size_t end = line.find_first_of(",}", at + key.size());
        value = line.substr(at + key.size(), end - at - key.size());
        return true;
    };
    while (std::getline(in, line)) {
        std::string path, x, y;
        if (!field("path", path) || !field("translation_x", x) || !field("translation_y", y) || x == "null")
            continue;
        path = path.substr(1, path.size() - 2);
        shifts[path] = {std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr)};
    }
    return shifts;
}

// The directory below Impression_k holding finger n's file ("fp_1" and so on).
std::string finger_directory(const fs::path& job, int n)
{
    for (const auto& dir : fs::directory_iterator(job / "Impression_1"))
        if (fs::exists(dir.path() / (std::to_string(n) + ".png")))
            return dir.path().filename().string();
    return {};
}

bool load_source(const fs::path& job, const std::map<std::string, cv::Point2f>& shifts, int n, int k, Source& s)
{
    const std::string dir = finger_directory(job, n), name = std::to_string(n);
    if (dir.empty())
        return false;
    const std::string impression = "Impression_" + std::to_string(k) + "/" + dir + "/" + name + ".png";
    s.image = cv::imread((job / impression).string(), cv::IMREAD_GRAYSCALE);
    const cv::Mat mask =
        cv::imread((job / ("Masks_" + std::to_string(k)) / dir / (name + ".png")).string(), cv::IMREAD_GRAYSCALE);
    if (s.image.empty() || mask.empty())
        return false;
    s.region = (mask != 0) / 255;
    std::ifstream in(job / ("Impression_" + std::to_string(k)) / dir / (name + ".xyt"));
    std::stringstream text;
    text << in.rdbuf();
    minutiae::read_xyt(text.str(), s.image.rows, s.truth);
    const auto found = shifts.find(impression);
    if (found != shifts.end()) {
        s.columnShift = found->second.x;
        s.rowShift = found->second.y;
    }
    return true;
}

struct Rendered {
    cv::Mat image;
    cv::Mat region;
    std::vector<minutiae::Minutia> truth;
    noise::SensorParameters parameters;
};

Rendered render(const Source& s, const Options& o, int n, int k)
{
    Rendered r;
    if (o.settings.kind == noise::SensorKind::None) {
        const noise::FramePlacement frame = noise::place_frame(s.image.size(), o.frame.empty() ? s.image.size() : o.frame,
                                                               s.columnShift, s.rowShift);
        noise::cut_to_frame(s.image, frame, 255, r.image);
        noise::cut_to_frame(s.region, frame, 0, r.region);
        r.truth = noise::cut_points_to_frame(s.truth, frame, minutiae::frameMargin);
        return r;
    }
    uint32_t state = stream_seed(o.seed, n, uint64_t(3 + k));
    const cv::Size frame = o.frame.empty() ? noise::default_sensor_frame(o.settings.kind) : o.frame;
    noise::SensorImpression out =
        noise::render_sensor_impression(s.image, s.region, o.settings, state, frame, s.columnShift, s.rowShift);
    r.image = out.image;
    r.region = out.contactRegion;
    r.truth = noise::keep_points_inside(noise::cut_points_to_frame(s.truth, out.frame, minutiae::frameMargin), r.region);
    r.parameters = out.parameters;
    return r;
}

// The comparisons of the fingers n with n mod parts == part, on a matcher of
// their own: "g score" or "i score" lines into `out`.
bool match_part(const std::vector<std::vector<Rendered>>& prints, const Options& o, int part, int parts, FILE* out)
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
    const int others = o.impostors > 0 ? std::min(o.impostors, fingers - 1) : fingers - 1;
    for (int n = part; n < fingers; n += parts) {
        std::vector<int> enrolled;
        for (int k = 0; k + 1 < o.impressions; ++k)
            enrolled.push_back(matcher.enrol(prints[size_t(n)][size_t(k)].image));
        for (int i = 0; i + 1 < o.impressions; ++i)
            for (int j = i + 1; j < o.impressions; ++j)
                std::fprintf(out, "g %d\n", score(enrolled[size_t(i)], prints[size_t(n)][size_t(j)].image));
        for (int g = 1; g <= others; ++g)
            std::fprintf(out, "i %d\n", score(enrolled[0], prints[size_t((n + g) % fingers)][1].image));
    }
    return true;
}

// The agreement of every impression's minutiae with mindtct's: an "a" line of the
// four counts into `out`.
void measure_agreement_part(const std::vector<std::vector<Rendered>>& prints, FILE* out)
{
    Agreement sum;
    for (const auto& finger : prints)
        for (const Rendered& r : finger)
            sum += measure_agreement(r.truth, detect_minutiae_mindtct(r.image, pixelsPerMm500), interior_of(r.region));
    std::fprintf(out, "a %d %d %d %d\n", sum.truthCounted, sum.truthMatched, sum.detectedCounted,
                 sum.detectedMatched);
}

// Every comparison, shared among o.jobs processes (the device mostly waits, so
// they overlap well; each opens its own device), and the agreement in one more.
// The library is first used in the children, never before the fork.
bool measure_in_parts(const std::vector<std::vector<Rendered>>& prints, const Options& o, std::vector<int>& genuine,
                      std::vector<int>& impostor, Agreement& agreement)
{
    const int parts = o.match ? o.jobs : 0;
    return sensor_measure::run_in_processes(
        parts + (o.agreement ? 1 : 0),
        [&](int part, FILE* out) {
            if (part < parts)
                return match_part(prints, o, part, parts, out);
            measure_agreement_part(prints, out);
            return true;
        },
        [&](std::istream& in) {
            char kind = 0;
            int value = 0;
            while (in >> kind >> value) {
                if (kind == 'a') {
                    agreement.truthCounted += value;
                    in >> agreement.truthMatched >> agreement.detectedCounted >> agreement.detectedMatched;
                } else
                    (kind == 'g' ? genuine : impostor).push_back(value);
            }
        });
}

bool parse_pair(const char* text, int& low, int& high) { return std::sscanf(text, "%d %d", &low, &high) == 2; }

// One sheet per sensor (FILE with the sensor's name before its extension): a row
// per finger (the one asked for and the next), the job's impression, then the
// sensor with dry, normal and wet skin at an ordinary press, and with a light and
// a hard press at normal moisture.
int run_sheet(const Options& o)
{
    const auto shifts = read_translations(o.job);
    Source sources[2];
    for (int f = 0; f < 2; ++f)
        if (!load_source(o.job, shifts, o.sheetFinger + f, o.sheetImpression, sources[f])) {
            std::printf("cannot read impression %d of finger %d in %s\n", o.sheetImpression, o.sheetFinger + f,
                        o.job.string().c_str());
            return 1;
        }
    struct Column {
        const char* label;
        int pressure;
        int moisture;
    };
    const Column columns[] = {{"dry", 50, 10}, {"normal", 50, 50}, {"wet", 50, 90},
                              {"light press", 10, 50}, {"hard press", 95, 50}};
    const cv::Size size = sources[0].image.size();
    const int cellW = size.width + 10, cellH = size.height + 30;
    for (noise::SensorKind kind : {noise::SensorKind::Optical, noise::SensorKind::Capacitive}) {
        cv::Mat sheet(2 * cellH, 6 * cellW, CV_8U, cv::Scalar(255));
        auto put = [&](const cv::Mat& image, int row, int column, const std::string& label) {
            cv::Mat cell = sheet(cv::Rect(column * cellW + 5, row * cellH + 25, size.width, size.height));
            const int x = (size.width - image.cols) / 2, y = (size.height - image.rows) / 2;
            image.copyTo(cell(cv::Rect(x, y, image.cols, image.rows)));
            cv::putText(sheet, label, cv::Point(column * cellW + 8, row * cellH + 18), cv::FONT_HERSHEY_SIMPLEX, 0.5,
                        cv::Scalar(0), 1, cv::LINE_AA);
        };
        for (int row = 0; row < 2; ++row) {
            const int finger = o.sheetFinger + row;
            put(sources[row].image, row, 0, "default, finger " + std::to_string(finger));
            for (int c = 0; c < 5; ++c) {
                Options one = o;
                one.settings.kind = kind;
                one.settings.pressureLow = one.settings.pressureHigh = columns[c].pressure;
                one.settings.moistureLow = one.settings.moistureHigh = columns[c].moisture;
                const Rendered r = render(sources[row], one, finger, o.sheetImpression);
                put(r.image, row, c + 1, std::string(noise::sensor_name(kind)) + " " + columns[c].label);
            }
        }
        fs::path file = o.sheet;
        file.replace_filename(o.sheet.stem().string() + "_" + noise::sensor_name(kind) + o.sheet.extension().string());
        if (!cv::imwrite(file.string(), sheet)) {
            std::printf("cannot write %s\n", file.string().c_str());
            return 1;
        }
        std::printf("wrote %s\n", file.string().c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The matching runs in forked processes: no library thread pools before that.
    cv::setNumThreads(0);
    Options o;
    o.settings.kind = noise::SensorKind::Optical;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const char* value = a + 1 < argc ? argv[a + 1] : "";
        bool used = true;
        if (arg == "-job")
            o.job = value;
        else if (arg == "-sensor") {
            if (!noise::sensor_from_name(value, o.settings.kind)) {
                std::printf("unknown sensor %s\n", value);
                return 2;
            }
        } else if (arg == "-pressure") {
            if (!parse_pair(value, o.settings.pressureLow, o.settings.pressureHigh))
                return 2;
        } else if (arg == "-moisture") {
            if (!parse_pair(value, o.settings.moistureLow, o.settings.moistureHigh))
                return 2;
        } else if (arg == "-frame") {
            if (std::sscanf(value, "%dx%d", &o.frame.width, &o.frame.height) != 2)
                return 2;
        } else if (arg == "-fingers")
            o.fingers = std::atoi(value);
        else if (arg == "-impressions")
            o.impressions = std::atoi(value);
        else if (arg == "-seed")
            o.seed = uint32_t(std::strtoul(value, nullptr, 10));
        else if (arg == "-jobs")
            o.jobs = std::max(1, std::atoi(value));
        else if (arg == "-impostors")
            o.impostors = std::atoi(value);
        else if (arg == "-out")
            o.out = value;
        else if (arg == "-sheet")
            o.sheet = value;
        else if (arg == "-finger")
            o.sheetFinger = std::atoi(value);
        else if (arg == "-impression")
            o.sheetImpression = std::atoi(value);
        else {
            used = false;
            if (arg == "-no-match")
                o.match = false;
            else if (arg == "-no-agreement")
                o.agreement = false;
            else {
                std::printf("unknown option %s\n", arg.c_str());
                return 2;
            }
        }
        a += used;
    }
    const std::string problem = o.settings.check();
    if (!problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 2;
    }
    if (o.job.empty()) {
        std::printf("-job names the job to render\n");
        return 2;
    }
    if (!o.sheet.empty())
        return run_sheet(o);

    if (o.fingers <= 0)
        while (!finger_directory(o.job, o.fingers + 1).empty())
            ++o.fingers;
    if (o.impressions <= 0)
        while (fs::exists(o.job / ("Impression_" + std::to_string(o.impressions + 1))))
            ++o.impressions;
    const auto shifts = read_translations(o.job);

    std::vector<std::vector<Rendered>> prints(size_t(o.fingers));
    std::vector<double> levels, ridgeModes, valleyModes, contactShares;
    print_measure::PeriodSurvey periods;
    for (int n = 1; n <= o.fingers; ++n)
        for (int k = 1; k <= o.impressions; ++k) {
            Source s;
            if (!load_source(o.job, shifts, n, k, s)) {
                std::printf("cannot read impression %d of finger %d\n", k, n);
                return 1;
            }
            Rendered r = render(s, o, n, k);
            levels.push_back(grey_levels(r.image));
            const cv::Point modes = histogram_modes(r.image, r.region);
            ridgeModes.push_back(modes.x);
            valleyModes.push_back(modes.y);
            contactShares.push_back(double(cv::countNonZero(r.region)) / std::max(1, cv::countNonZero(s.region)));
            periods.add(print_measure::survey_periods(r.image, r.region * 255));
            if (!o.out.empty()) {
                const fs::path dir = o.out / ("Impression_" + std::to_string(k));
                fs::create_directories(dir);
                cv::imwrite((dir / (std::to_string(n) + ".png")).string(), r.image);
                cv::imwrite((dir / (std::to_string(n) + "_contact.png")).string(), r.region * 255);
            }
            prints[size_t(n - 1)].push_back(std::move(r));
        }

    const int count = int(levels.size());
    std::printf("%s, pressure %d..%d, moisture %d..%d, %d fingers x %d impressions\n",
                noise::sensor_name(o.settings.kind), o.settings.pressureLow, o.settings.pressureHigh,
                o.settings.moistureLow, o.settings.moistureHigh, o.fingers, o.impressions);
    std::printf("grey levels: median %.0f, %.0f %% with >= 150\n", median(levels),
                100.0 * std::count_if(levels.begin(), levels.end(), [](double v) { return v >= 150; }) / count);
    std::printf("histogram modes: ridge %.0f, valley %.0f (medians)\n", median(ridgeModes), median(valleyModes));
    std::printf("ridge period: %.2f px, %.0f %% in 8.1..9.3\n", periods.mean(), 100.0 * periods.band_share());
    std::printf("contact: %.0f %% of the fingertip region (median)\n", 100.0 * median(contactShares));
    std::vector<int> genuine, impostor;
    Agreement agreement;
    if (!measure_in_parts(prints, o, genuine, impostor, agreement))
        return 1;
    if (o.agreement)
        std::printf("minutiae agreement: truth %.1f %% (%d), detected %.1f %% (%d)\n", 100.0 * agreement.truth_share(),
                    agreement.truthCounted, 100.0 * agreement.detected_share(), agreement.detectedCounted);
    if (!o.match)
        return 0;
    const double matched = double(std::count_if(genuine.begin(), genuine.end(), [](int s) { return s >= kThreshold; }));
    std::printf("bozorth3: EER %.2f %% (%zu genuine, %zu impostor pairs)\n", 100.0 * equal_error_rate(genuine, impostor),
                genuine.size(), impostor.size());
    std::printf("  genuine scores: lowest %.0f, quartiles %.0f %.0f %.0f; %.1f %% at >= %d\n", quantile(genuine, 0),
                quantile(genuine, 0.25), quantile(genuine, 0.5), quantile(genuine, 0.75),
                100.0 * matched / genuine.size(), kThreshold);
    std::printf("  impostor scores: quartiles %.0f %.0f %.0f, 99th %.0f, highest %.0f\n", quantile(impostor, 0.25),
                quantile(impostor, 0.5), quantile(impostor, 0.75), quantile(impostor, 0.99), quantile(impostor, 1));
    return 0;
}
