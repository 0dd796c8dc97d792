// One master fingerprint per call of generate_fingerprint: class, singular points,
// correction tables and seeds; orientation; density; ridge growth; the master image
// (black ridges on white, saved as 8-bit gray); its impressions; its meta-info file;
// and the labels the job asks for (generator_labels.cpp).
//
// Every draw comes from randomState (the class draw from classRandomState) in the
// order of the calls below; that order is what makes a seed reproduce a database.
#include "generator.h"

#include <cmath>
#include <sstream>
#include <opencv2/imgcodecs.hpp>

#include "cv_type_converter.h"
#include "file_output.h"
#include "noise.h"
#include "output_paths.h"
#include "random_source.h"
#include "run_settings.h"

namespace velkor {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

Generator::Generator()
    : masterGray(RunSettings.gridRows(), RunSettings.gridCols()), impressionNoise(std::make_unique<noise::Noise>())
{
}

Generator::~Generator() = default;

void Generator::choose_class()
{
    if (RunSettings.ClassDistr != 0) {
        fpClass = RunSettings.ClassDistr;
        return;
    }
    const uint32_t v = next_random(classRandomState);
    const int N = int(v / 2147483647.0 * 1000.0);
    if (N <= 37)
        fpClass = 1;
    else if (N <= 66)
        fpClass = 2;
    else if (N <= 383)
        fpClass = 3;
    else if (N <= 721)
        fpClass = 4;
    else if (N <= 860)
        fpClass = 5;
    else
        fpClass = 6;
}

void Generator::place_singular_points()
{
    const double W = RunSettings.fpWidth;
    const double H = RunSettings.fpHeight;
    // A whole-number bound, computed in double and truncated down.
    auto bound = [](double value) { return int(std::floor(value)); };
    // A coordinate in [lo, hi] from one fresh draw, evaluated in single precision.
    auto coordinate = [&](int lo, int hi) {
        const float r = float(random_unit(randomState));
        return std::floor(float(lo) + r * float(hi - lo));
    };

    switch (fpClass) {
    case 1:
        archWidthFactor = 0.4 * random_unit(randomState) + 0.8;
        archHeightFactor = 0.8 * random_unit(randomState) + 0.6;
        archAmplitude = float(1.5 * random_unit(randomState) + 1.2);
        break;
    case 2:
        loops[0].x = coordinate(bound(0.4 * W), bound(W - 0.4 * W));
        loops[0].y = coordinate(bound(0.35 * H), bound(H - 0.45 * H));
        deltas[0].x = loops[0].x;
        deltas[0].y = coordinate(bound(0.6 * H), bound(H - 0.3 * H));
        break;
    case 3:
        loops[0].x = coordinate(bound(0.4 * W), bound(W - 0.4 * W));
        loops[0].y = coordinate(bound(0.35 * H), bound(H - 0.45 * H));
        deltas[0].x = coordinate(bound(0.12 * W), bound(W - 0.675 * W));
        deltas[0].y = coordinate(bound(0.625 * H), bound(H - 0.185 * H));
        break;
    case 4:
        loops[0].x = coordinate(bound(0.4 * W), bound(W - 0.4 * W));
        loops[0].y = coordinate(bound(0.35 * H), bound(H - 0.45 * H));
        deltas[0].x = coordinate(bound(0.675 * W), bound(W - 0.12 * W));
        deltas[0].y = coordinate(bound(0.625 * H), bound(H - 0.185 * H));
        break;
    case 5:
        loops[0].x = coordinate(bound(0.4 * W), bound(0.5 * W));
        loops[0].y = coordinate(bound(0.325 * H), bound(0.45 * H));
        loops[1].x = coordinate(bound(0.5 * W), bound(0.6 * W));
        loops[1].y = coordinate(bound(0.475 * H), bound(0.6 * H));
        deltas[0].x = coordinate(bound(0.05 * W), bound(W - 0.75 * W));
        deltas[0].y = coordinate(bound(0.625 * H), bound(0.875 * H));
        deltas[1].x = coordinate(bound(0.75 * W), bound(W - 0.05 * W));
        deltas[1].y = coordinate(bound(0.65 * H), bound(0.85 * H));
        break;
    case 6: {
        const float x = coordinate(bound(0.4 * W), bound(W - 0.4 * W));
        const float a1 = coordinate(bound(0.4 * H), bound(0.575 * H));
        const float a2 = coordinate(bound(0.4 * H), bound(0.575 * H));
        loops[0] = {x, std::min(a1, a2)};
        loops[1] = {x, std::max(a1, a2)};
        deltas[0].x = coordinate(bound(0.12 * W), bound(W - 0.675 * W));
        deltas[1].x = coordinate(bound(0.675 * W), bound(W - 0.12 * W));
        const float b1 = coordinate(bound(0.625 * H), bound(H - 0.185 * H));
        const float b2 = coordinate(bound(0.625 * H), bound(H - 0.185 * H));
        deltas[0].y = std::min(b1, b2);
        deltas[1].y = std::max(b1, b2);
        break;
    }
    default:
        break;
    }

    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            growthMask[i][j] = 0.0f;
            filterOutput[i][j] = 100;
            ridgeImage[i][j] = 0;
        }
}

