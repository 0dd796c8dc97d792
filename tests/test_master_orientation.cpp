// Orientation model: the arch formula, the zero-pole model's quantisation and the
// correction functions.
#include <gtest/gtest.h>

#include <cmath>

#include "generator.h"
#include "master_test_support.h"

using velkor::Generator;

namespace {

constexpr float kDegree = 0.017453292f;
constexpr double kPi = 3.14159265358979323846;

// Class 2 with a loop table of zeros and a constant delta table K makes the
// orientation exactly K / 2 at every cell, so the quantisation can be driven.
float orientation_for_theta(Generator& g, float theta)
{
    for (int k = 0; k < 9; ++k) {
        g.loopCorrection1[k] = 0.0f;
        g.deltaCorrection1[k] = 2.0f * theta;
    }
    return g.orientation_at(10, 10, 2);
}

} // namespace

TEST(Orientation, ArchExamples)
{
    set_defaults();
    Generator g(job_settings(), test_resources());
    g.archAmplitude = 1.2f;
    g.archWidthFactor = 1.0;
    g.archHeightFactor = 1.0;
    // Top edge, column 0: atan(1.2) = 50.19 degrees, stored as 50.
    EXPECT_EQ(g.orientation_at(0, 0, 1), 50 * kDegree);
    // Where the cosine is -1 (d = W wf): -50.19 degrees, stored as 130.
    EXPECT_EQ(g.orientation_at(0, RunSettings.fpWidth, 1), 130 * kDegree);
    // At and below e = H hf every cell is horizontal.
    g.archHeightFactor = 0.8;
    const int flat = int(std::ceil(RunSettings.fpHeight * 0.8));
    for (int row : {flat, flat + 1, RunSettings.fpHeight + 14})
        for (int column : {-15, 0, 60, 122, 259})
            EXPECT_EQ(g.orientation_at(row, column, 1), 0.0f) << row << "," << column;
    EXPECT_NE(g.orientation_at(flat - 40, 30, 1), 0.0f);
}

TEST(Orientation, QuantisationTruncatesBeforeFolding)
{
    set_defaults();
    Generator g(job_settings(), test_resources());
    struct Case {
        double degrees;
        int stored;
    };
    const Case cases[] = {{-0.5, 0}, {-1.5, 179}, {200.7, 20}, {-180.0, 180}, {0.0, 0},
                          {45.6, 45}, {179.9, 179}, {-359.5, 180 - 359 % 180}};
    for (const Case& c : cases) {
        const float theta = float(c.degrees * kPi / 180.0);
        EXPECT_EQ(orientation_for_theta(g, theta), float(c.stored) * kDegree) << c.degrees;
    }
}

TEST(Orientation, CorrectionFunctions)
{
    set_defaults();
    Generator g(job_settings(), test_resources());
    for (int k = 0; k < 9; ++k) {
        g.loopCorrection1[k] = float(k * k) * 0.1f;
        g.deltaCorrection1[k] = float(-kPi + k * kPi / 4);
        g.loopCorrection2[k] = float(k) - 4.0f;
        g.deltaCorrection2[k] = float(-kPi + k * kPi / 4);
    }
    // At pi the last segment is used and its end value returned.
    EXPECT_FLOAT_EQ(g.loop_correction_1(3.1415927f), g.loopCorrection1[8]);
    // At a sample angle the sample itself; halfway the mean of two samples.
    EXPECT_FLOAT_EQ(g.loop_correction_1(float(-kPi / 2)), g.loopCorrection1[2]);
    EXPECT_NEAR(g.loop_correction_1(float(-kPi / 2 + kPi / 8)),
                (g.loopCorrection1[2] + g.loopCorrection1[3]) / 2, 1e-5);
    EXPECT_NEAR(g.loop_correction_2(float(kPi / 8)), 0.5f, 1e-5);
    // The delta tables hold the sample angles: the identity up to rounding.
    for (float x : {-3.1415927f, -2.0f, -0.3f, 0.0f, 0.7f, 2.9f, 3.1415927f}) {
        EXPECT_NEAR(g.delta_correction_1(x), x, 2e-6) << x;
        EXPECT_NEAR(g.delta_correction_2(x), x, 2e-6) << x;
    }
}

// compute_orientation_map takes the angles to the singular points from a table of
// whole-number offsets; every cell must still be orientation_at's value, shifted
// by the offset, in whole degrees 0..180.
class OrientationMap : public ::testing::TestWithParam<int> {};

TEST_P(OrientationMap, EveryCellIsTheModelShiftedByTheOffset)
{
    set_defaults();
    const int fpClass = GetParam();
    RunSettings.ClassDistr = fpClass;
    Generator g(job_settings(), test_resources());
    for (uint32_t seed : {31u, 32u, 34u, 35u, 36u, 37u, 38u, 33u}) {
        g.randomState = seed;
        g.choose_class();
        g.place_singular_points();
        g.draw_correction_tables();
        if (seed == 33u && fpClass != 1) {
            // Points off the whole numbers and beyond the area take the direct path.
            g.loops[0].x += 0.25f;
            g.deltas[0].y = 900.0f;
        }
        g.compute_orientation_map();
        for (int i = 0; i < RunSettings.gridRows(); ++i)
            for (int j = 0; j < RunSettings.gridCols(); ++j) {
                const float value = g.orientationMap[i][j];
                ASSERT_EQ(value, g.orientation_at(i - 15, j - 15, fpClass)) << i << "," << j;
                const int whole = int(std::lround(value / kDegree));
                ASSERT_GE(whole, 0);
                ASSERT_LE(whole, 180);
                ASSERT_EQ(float(whole) * kDegree, value);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, OrientationMap, ::testing::Range(1, 7));

TEST(Orientation, LoopsAndDeltasTurnTheFieldTheRightWay)
{
    // Around a loop the orientation turns by +180 degrees on a small circle, around
    // a delta by -180 (counting whole degrees, unwrapped), for a right loop.
    set_defaults();
    RunSettings.ClassDistr = 3;
    Generator g(job_settings(), test_resources());
    g.randomState = 5;
    g.choose_class();
    g.place_singular_points();
    g.draw_correction_tables();
    auto winding = [&](float x, float y) {
        double total = 0, previous = 0;
        const int steps = 72;
        for (int k = 0; k <= steps; ++k) {
            const double a = 2 * kPi * k / steps;
            const int row = int(std::lround(y + 12 * std::sin(a)));
            const int column = int(std::lround(x + 12 * std::cos(a)));
            const double o = g.orientation_at(row, column, 3) / kDegree;
            if (k > 0) {
                double step = o - previous;
                while (step > 90) step -= 180;
                while (step < -90) step += 180;
                total += step;
            }
            previous = o;
        }
        return total;
    };
    EXPECT_NEAR(std::fabs(winding(g.loops[0].x, g.loops[0].y)), 180.0, 20.0);
    EXPECT_NEAR(std::fabs(winding(g.deltas[0].x, g.deltas[0].y)), 180.0, 20.0);
    EXPECT_LT(winding(g.loops[0].x, g.loops[0].y) * winding(g.deltas[0].x, g.deltas[0].y), 0.0);
}
