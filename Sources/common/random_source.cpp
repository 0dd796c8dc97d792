#include "random_source.h"

#include <cmath>
#include <cstdlib>

uint32_t next_random(uint32_t& state)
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

double random_unit(uint32_t& state)
{
    const uint32_t k = next_random(state) % 1000u;
    return double(k) / 999.0;
}

namespace {
SharedUnitSource sharedSource = nullptr;
}

void set_shared_random_source(SharedUnitSource source) { sharedSource = source; }

float shared_random_unit()
{
    if (sharedSource)
        return sharedSource();
    const int k = std::rand() % 1000;
    return float(double(k) / 999.0);
}

float larger_of(float a, float b) { return a > b ? a : b; }

float vector_angle(const float v[2]) { return float(std::atan2(double(v[1]), double(v[0]))); }
