// The random decisions of a master: class choice, singular points, arch shape,
// correction tables and seeds, with their ranges, rounding and number of draws.
// The number of draws and their order is what makes a seed reproduce a database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "generator.h"
#include "meta_info.h"
#include "master_test_support.h"
#include "random_source.h"
#include "run_settings.h"

using velkor::Generator;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The unit draws a state word yields, in order.
std::vector<double> replay(uint32_t state, int count)
{
    std::vector<double> draws;
    for (int k = 0; k < count; ++k)
        draws.push_back(random_unit(state));
    return draws;
}

uint32_t advanced(uint32_t state, int count)
{
    for (int k = 0; k < count; ++k)
        next_random(state);
    return state;
}

float coordinate(double r, int lo, int hi) { return std::floor(float(lo) + float(r) * float(hi - lo)); }

// One drawn coordinate: where it is stored, its range with the default sizes.
struct Drawn {
    std::function<float(const Generator&)> value;
    int lo, hi;
};

std::vector<Drawn> drawn_coordinates(int fpClass)
{
    auto lx = [](int k) { return [k](const Generator& g) { return g.loops[k].x; }; };
    auto ly = [](int k) { return [k](const Generator& g) { return g.loops[k].y; }; };
    auto dx = [](int k) { return [k](const Generator& g) { return g.deltas[k].x; }; };
    auto dy = [](int k) { return [k](const Generator& g) { return g.deltas[k].y; }; };
    switch (fpClass) {
    case 2: return {{lx(0), 98, 147}, {ly(0), 129, 203}, {dy(0), 222, 259}};
    case 3: return {{lx(0), 98, 147}, {ly(0), 129, 203}, {dx(0), 29, 79}, {dy(0), 231, 301}};
    case 4: return {{lx(0), 98, 147}, {ly(0), 129, 203}, {dx(0), 165, 215}, {dy(0), 231, 301}};
    case 5:
        return {{lx(0), 98, 122}, {ly(0), 120, 166}, {lx(1), 122, 147}, {ly(1), 175, 222},
                {dx(0), 12, 61},  {dy(0), 231, 323}, {dx(1), 183, 232}, {dy(1), 240, 314}};
    default: return {};
    }
}

class MasterDraws : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_defaults();
    }
};

} // namespace

TEST_F(MasterDraws, FixedClassDrawsNothingFromTheClassStream)
{
    RunSettings.ClassDistr = 4;
    Generator g(job_settings());
    g.classRandomState = 77;
    g.randomState = 5;
    g.choose_class();
    EXPECT_EQ(g.fpClass, 4);
    EXPECT_EQ(g.classRandomState, 77u);
    EXPECT_EQ(g.randomState, 5u);
}

TEST_F(MasterDraws, NaturalClassBoundaries)
{
    // Find a state for each N at the class boundaries and check the class chosen.
    const std::map<int, int> expected = {{0, 1},   {37, 1},  {38, 2},  {66, 2},  {67, 3},  {383, 3},
                                         {384, 4}, {721, 4}, {722, 5}, {860, 5}, {861, 6}, {999, 6}};
    std::map<int, uint32_t> stateFor;
    for (uint32_t state = 1; stateFor.size() < expected.size() && state < 5000000; ++state) {
        uint32_t copy = state;
        const int N = int(next_random(copy) / 2147483647.0 * 1000.0);
        if (expected.count(N) && !stateFor.count(N))
            stateFor[N] = state;
    }
    ASSERT_EQ(stateFor.size(), expected.size());
    Generator g(job_settings());
    for (const auto& [N, fpClass] : expected) {
        g.classRandomState = stateFor[N];
        g.choose_class();
        EXPECT_EQ(g.fpClass, fpClass) << "N = " << N;
        EXPECT_EQ(g.classRandomState, advanced(stateFor[N], 1));
    }
}

// Each class: the coordinates are the replayed draws in table order, the number of
// draws is exact, and over many seeds every range is met at both ends exactly.
class SingularPointDraws : public ::testing::TestWithParam<int> {};