void Generator::draw_correction_tables()
{
    if (fpClass < 2 || fpClass > 6)
        return;
    // Loop table from its two angles (double, stored in single precision); the
    // delta table of the same pair becomes the identity.
    auto fill_pair = [](float a, float b, float loopTable[9], float deltaTable[9]) {
        const double c = 0.6666667f;
        const double values[9] = {a - kPi,           c * a - 3 * kPi / 4, -kPi / 2,
                                  c * b - kPi / 4,   double(b),           c * b + kPi / 4,
                                  kPi / 2,           c * a + 3 * kPi / 4, a + kPi};
        for (int k = 0; k < 9; ++k) {
            loopTable[k] = float(values[k]);
            deltaTable[k] = float(-kPi + k * kPi / 4);
        }
    };
    auto angle = [&](double scale, double shift) { return float(random_unit(randomState) * scale + shift); };

    float a, b;
    switch (fpClass) {
    case 2:
        a = angle(kPi / 4, -kPi / 2);
        b = angle(kPi / 4, kPi / 4);
        break;
    case 3:
        a = angle(kPi / 4, -kPi / 2);
        b = angle(kPi / 4, kPi / 3);
        break;
    case 4:
        a = angle(kPi / 4, -2 * kPi / 3);
        b = angle(kPi / 4, 5 * kPi / 18);
        break;
    default:
        a = angle(kPi / 12, -kPi / 3);
        b = angle(kPi / 12, 2 * kPi / 9);
        break;
    }
    fill_pair(a, b, loopCorrection1, deltaCorrection1);
    if (fpClass == 5 || fpClass == 6) {
        const float a2 = angle(kPi / 12, kPi / 18);
        const float b2 = angle(kPi / 12, kPi / 6);
        fill_pair(a2, b2, loopCorrection2, deltaCorrection2);
    }
}

void Generator::plant_seeds()
{
    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    const int n = int(std::floor(100.0 * random_unit(randomState))) + 750;
    for (int seed = 0; seed < n; ++seed) {
        const int row = int(std::floor(random_unit(randomState) * (rows - 10) + 5));
        const int column = int(std::floor(random_unit(randomState) * (cols - 10) + 5));
        for (int i = row; i < row + 4; ++i)
            for (int j = column; j < column + 4; ++j) {
                ridgeImage[i][j] = 100;
                growthMask[i][j] = 1.0f;
            }
    }
}

namespace {

// The master as 8-bit gray (values are 0 and 255), written whole or not at all.
bool save_8bit(const std::string& path, const cv::Mat& image)
{
    cv::Mat gray;
    image.convertTo(gray, CV_8U);
    return write_image_file(path, gray, nullptr);
}

} // namespace

