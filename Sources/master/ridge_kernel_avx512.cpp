// The AVX-512 VNNI ridge kernel (x86 only; this source alone is compiled with
// AVX-512 F, BW, VL and VNNI and runs only where the processor has them). Pattern
// bytes (0/1) times filter bytes, 64 at a time, added four by four into 32-bit
// lanes (vpdpbusd): no intermediate can overflow. Cells go four at a time, so the
// sixteen lanes of four cells are added across in one short sequence.
#include <immintrin.h>

#include "ridge_row_loop.h"

namespace velkor {

namespace {

// The sixteen partial sums of one cell, in two chains of multiply-adds. The usual
// block counts run straight through (neighbouring cells mostly have filters of the
// same side, so the jump is well predicted).
inline __m512i cell_lanes(const uint8_t* pattern, const int8_t* weights, int blocks)
{
    __m512i even = _mm512_setzero_si512();
    __m512i odd = _mm512_setzero_si512();
    auto step = [&](__m512i& acc, int b) {
        acc = _mm512_dpbusd_epi32(acc, _mm512_loadu_si512(pattern + b * kPackedBlock),
                                  _mm512_load_si512(weights + b * kPackedBlock));
    };
    switch (blocks) {
    default:
        for (int b = 0; b < blocks; ++b)
            step(even, b);
        return even;
    case 8: step(odd, 7); [[fallthrough]];
    case 7: step(even, 6); [[fallthrough]];
    case 6: step(odd, 5); [[fallthrough]];
    case 5: step(even, 4); [[fallthrough]];
    case 4: step(odd, 3); [[fallthrough]];
    case 3: step(even, 2); [[fallthrough]];
    case 2: step(odd, 1); [[fallthrough]];
    case 1: step(even, 0);
    }
    return _mm512_add_epi32(even, odd);
}

// Sixteen lanes to eight. (The zero-masking extracts keep GCC 12 from warning
// about the plain ones.)
inline __m256i fold(__m512i lanes)
{
    return _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, lanes, 0),
                            _mm512_maskz_extracti64x4_epi64(0xFF, lanes, 1));
}

inline int32_t dot_avx512_vnni(const uint8_t* pattern, const int8_t* weights, int blocks)
{
    const __m256i half = fold(cell_lanes(pattern, weights, blocks));
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return _mm_cvtsi128_si32(x);
}

RowRange sum_row_avx512_vnni(const RidgeRowJob& job)
{
    const ptrdiff_t stride = job.stride;
    auto lanes = [&](int j) {
        const PackedFilter f = job.filters[job.keys[j]];
        return cell_lanes(job.strip + j * stride + f.start, job.weights + f.offset, int(f.blocks));
    };
    // Four cells at a time, each computed whatever the mask says and stored only
    // where it is exactly 1.0. A wide filter's cell reads block 0 (zeros) and is
    // overwritten by the caller.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i hundred = _mm_set1_epi32(100);
    int j = job.first;
    for (; j + 3 <= job.last; j += 4) {
        const __mmask8 keep =
            job.mask ? _mm_cmp_ps_mask(_mm_loadu_ps(job.mask + j), one, _CMP_EQ_OQ) : __mmask8(0xF);
        const __m256i pair01 = _mm256_hadd_epi32(fold(lanes(j)), fold(lanes(j + 1)));
        const __m256i pair23 = _mm256_hadd_epi32(fold(lanes(j + 2)), fold(lanes(j + 3)));
        const __m256i quad = _mm256_hadd_epi32(pair01, pair23);
        const __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(quad), _mm256_extracti128_si256(quad, 1));
        _mm_mask_storeu_epi32(job.out + j, keep, _mm_mullo_epi32(sums, hundred));
    }
    for (; j <= job.last; ++j)
        if (!job.mask || job.mask[j] == 1.0f) {
            const PackedFilter f = job.filters[job.keys[j]];
            job.out[j] = 100 * dot_avx512_vnni(job.strip + j * stride + f.start, job.weights + f.offset,
                                               int(f.blocks));
        }
    return row_range(job);
}

} // namespace

const RidgeKernel& avx512_vnni_ridge_kernel()
{
    static const RidgeKernel kernel{"avx512-vnni", sum_row_avx512_vnni};
    return kernel;
}

} // namespace velkor
