/*
 * Implements the draws and seeds the header declares. Unit draws reduce next_random to one of 1000
 * values k/999, and the impression reference form first defers to the test hook. stream_seed mixes
 * the job seed, the item number and a stream id through splitmix64, so each stream of each item
 * starts from a state word of its own.
 */
#include "random_source.h"

#include <cmath>

double random_unit(uint32_t& state)
{
    const uint32_t k = next_random(state) % 1000u;
    return double(k) / 999.0;
}

namespace {

uint64_t splitmix64(uint64_t x)
{
    uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

UnitSource random_detail::impressionTestSource = nullptr;

void set_impression_random_source(UnitSource source) { random_detail::impressionTestSource = source; }

float impression_random_unit_reference(uint32_t& state)
{
    if (random_detail::impressionTestSource)
        return random_detail::impressionTestSource();
    // Same reduction as the inline table read, so both forms give equal floats for equal state: k
    // = 1998 gives 998/999.
    const uint32_t k = next_random(state) % 1000u;
    return float(double(k) / 999.0);
}

uint32_t stream_seed(uint32_t s, int64_t n, uint64_t k)
{
    const uint64_t x = uint64_t(s) * 0x9E3779B97F4A7C15ull + uint64_t(n) * 0xBF58476D1CE4E5B9ull + k;
    return uint32_t(splitmix64(x));
}

float larger_of(float a, float b) { return a > b ? a : b; }

float vector_angle(const float v[2]) { return float(std::atan2(double(v[1]), double(v[0]))); }

uint32_t stream_seed(uint32_t s, int64_t n, Stream stream, int impression)
{
    const uint64_t id = uint64_t(stream);
    if (stream == Stream::Class || stream == Stream::Master || stream == Stream::Impressions)
        return stream_seed(s, n, id);
    if (stream == Stream::Sensor)
        return stream_seed(s, n, 3 + uint64_t(impression));
    // Later ids put the id in the upper 32 bits and the impression in the lower, e.g. TestMark,
    // impression 2: k = 4 * 2^32 + 2.
    return stream_seed(s, n, (id << 32) + uint64_t(uint32_t(impression)));
}
