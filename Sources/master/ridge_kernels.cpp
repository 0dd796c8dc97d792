// The plain ridge kernel and the choice of the kernel of the process.
#include "ridge_kernels.h"

#include <cstdlib>

#include "fast_forms.h"
#include "ridge_row_loop.h"

namespace velkor {

namespace {

inline int32_t dot_plain(const uint8_t* pattern, const int8_t* weights, int blocks)
{
    int32_t sum = 0;
    // Sums every byte of every block; the padding weights are zero, so only the filter's own
    // weights count.
    for (int x = 0; x < blocks * kPackedBlock; ++x)
        sum += int32_t(pattern[x]) * weights[x];
    return sum;
}

RowRange sum_row_plain(const RidgeRowJob& job) { return sum_row_with(job, dot_plain); }


} // namespace

const RidgeKernel& plain_ridge_kernel()
{
    static const RidgeKernel kernel{"plain", sum_row_plain};
    return kernel;
}

int available_ridge_kernels(const RidgeKernel* kernels[], int capacity)
{
    // Never writes past capacity; the plain kernel always comes first, so a capacity of 1 or more
    // gives a count of at least 1.
    int count = 0;
    auto add = [&](const RidgeKernel& k) {
        if (count < capacity)
            kernels[count++] = &k;
    };
    add(plain_ridge_kernel());
#if defined(VELKOR_X86_KERNELS)
    if (processor_has(InstructionSet::Avx2))
        add(avx2_ridge_kernel());
    if (processor_has(InstructionSet::Avx512Vnni))
        add(avx512_vnni_ridge_kernel());
#endif
    return count;
}

const RidgeKernel& choose_ridge_kernel(const char* noSimd)
{
    const RidgeKernel* kernels[4];
    const int count = available_ridge_kernels(kernels, 4);
    // The kernels the processor has, from the plain one up (fast_forms.h's rule).
    return switch_value_on(noSimd) ? plain_ridge_kernel() : *kernels[count - 1];
}

const RidgeKernel& chosen_ridge_kernel()
{
    // A function-local static: the environment is read and the kernel chosen once, at the first
    // call.
    static const RidgeKernel& chosen = choose_ridge_kernel(std::getenv("VELKOR_NO_SIMD"));
    return chosen;
}

} // namespace velkor
