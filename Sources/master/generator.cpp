// One master fingerprint per call of generate_fingerprint: class, singular points,
// correction tables and seeds; orientation; density; ridge growth; the master image
// (black ridges on white, 8-bit gray); its impressions; and the labels the settings
// ask for (generator_labels.cpp), all into the fingerprint's result.
//
// Every draw comes from randomState (the class draw from classRandomState) in the
// order of the calls below; that order is what makes a seed reproduce a database.
#include "generator.h"

#include <cmath>

#include "cv_type_converter.h"
#include "impression_pipeline.h"
#include "natural_master.h"
#include "noise.h"
#include "random_source.h"
#include "synthesis_resources.h"

namespace velkor {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

namespace {

// The impression model's settings: the generator's, carrying the fingertip region
// also when the minutiae, fields or clean targets need it.
noise::ImpressionSettings impression_settings(const GeneratorSettings& settings)
{
    noise::ImpressionSettings impressions = settings.impressions;
    impressions.carryFingertipRegion =
        impressions.carryFingertipRegion || settings.minutiae || settings.fields || settings.clean;
    return impressions;
}

} // namespace

Generator::Generator(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources)
    : Filter_Image(settings, resources), masterGray(geometry().rows(), geometry().cols()),
      impressionNoise(std::make_unique<noise::Noise>(impression_settings(settings),
                                                     resources ? resources->noiseBlobs : nullptr))
{
}

Generator::~Generator() = default;

void Generator::choose_class()
{
    if (settings.classDistribution != 0) {
        fpClass = settings.classDistribution;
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
    const double W = geometry().width;
    const double H = geometry().height;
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

    const int rows = geometry().rows();
    const int cols = geometry().cols();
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
    const int rows = geometry().rows();
    const int cols = geometry().cols();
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

// Impression steps: the impression parameters before the master is taken, then the
// degraded master and the impressions after it.
//
// The degraded master is made for every fingerprint, also without impressions, so
// the scratch count always takes one value of randomState and the masters of a worker
// do not depend on the number of impressions. The scratches go into masterImage after
// the master was taken (the master has none); the next fingerprint overwrites it.
void Generator::set_impression_parameters() { impressionNoise->set_ranges_from_settings(); }

void Generator::make_impressions()
{
    noise::Noise& n = *impressionNoise;

    // The impression stream of this fingerprint, whatever worker makes it.
    n.impressionState = stream_seed(settings.seed, fpNumber, Stream::Impressions);

    // Scratches on the master image; the count from the master stream.
    const double u = random_unit(randomState);
    n.add_scratches(masterImage, u);

    // The binarised copy.
    masterImage.copyTo(n.workImage);
    noise::Noise::image_to_grid(n.workImage, n.imageGrid);
    noise::Noise::binarize_grid(n.imageGrid);

    n.make_degraded_master();

    // The impressions, each with the master's labels carried into it.
    noise::ImpressionSource source;
    source.jobSeed = settings.seed;
    source.item = fpNumber;
    source.master = &fingerprint.master;
    source.loops = &fingerprint.loopPoints;
    source.deltas = &fingerprint.deltaPoints;
    if (fingerprint.minutiaeFound)
        source.minutiae = &fingerprint.minutiae;
    if (settings.fields) {
        source.orientation = &fingerprint.orientation;
        source.period = &fingerprint.period;
    }
    source.clean = settings.clean;
    fingerprint.impressions = noise::make_impressions(n, source, settings.impressionsPerFinger);
}

bool Generator::make_master()
{
    if (settings.ridges == RidgeSynthesis::Natural) {
        make_natural_ridges();
    } else {
        choose_class();
        place_singular_points();
        draw_correction_tables();
        plant_seeds();
        compute_orientation_map();
        if (!load_density_map())
            return false;
        grow_ridges();
    }

    // Ridge cells (100) become 0.0 and all others 1.0, then black on white.
    const int rows = geometry().rows();
    const int cols = geometry().cols();
    // Scaled to 0..255 and copied into the image in the same sweep (the image is
    // single-precision gray, rows x cols, as the model made it).
    const bool direct = masterImage.type() == CV_32FC1 && masterImage.rows == rows && masterImage.cols == cols;
    for (int i = 0; i < rows; ++i) {
        float* out = direct ? masterImage.ptr<float>(i) : nullptr;
        for (int j = 0; j < cols; ++j) {
            const float gray = float(ridgeImage[i][j]) / -100.0f + 1.0f;
            masterGray[i][j] = gray * 255.0f;
            if (out)
                out[j] = masterGray[i][j];
        }
    }
    if (!direct)
        float_grid_to_image(masterGray, masterImage);
    return true;
}

void Generator::generate_fingerprint()
{
    fingerprint = FingerprintResult();
    fingerprint.number = fpNumber;
    fingerprint.seed = settings.seed;

    // A density map that vanished or changed since the job's check leaves this
    // master unmade: nothing of it is handed over.
    if (!make_master())
        return;

    set_impression_parameters();
    // The master as 8-bit gray (values 0 and 255), before any impression step
    // touches masterImage.
    masterImage.convertTo(fingerprint.master, CV_8U);
    take_master_labels();
    make_impressions();
    fingerprint.made = true;
}

FingerprintResult Generator::make_fingerprint(int64_t n)
{
    fpNumber = int(n);
    generate_fingerprint();
    return std::move(fingerprint);
}

} // namespace velkor