void Generator::write_meta_info(std::ostream& out) const
{
    static const char* const typeNames[7] = {"",           "Arch",        "Tented Arch", "Right Loop",
                                             "Left Loop",  "Double Loop", "Whorl"};
    out << "Type : " << typeNames[fpClass] << "\n";
    if (fpClass == 1) {
        out << archAmplitude << "\n";
        return;
    }
    const int pairs = (fpClass == 5 || fpClass == 6) ? 2 : 1;
    for (int k = 0; k < pairs; ++k)
        out << "Loop  : " << loops[k].x << "\t" << loops[k].y << "\n";
    for (int k = 0; k < pairs; ++k)
        out << "Delta : " << deltas[k].x << "\t" << deltas[k].y << "\n";
}

void Generator::grow_ridges()
{
    compute_filter_indices();
    grow_mask();
    filter_masked_first();
    grow_mask();
    filter_masked();
    grow_mask();
    filter_masked();
    grow_mask();
    filter_all();
    filter_all();
    filter_all();
}

// Impression steps: the impression parameters before the master is saved, then the
// degraded master and the impressions after it.
//
// The degraded master is made for every fingerprint, also without impressions, so
// the scratch count always takes one value of randomState and the masters of a worker
// do not depend on ImprPerFinger. The scratches go into masterImage after it was
// saved (the saved master has none); the next fingerprint overwrites it.
void Generator::set_impression_parameters()
{
    impressionNoise->set_ranges_from_settings();
    // The impressions' minutiae and masks need the fingertip region after the
    // distortion, which the distortion then carries along with the pixels.
    impressionNoise->carryFingertipRegion = RunSettings.SaveMinutiae || RunSettings.SaveMasks;
}

void Generator::make_impressions()
{
    noise::Noise& n = *impressionNoise;

    // The impression stream of this fingerprint, whatever worker makes it.
    n.impressionState = stream_seed(jobSeed, fpNumber, 2);

    // Scratches on the saved master; the count from the master stream.
    const double u = random_unit(randomState);
    n.add_scratches(masterImage, u);

    // The binarised copy.
    masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);

    n.make_degraded_master();

    // The impressions.
    for (int k = 1; k <= RunSettings.ImprPerFinger; ++k) {
        const std::string path = impression_path(RunSettings, k, fpNumber);
        if (!n.make_impression(path))
            failedPaths.push_back(path);
        write_impression_labels(k);
    }
}

bool Generator::make_master()
{
    choose_class();
    place_singular_points();
    draw_correction_tables();
    plant_seeds();
    compute_orientation_map();
    if (!load_density_map())
        return false;
    grow_ridges();

    // Ridge cells (100) become 0.0 and all others 1.0, then black on white.
    const int rows = RunSettings.gridRows();
    const int cols = RunSettings.gridCols();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            masterGray[i][j] = float(ridgeImage[i][j]) / -100.0f + 1.0f;
    scale_grid_255(masterGray);
    float_grid_to_image(masterGray, masterImage);
    return true;
}

void Generator::generate_fingerprint()
{
    failedPaths.clear();
    const std::string masterPath = master_path(RunSettings, fpNumber);
    const std::string metaPath = meta_info_path(RunSettings, fpNumber);

    if (!make_master()) {
        // A density map vanished or changed since the job's check: this master
        // cannot be made correctly, so nothing of it is written.
        failedPaths.push_back(masterPath);
        return;
    }

    set_impression_parameters();
    if (!save_8bit(masterPath, masterImage))
        failedPaths.push_back(masterPath);
    write_master_labels();
    make_impressions();

    if (RunSettings.SaveMetaInfo) {
        std::ostringstream meta;
        write_meta_info(meta);
        if (!write_text_file(metaPath, meta.str(), nullptr))
            failedPaths.push_back(metaPath);
    }
    write_manifest_part();
}

} // namespace velkor
