#pragma once
// Random sources. The master synthesis draws from small per-object state words
// (the rand_r recurrence), so a seed reproduces a worker's stream; the impression
// steps draw from the C library's shared generator.

#include <cstdint>

// Advances the state word and returns a value in 0..2147483647.
uint32_t next_random(uint32_t& state);

// next_random reduced to one of the 1000 values k/999 (0 and 1 included).
double random_unit(uint32_t& state);

// One C library rand() reduced to one of the 1000 values k/999, in single precision.
float shared_random_unit();

// Tests may replace the draw behind shared_random_unit (nullptr restores rand()).
using SharedUnitSource = float (*)();
void set_shared_random_source(SharedUnitSource source);

// a if a > b, else b (equal values and NaN give b).
float larger_of(float a, float b);

// atan2(v[1], v[0]) in double precision, rounded to single precision.
float vector_angle(const float v[2]);
