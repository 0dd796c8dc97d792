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
        RunSettings.densityMapCount = 2000;
    }
};

} // namespace

TEST_F(MasterDraws, FixedClassDrawsNothingFromTheClassStream)
{
    RunSettings.ClassDistr = 4;
    Generator g;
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
    Generator g;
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
    Generator g;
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
    Generator g;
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
    Generator g;
    g.fpClass = 1;
    for (const auto& [r, text] : std::vector<std::pair<double, std::string>>{{0.0, "1.2"}, {500.0 / 999.0, "1.95075"}, {1.0, "2.7"}}) {
        g.archAmplitude = float(1.5 * r + 1.2);
        std::ostringstream out;
        g.write_meta_info(out);
        EXPECT_EQ(out.str(), "Type : Arch\n" + text + "\n");
    }
}

TEST_F(MasterDraws, CorrectionTables)
{
    struct Range {
        int fpClass;
        double aLo, aHi, bLo, bHi;
    };
    const Range ranges[] = {{2, -kPi / 2, -kPi / 4, kPi / 4, kPi / 2},
                            {3, -kPi / 2, -kPi / 4, kPi / 3, kPi / 3 + kPi / 4},
                            {4, -2 * kPi / 3, -2 * kPi / 3 + kPi / 4, 5 * kPi / 18, 5 * kPi / 18 + kPi / 4},
                            {5, -kPi / 3, -kPi / 4, 2 * kPi / 9, 2 * kPi / 9 + kPi / 12},
                            {6, -kPi / 3, -kPi / 4, 2 * kPi / 9, 2 * kPi / 9 + kPi / 12}};
    Generator g;
    for (const Range& range : ranges) {
        for (uint32_t seed : {3u, 4u, 5u}) {
            g.fpClass = range.fpClass;
            g.randomState = seed;
            for (int k = 0; k < 9; ++k)
                g.loopCorrection2[k] = g.deltaCorrection2[k] = -99.0f;
            g.draw_correction_tables();
            const bool two = range.fpClass >= 5;
            EXPECT_EQ(g.randomState, advanced(seed, two ? 4 : 2));
            const std::vector<double> r = replay(seed, 4);
            const float a = float(r[0] * (range.aHi - range.aLo) + range.aLo);
            const float b = float(r[1] * (range.bHi - range.bLo) + range.bLo);
            const double c = 0.6666667f;
            EXPECT_NEAR(g.loopCorrection1[0], float(a - kPi), 1e-6);
            EXPECT_EQ(g.loopCorrection1[1], float(c * a - 3 * kPi / 4));
            EXPECT_EQ(g.loopCorrection1[2], float(-kPi / 2));
            EXPECT_EQ(g.loopCorrection1[3], float(c * b - kPi / 4));
            EXPECT_NEAR(g.loopCorrection1[4], b, 1e-6);
            EXPECT_EQ(g.loopCorrection1[5], float(c * b + kPi / 4));
            EXPECT_EQ(g.loopCorrection1[6], float(kPi / 2));
            EXPECT_EQ(g.loopCorrection1[7], float(c * a + 3 * kPi / 4));
            EXPECT_EQ(g.loopCorrection1[8], float(a + kPi));
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(g.deltaCorrection1[k], float(-kPi + k * kPi / 4));
            if (two) {
                const float a2 = float(r[2] * kPi / 12 + kPi / 18);
                const float b2 = float(r[3] * kPi / 12 + kPi / 6);
                EXPECT_EQ(g.loopCorrection2[0], float(a2 - kPi));
                EXPECT_EQ(g.loopCorrection2[4], b2);
                EXPECT_EQ(g.deltaCorrection2[8], float(kPi));
            } else {
                EXPECT_EQ(g.loopCorrection2[0], -99.0f); // the second pair is untouched
            }
        }
    }
    g.fpClass = 1;
    g.randomState = 8;
    g.draw_correction_tables();
    EXPECT_EQ(g.randomState, 8u);
}

TEST_F(MasterDraws, SeedsCountAndPlace)
{
    Generator g;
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
