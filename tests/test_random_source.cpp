/*
 * Checks the program's pseudo-random helpers against fixed numbers. next_random advances a 32-bit
 * state and returns at most 2^31 - 1. random_unit and impression_random_unit turn one draw into
 * k/999, with k the draw modulo 1000. stream_seed derives a starting state from three numbers. The
 * impression draw reads from a source that can be swapped; the test puts the default back by
 * passing nullptr.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "random_source.h"

TEST(RandomSource, NextRandomFollowsTheRecurrence)
{
    uint32_t state = 0;
    EXPECT_EQ(next_random(state), 1012484u);
    EXPECT_EQ(state, 2802067423u);
    EXPECT_EQ(next_random(state), 1716955679u);
    EXPECT_EQ(state, 3256818826u);
}

TEST(RandomSource, ThreeStepsAdvanceAsOneAffineStep)
{
    // The state wraps modulo 2^32, so seed 4294967295 checks the affine map across the wrap.
    for (uint32_t seed : {1u, 42u, 123456789u, 4294967295u}) {
        uint32_t state = seed;
        const uint32_t value = next_random(state);
        EXPECT_EQ(state, seed * 2155723957u + 2802067423u);
        EXPECT_LE(value, 2147483647u);
    }
}

TEST(RandomSource, RandomUnitReachesBothEnds)
{
    // Find states whose next draw gives k = 0 and k = 999.
    bool sawZero = false, sawOne = false;
    // The loop stops once both ends are seen; the 200000-seed bound ends it if one never appears.
    for (uint32_t seed = 0; seed < 200000 && !(sawZero && sawOne); ++seed) {
        uint32_t probe = seed, state = seed;
        const uint32_t k = next_random(probe) % 1000u;
        const double u = random_unit(state);
        // random_unit must move the state exactly as one next_random call does.
        EXPECT_EQ(state, probe);
        EXPECT_EQ(u, double(k) / 999.0);
        if (k == 0) {
            EXPECT_EQ(u, 0.0);
            sawZero = true;
        }
        if (k == 999) {
            EXPECT_EQ(u, 1.0);
            sawOne = true;
        }
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

namespace {
float fixedDraw() { return 0.25f; }
}

TEST(RandomSource, ImpressionUnitIsInjectableAndInRange)
{
    uint32_t state = 7u;
    set_impression_random_source(fixedDraw);
    // An injected source supplies the value and leaves the state untouched: 7 stays 7.
    EXPECT_EQ(impression_random_unit(state), 0.25f);
    EXPECT_EQ(state, 7u);
    // nullptr restores the default draw, so the state advances again from here.
    set_impression_random_source(nullptr);
    for (int i = 0; i < 2000; ++i) {
        const float u = impression_random_unit(state);
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        // Rounding u * 999 recovers k; the exact equality then shows every value lies on the
        // 1000-point grid k/999.
        const float k = std::round(u * 999.0f);
        ASSERT_EQ(u, float(double(k) / 999.0));
    }
}

// The table of the fast form against the division of the reference, for every
// value and along a stream (both advance the state alike).
TEST(RandomSource, ImpressionUnitTableEqualsTheDivision)
{
    for (uint32_t k = 0; k < 1000; ++k) {
        // volatile keeps the division from being folded away, so it is done at run time in double
        // and then rounded to float, as each table entry must be.
        volatile double numerator = k;
        ASSERT_EQ(random_detail::impressionUnits[k], float(numerator / 999.0)) << k;
    }
    uint32_t fast = 123u, reference = 123u;
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(impression_random_unit(fast), impression_random_unit_reference(reference)) << i;
    EXPECT_EQ(fast, reference);
}

// Values computed once with an independent script (Python integers masked to 64
// bits, following the definition of splitmix64 and of stream_seed).
TEST(RandomSource, StreamSeedFixedValues)
{
    EXPECT_EQ(stream_seed(0u, 0, 0), 2065550767u);
    EXPECT_EQ(stream_seed(1u, 1, 2), 667019315u);
    EXPECT_EQ(stream_seed(20240601u, 1, 0), 2597698912u);
    EXPECT_EQ(stream_seed(20240601u, 1, 1), 4230668206u);
    EXPECT_EQ(stream_seed(20240601u, 1, 2), 75993970u);
    EXPECT_EQ(stream_seed(4294967295u, 2147483647, 2), 162553196u);
    EXPECT_EQ(stream_seed(12345u, 16777217, 1), 2628578330u);
    // The first impression draw of that stream: k = 220281297, k mod 1000 = 297.
    uint32_t state = stream_seed(20240601u, 1, 2);
    EXPECT_EQ(impression_random_unit(state), float(297.0 / 999.0));
}

TEST(RandomSource, LargerOfAndVectorAngle)
{
    EXPECT_EQ(larger_of(3.0f, 2.0f), 3.0f);
    EXPECT_EQ(larger_of(2.0f, 3.0f), 3.0f);
    // 0 and -0 compare equal, so larger_of returns its second argument, which only the sign bit
    // shows.
    EXPECT_EQ(std::signbit(larger_of(0.0f, -0.0f)), true);  // equal: the second argument
    EXPECT_EQ(std::signbit(larger_of(-0.0f, 0.0f)), false);
    // With a NaN first argument the result is the second argument, 1.0.
    EXPECT_EQ(larger_of(std::nanf(""), 1.0f), 1.0f);

    const float up[2] = {0.0f, 1.0f};
    const float left[2] = {-1.0f, 0.0f};
    const float origin[2] = {0.0f, 0.0f};
    EXPECT_EQ(vector_angle(up), float(M_PI / 2));
    EXPECT_EQ(vector_angle(left), float(M_PI));
    // The zero vector gives angle 0.
    EXPECT_EQ(vector_angle(origin), 0.0f);
}
