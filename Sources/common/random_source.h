#pragma once
// Random sources. Every stream is a small state word owned by whoever draws (the
// rand_r recurrence), so a seed reproduces it: the master synthesis of a worker,
// and the impression steps of each master or input image.

#include <cstdint>

// Advances the state word and returns a value in 0..2147483647.
uint32_t next_random(uint32_t& state);

// next_random reduced to one of the 1000 values k/999 (0 and 1 included).
double random_unit(uint32_t& state);

// One draw of the impression stream: k = next_random(state), reduced to one of the
// 1000 values (k mod 1000) / 999, in single precision.
float impression_random_unit(uint32_t& state);

// Tests may replace the draws of every impression stream (nullptr restores them).
using UnitSource = float (*)();
void set_impression_random_source(UnitSource source);

// The seed of stream k of item n of a job with seed s: the low 32 bits of
// splitmix64(s * 0x9E3779B97F4A7C15 + n * 0xBF58476D1CE4E5B9 + k), all in unsigned
// 64-bit arithmetic with s taken as its unsigned 32-bit value. Streams: 0 the class
// draw, 1 the master, 2 the impressions.
uint32_t stream_seed(uint32_t s, int64_t n, uint64_t k);

// a if a > b, else b (equal values and NaN give b).
float larger_of(float a, float b);

// atan2(v[1], v[0]) in double precision, rounded to single precision.
float vector_angle(const float v[2]);