TEST_P(SingularPointDraws, ReplayCountsAndRanges)
{
    set_defaults();
    const int fpClass = GetParam();
    RunSettings.ClassDistr = fpClass;
    Generator g(job_settings());
    const std::map<int, int> drawCount = {{1, 3}, {2, 3}, {3, 4}, {4, 4}, {5, 8}, {6, 7}};
    const std::vector<Drawn> coords = drawn_coordinates(fpClass);
    std::vector<float> lowest(coords.size(), 1e9f), highest(coords.size(), -1e9f);
    for (uint32_t seed = 1; seed <= 4000; ++seed) {
        g.randomState = seed;
        g.choose_class();
        g.place_singular_points();
        ASSERT_EQ(g.randomState, advanced(seed, drawCount.at(fpClass)));
        const std::vector<double> r = replay(seed, drawCount.at(fpClass));
        for (size_t k = 0; k < coords.size(); ++k) {
            const float v = coords[k].value(g);
            ASSERT_EQ(v, coordinate(r[k], coords[k].lo, coords[k].hi)) << "coordinate " << k;
            lowest[k] = std::min(lowest[k], v);
            highest[k] = std::max(highest[k], v);
        }
        if (fpClass == 2) {
            ASSERT_EQ(g.deltas[0].x, g.loops[0].x);
        } else if (fpClass == 1) {
            ASSERT_EQ(g.archWidthFactor, 0.4 * r[0] + 0.8);
            ASSERT_EQ(g.archHeightFactor, 0.8 * r[1] + 0.6);
            ASSERT_EQ(g.archAmplitude, float(1.5 * r[2] + 1.2));
        } else if (fpClass == 6) {
            const float x = coordinate(r[0], 98, 147);
            const float a1 = coordinate(r[1], 148, 212), a2 = coordinate(r[2], 148, 212);
            const float b1 = coordinate(r[5], 231, 301), b2 = coordinate(r[6], 231, 301);
            ASSERT_EQ(g.loops[0].x, x);
            ASSERT_EQ(g.loops[1].x, x);
            ASSERT_EQ(g.loops[0].y, std::min(a1, a2));
            ASSERT_EQ(g.loops[1].y, std::max(a1, a2));
            ASSERT_EQ(g.deltas[0].x, coordinate(r[3], 29, 79));
            ASSERT_EQ(g.deltas[1].x, coordinate(r[4], 165, 215));
            ASSERT_EQ(g.deltas[0].y, std::min(b1, b2));
            ASSERT_EQ(g.deltas[1].y, std::max(b1, b2));
        }
    }
    for (size_t k = 0; k < coords.size(); ++k) {
        EXPECT_EQ(lowest[k], float(coords[k].lo)) << "coordinate " << k;
        EXPECT_EQ(highest[k], float(coords[k].hi)) << "coordinate " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, SingularPointDraws, ::testing::Range(1, 7));

TEST_F(MasterDraws, PlacingResetsTheGrowthGrids)
{
    RunSettings.ClassDistr = 1;
    Generator g(job_settings());
    g.ridgeImage[3][4] = 7;
    g.filterOutput[100][100] = -5;
    g.growthMask[399][274] = 1.0f;
    g.place_singular_points();
    for (int i = 0; i < RunSettings.gridRows(); ++i)
        for (int j = 0; j < RunSettings.gridCols(); ++j) {
            ASSERT_EQ(g.ridgeImage[i][j], 0);
            ASSERT_EQ(g.filterOutput[i][j], 100);
            ASSERT_EQ(g.growthMask[i][j], 0.0f);
        }
}

TEST_F(MasterDraws, ArchMetaAmplitudes)
{
    // Draw 0, 500/999 and 1 give 1.2, 1.95075 and 2.7 as a stream prints them.
    velkor::FingerprintResult f;
    f.fpClass = 1;
    for (const auto& [r, text] : std::vector<std::pair<double, std::string>>{{0.0, "1.2"}, {500.0 / 999.0, "1.95075"}, {1.0, "2.7"}}) {
        f.archAmplitude = float(1.5 * r + 1.2);
        EXPECT_EQ(velkor::meta_info_text(f), "Type : Arch\n" + text + "\n");
    }
}

// The delta tables hold the nine sample angles -pi + k pi / 4 in single precision.
constexpr float kSampleAngles[9] = {-3.14159274f, -2.3561945f, -1.57079637f, -0.785398185f, 0.0f,
                                    0.785398185f, 1.57079637f,  2.3561945f,  3.14159274f};

struct TableExample {
    int fpClass;
    uint32_t seed;
    float loop1[9];
    float loop2[9]; // classes 5 and 6 only
};

// Loop tables worked out by hand from the angle ranges and the table of samples
// (a - pi, c a - 3pi/4, -pi/2, c b - pi/4, b, c b + pi/4, pi/2, c a + 3pi/4, a + pi,
// c = 0.6666667f), for seeds whose draws are noted beside each case.
TEST_F(MasterDraws, CorrectionTablesWorkedExamples)
{
    const TableExample examples[] = {
        // Draws 325/999, 964/999: a = -75.360 deg, b = 88.423 deg.
        {2, 3u, {-4.45687914f, -3.23305202f, -1.57079637f, 0.243455127f, 1.54327989f,
                 1.81425142f, 1.57079637f, 1.47933686f, 1.82630622f}, {}},
        // Draws 579/999, 416/999: a = -63.919 deg, b = 78.739 deg.
        {3, 4u, {-4.25718832f, -3.0999248f, -1.57079637f, 0.130768731f, 1.37425029f,
                 1.70156503f, 1.57079637f, 1.61246407f, 2.02599716f}, {}},
        // Draws 184/999, 244/999: a = -111.712 deg, b = 60.991 deg.
        {4, 5u, {-5.09133005f, -3.65601921f, -1.57079637f, -0.0757357031f, 1.06449366f,
                 1.49506056f, 1.57079637f, 1.05636966f, 1.19185543f}, {}},
        // Draws 325/999, 964/999: a = -55.120 deg, b = 54.474 deg; then 584/999,
        // 6/999: a2 = 18.769 deg, b2 = 30.090 deg.
        {5, 3u, {-4.10362005f, -2.9975462f, -1.57079637f, -0.151558861f, 0.950758934f,
                 1.41923749f, 1.57079637f, 1.71484268f, 2.17956495f},
                {-2.81401587f, -2.13780999f, -1.57079637f, -0.435284048f, 0.525171161f,
                 1.13551223f, 1.57079637f, 2.574579f, 3.46916938f}},
        // Draws 579/999, 416/999: a = -51.306 deg, b = 46.246 deg; then 658/999,
        // 201/999: a2 = 19.880 deg, b2 = 33.018 deg.
        {6, 4u, {-4.03705645f, -2.95317054f, -1.57079637f, -0.247298613f, 0.807149291f,
                 1.32349765f, 1.57079637f, 1.75921845f, 2.2461288f},
                {-2.79462337f, -2.12488151f, -1.57079637f, -0.40121606f, 0.576273143f,
                 1.16958022f, 1.57079637f, 2.58750749f, 3.48856211f}},
    };
    Generator g(job_settings());
    for (const TableExample& e : examples) {
        SCOPED_TRACE(::testing::Message() << "class " << e.fpClass << " seed " << e.seed);
        g.fpClass = e.fpClass;
        g.randomState = e.seed;
        for (int k = 0; k < 9; ++k)
            g.loopCorrection2[k] = g.deltaCorrection2[k] = -99.0f;
        g.draw_correction_tables();
        const bool two = e.fpClass >= 5;
        EXPECT_EQ(g.randomState, advanced(e.seed, two ? 4 : 2));
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(g.loopCorrection1[k], e.loop1[k]) << k;
            EXPECT_EQ(g.deltaCorrection1[k], kSampleAngles[k]) << k;
            EXPECT_EQ(g.loopCorrection2[k], two ? e.loop2[k] : -99.0f) << k; // 2..4 leave the second pair
            EXPECT_EQ(g.deltaCorrection2[k], two ? kSampleAngles[k] : -99.0f) << k;
        }
    }
}

