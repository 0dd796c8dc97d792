// The AVX2 ridge kernel (x86 only; this source alone is compiled with -mavx2 and
// runs only where the processor has AVX2). Pattern bytes (0/1) times filter bytes,
// 32 at a time with 16-bit products (vpmaddubsw); packed filters are made so that
// the 16-bit lanes cannot overflow.
#include <immintrin.h>

#include "ridge_row_loop.h"

namespace velkor {

namespace {

// Sums of pairs of products, in 16-bit lanes; the usual block counts run straight
// through (neighbouring cells mostly have filters of the same side).
inline __m256i cell_lanes(const uint8_t* pattern, const int8_t* weights, int blocks)
{
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
    auto step = [&](__m256i& acc, int b) {
        const uint8_t* p = pattern + b * kPackedBlock;
        const int8_t* w = weights + b * kPackedBlock;
        const __m256i low = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                                 _mm256_load_si256(reinterpret_cast<const __m256i*>(w)));
        const __m256i high = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)),
                                                  _mm256_load_si256(reinterpret_cast<const __m256i*>(w + 32)));
        acc = _mm256_add_epi16(acc, _mm256_add_epi16(low, high));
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
    return _mm256_add_epi16(even, odd);
}

inline int32_t dot_avx2(const uint8_t* pattern, const int8_t* weights, int blocks)
{
    const __m256i sum8 = _mm256_madd_epi16(cell_lanes(pattern, weights, blocks), _mm256_set1_epi16(1));
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(sum8), _mm256_extracti128_si256(sum8, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return _mm_cvtsi128_si32(x);
}

RowRange sum_row_avx2(const RidgeRowJob& job) { return sum_row_with(job, dot_avx2); }

} // namespace

const RidgeKernel& avx2_ridge_kernel()
{
    static const RidgeKernel kernel{"avx2", sum_row_avx2};
    return kernel;
}

} // namespace velkor
