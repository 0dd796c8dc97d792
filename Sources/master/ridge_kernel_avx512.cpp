// The AVX-512 VNNI ridge kernel (x86 only; this source alone is compiled with
// AVX-512 F, BW and VNNI and runs only where the processor has them). Pattern bytes
// (0/1) times filter bytes, 64 at a time, added four by four into 32-bit lanes
// (vpdpbusd): no intermediate can overflow.
#include <immintrin.h>

#include "ridge_row_loop.h"

namespace velkor {

namespace {

inline int32_t dot_avx512_vnni(const uint8_t* pattern, const int8_t* weights, int blocks)
{
    // Two sums, so that the multiply-adds of one cell form two short chains.
    __m512i acc = _mm512_setzero_si512();
    __m512i odd = _mm512_setzero_si512();
    int b = 0;
    for (; b + 1 < blocks; b += 2) {
        acc = _mm512_dpbusd_epi32(acc, _mm512_loadu_si512(pattern + b * kPackedBlock),
                                  _mm512_load_si512(weights + b * kPackedBlock));
        odd = _mm512_dpbusd_epi32(odd, _mm512_loadu_si512(pattern + (b + 1) * kPackedBlock),
                                  _mm512_load_si512(weights + (b + 1) * kPackedBlock));
    }
    if (b < blocks)
        acc = _mm512_dpbusd_epi32(acc, _mm512_loadu_si512(pattern + b * kPackedBlock),
                                  _mm512_load_si512(weights + b * kPackedBlock));
    acc = _mm512_add_epi32(acc, odd);
    // (The zero-masking extracts keep GCC 12 from warning about the plain ones.)
    const __m256i half = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, acc, 0),
                                          _mm512_maskz_extracti64x4_epi64(0xFF, acc, 1));
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return _mm_cvtsi128_si32(x);
}

RowRange sum_row_avx512_vnni(const RidgeRowJob& job) { return sum_row_with(job, dot_avx512_vnni); }

} // namespace

const RidgeKernel& avx512_vnni_ridge_kernel()
{
    static const RidgeKernel kernel{"avx512-vnni", sum_row_avx512_vnni};
    return kernel;
}

} // namespace velkor