// Over many seeds: each loop table passes through -pi/2 and pi/2 at the sample
// angles -pi/2 and pi/2, turns by a full turn from -pi to pi, and holds its two
// angles (a = s[8] - pi, b = s[4]) inside the class's ranges. An arch draws nothing.
TEST_F(MasterDraws, CorrectionTablesStayInTheirRanges)
{
    struct Range {
        int fpClass;
        double aLo, aHi, bLo, bHi; // degrees
    };
    const Range ranges[] = {{2, -90, -45, 45, 90}, {3, -90, -45, 60, 105}, {4, -120, -75, 50, 95},
                            {5, -60, -45, 40, 55}, {6, -60, -45, 40, 55}};
    const double toDegrees = 180 / kPi, slack = 1e-4;
    auto check = [&](const float* table, double aLo, double aHi, double bLo, double bHi) {
        EXPECT_EQ(table[2], -1.57079637f);
        EXPECT_EQ(table[6], 1.57079637f);
        EXPECT_NEAR(double(table[8]) - table[0], 2 * kPi, 1e-5);
        const double a = (double(table[8]) - kPi) * toDegrees, b = double(table[4]) * toDegrees;
        EXPECT_GE(a, aLo - slack);
        EXPECT_LE(a, aHi + slack);
        EXPECT_GE(b, bLo - slack);
        EXPECT_LE(b, bHi + slack);
    };
    Generator g(job_settings());
    for (const Range& range : ranges)
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(::testing::Message() << "class " << range.fpClass << " seed " << seed);
            g.fpClass = range.fpClass;
            g.randomState = seed;
            g.draw_correction_tables();
            check(g.loopCorrection1, range.aLo, range.aHi, range.bLo, range.bHi);
            if (range.fpClass >= 5)
                check(g.loopCorrection2, 10, 25, 30, 45);
        }

    g.fpClass = 1;
    g.randomState = 8;
    g.loopCorrection1[0] = -99.0f;
    g.draw_correction_tables();
    EXPECT_EQ(g.randomState, 8u);
    EXPECT_EQ(g.loopCorrection1[0], -99.0f);
}

