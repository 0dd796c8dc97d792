#pragma once
// Random sources. Every stream is a small state word owned by whoever draws (the
// rand_r recurrence), so a seed reproduces it: the master synthesis of a worker,
// and the impression steps of each master or input image.

#include <array>
#include <cstddef>
#include <cstdint>

// Advances the state word and returns a value in 0..2147483647.
inline uint32_t next_random(uint32_t& state)
{
    uint32_t s = state;
    s = s * 1103515245u + 12345u;
    uint32_t result = (s / 65536u) % 2048u;
    s = s * 1103515245u + 12345u;
    result = (result << 10) ^ ((s / 65536u) % 1024u);
    s = s * 1103515245u + 12345u;
    result = (result << 10) ^ ((s / 65536u) % 1024u);
    state = s;
    return result;
}

// next_random reduced to one of the 1000 values k/999 (0 and 1 included).
double random_unit(uint32_t& state);

// Tests may replace the draws of every impression stream (nullptr restores them).
using UnitSource = float (*)();
void set_impression_random_source(UnitSource source);

namespace random_detail {
// float(k / 999.0) for k = 0..999, worked out by the compiler: an impression takes
// tens of thousands of draws, and a table read costs less than the division.
constexpr std::array<float, 1000> impression_units()
{
    std::array<float, 1000> units{};
    for (int k = 0; k < 1000; ++k)
        units[std::size_t(k)] = float(double(k) / 999.0);
    return units;
}
inline constexpr std::array<float, 1000> impressionUnits = impression_units();
extern UnitSource impressionTestSource;
} // namespace random_detail

// One draw of the impression stream: k = next_random(state), reduced to one of the
// 1000 values (k mod 1000) / 999, in single precision.
inline float impression_random_unit(uint32_t& state)
{
    if (random_detail::impressionTestSource)
        return random_detail::impressionTestSource();
    return random_detail::impressionUnits[next_random(state) % 1000u];
}
// The same with the division done on the spot (the reference form of the table).
float impression_random_unit_reference(uint32_t& state);

// The seed of stream k of item n of a job with seed s: the low 32 bits of
// splitmix64(s * 0x9E3779B97F4A7C15 + n * 0xBF58476D1CE4E5B9 + k), all in unsigned
// 64-bit arithmetic with s taken as its unsigned 32-bit value.
uint32_t stream_seed(uint32_t s, int64_t n, uint64_t k);

// The random streams of an item (a fingerprint, or an input image of an
// impressions-only job), each with an id of its own, so that a new stream never
// shifts the draws of another:
//   Class        k = 0   the class draw (index seeds)
//   Master       k = 1   the master (index seeds)
//   Impressions  k = 2   the specified impression steps: one stream per item,
//                        which every impression of it continues
//   Sensor       k = 3 + i for impression i (1-based)
//   every later id      k = id * 2^32 + i for impression i
// None marks a step that draws nothing.
enum class Stream : uint32_t {
    Class = 0,
    Master = 1,
    Impressions = 2,
    Sensor = 3,
    // Ids of later impression steps follow here, one each, never reused.
    TestMark = 4,
    // The capture from the skin (skin_capture.h): the finger's skin features, drawn
    // once per item (impression 0), and each impression's stages.
    SkinFeatures = 5,
    Contact = 6,
    Placement = 7,
    SkinDistortion = 8,
    Moisture = 9,
    SkinRender = 10,
    None = 0xFFFFFFFFu,
};

// stream_seed of `stream` for impression i (1-based; ignored by the streams of a
// whole item) of item n.
uint32_t stream_seed(uint32_t s, int64_t n, Stream stream, int impression = 0);

// a if a > b, else b (equal values and NaN give b).
float larger_of(float a, float b);

// atan2(v[1], v[0]) in double precision, rounded to single precision.
float vector_angle(const float v[2]);
