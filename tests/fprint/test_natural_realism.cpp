// Natural masters measured as real fingers are (tools/master_realism.h defines the
// measures; the ranges are those of eight real 500 ppi plain-impression sets):
// - on 100 masters: mindtct's endings per bifurcation in 0.97..2.54, its minutiae
//   per mm2 in 0.215..0.275, the 32 x 32 windows in 8.1..9.3 px 8..33 %, and
//   skeleton endings per cm of ridge no more than the real 2.73 (masters are clean
//   prints: the real 1.39..2.73 is a measure of impressions, which break ridges);
// - on impressions of 40 of them at noise level 2, skeleton endings per cm in
//   1.39..2.73;
// - the ground-truth minutiae spread over the print: their density within 30 px of
//   the area's border within a factor 1.4 of the whole area's, and within 30 px of
//   a core less than 1.9 times it (real fingers have more minutiae near the core,
//   where recurving ridges must end; natural masters measure 0.98 and 1.72 on 40
//   masters, classic ones 0.78 and 2.02);
// - mindtct agrees with the ground truth on 20 masters: at least 85 % of it
//   detected within 8 px, at least 90 % of the detections matched, and the kinds
//   of at least 85 % of the matched pairs the same.
// Classic masters fail the first two lines: 17 endings per bifurcation, 0.41
// minutiae per mm2, half of the windows in the band.
#include <gtest/gtest.h>

#include <cmath>

#include "generator.h"
#include "master_realism.h"
#include "minutiae_agreement.h"
#include "random_source.h"
#include "tool_data.h"

namespace {

velkor::GeneratorSettings natural_settings()
{
    velkor::GeneratorSettings settings;
    settings.ridges = velkor::RidgeSynthesis::Natural;
    settings.minutiae = true;
    return settings;
}

velkor::FingerprintResult make(velkor::Generator& g, uint32_t seed, int n)
{
    g.classRandomState = stream_seed(seed, n, 0);
    g.randomState = stream_seed(seed, n, 1);
    return g.make_fingerprint(n);
}

} // namespace

TEST(NaturalRealism, MeasuresOfHundredMastersLieInTheRealRanges)
{
    const auto resources = load_build_directory_data();
    ASSERT_TRUE(resources);
    velkor::GeneratorSettings settings = natural_settings();
    settings.impressionsPerFinger = 1;
    settings.impressions.noiseLevel = {2, 2};
    settings.impressions.rotation = 10;
    settings.impressions.translation = 5;
    velkor::Generator g(settings, resources);
    master_realism::PrintRealism masters, impressions;
    // Ground-truth minutiae near the area's border (within 30 px), near a core
    // (within 30 px) and in all, with the pixels of each region.
    double nearBorder = 0, nearCore = 0, all = 0, borderPixels = 0, corePixels = 0, areaPixels = 0;
    for (int n = 1; n <= 100; ++n) {
        const velkor::FingerprintResult f = make(g, 29, n);
        ASSERT_TRUE(f.made);
        masters += master_realism::measure_print(f.master);
        if (n <= 40)
            impressions += master_realism::measure_print(f.impressions[0].image);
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
        for (const minutiae::Minutia& m : f.minutiae) {
            if (border_distance(m.x, m.y) < 0)
                continue;
            ++all;
            nearBorder += border_distance(m.x, m.y) < 30;
            nearCore += core_distance(m.x, m.y) < 30;
        }
    }
    EXPECT_GE(masters.kinds_ratio(), 0.97) << masters.endings << " endings, " << masters.bifurcations << " bifurcations";
    EXPECT_LE(masters.kinds_ratio(), 2.54) << masters.endings << " endings, " << masters.bifurcations << " bifurcations";
    EXPECT_GE(masters.density(), 0.215);
    EXPECT_LE(masters.density(), 0.275);
    EXPECT_GE(masters.band_share(), 0.08);
    EXPECT_LE(masters.band_share(), 0.33);
    EXPECT_LE(masters.endings_per_cm(), 2.73);
    EXPECT_GE(impressions.endings_per_cm(), 1.39);
    EXPECT_LE(impressions.endings_per_cm(), 2.73);

    const double borderRatio = (nearBorder / all) / (borderPixels / areaPixels);
    const double coreRatio = (nearCore / all) / (corePixels / areaPixels);
    EXPECT_GT(borderRatio, 1 / 1.4);
    EXPECT_LT(borderRatio, 1.4);
    EXPECT_GT(coreRatio, 1.0);
    EXPECT_LT(coreRatio, 1.9);
}

TEST(NaturalRealism, GroundTruthAgreesWithTheIndependentExtractor)
{
    const auto resources = load_build_directory_data();
    ASSERT_TRUE(resources);
    velkor::GeneratorSettings settings = natural_settings();
    settings.impressions.rotation = 10;
    settings.impressions.translation = 5;
    settings.impressions.scratches = {2, 4};
    velkor::Generator g(settings, resources);
    Agreement masters;
    for (uint32_t seed = 1; seed <= 20; ++seed)
        masters += measure_fingerprint(g, seed, {}).master.agreement;
    ASSERT_GT(masters.truthCounted, 1000);
    EXPECT_GE(masters.truth_share(), 0.85) << masters.truthMatched << " of " << masters.truthCounted;
    EXPECT_GE(masters.detected_share(), 0.90) << masters.detectedMatched << " of " << masters.detectedCounted;
    EXPECT_GE(masters.kind_share(), 0.85) << masters.kindsAgreed << " of " << masters.kindsCompared;
}