TEST_F(MasterDraws, SeedsCountAndPlace)
{
    Generator g(job_settings());
    const int R = RunSettings.gridRows(), C = RunSettings.gridCols();
    for (uint32_t seed : {1u, 2u, 3u, 1234u}) {
        g.fpClass = 1;
        g.place_singular_points();
        g.randomState = seed;
        g.plant_seeds();
        const std::vector<double> first = replay(seed, 1);
        const int n = int(std::floor(100.0 * first[0])) + 750;
        EXPECT_EQ(g.randomState, advanced(seed, 1 + 2 * n));
        // Every seed is a 4 x 4 block of ridge and mask inside rows/columns 5..end-2.
        const std::vector<double> r = replay(seed, 1 + 2 * n);
        for (int k = 0; k < n; ++k) {
            const int row = int(std::floor(r[1 + 2 * k] * (R - 10) + 5));
            const int column = int(std::floor(r[2 + 2 * k] * (C - 10) + 5));
            ASSERT_EQ(g.ridgeImage[row + 3][column + 3], 100);
            ASSERT_EQ(g.growthMask[row][column], 1.0f);
        }
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) {
                ASSERT_EQ(g.ridgeImage[i][j] == 100, g.growthMask[i][j] == 1.0f);
                if (i < 5 || j < 5 || i > R - 2 || j > C - 2) {
                    ASSERT_EQ(g.ridgeImage[i][j], 0);
                }
            }
    }
}
