// Every ridge kernel this processor has against the reference form of a pass, bit
// for bit, over a table of filter sides (tiny ones, the installed bank's range, the
// edges of 32 and 64), patterns (all 0, all 100, random) and weights (the loader's
// range, and a uniform 100 that comes near the limit of the AVX2 kernel's 16-bit
// lanes), with and without a growth mask. The bank mixes sides, down to 1 and 0, so
// neighbouring cells read windows of different starts and block counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cv_type_converter.h"
#include "filter_image.h"
#include "packed_filter_bank.h"
#include "ridge_kernels.h"
#include "synthesis_resources.h"

using velkor::Filter_Image;
using velkor::FilterForm;
using velkor::RidgeKernel;

namespace {

constexpr int kFrequencies = 3; // rows 1 and 2 are selected (row 0 never is)
constexpr int kOrientations = 4;

enum class Pattern { AllZero, AllHundred, Random };
enum class Weights { LoaderRange, AllHundred };

// A small grid (100 x 110 cells) and a small bank whose largest filter has side
// `side`: frequency row 1 holds filters of that side, row 2 smaller ones (down to
// 1) and one of side 0; row 0 (never selected) side 0.
velkor::GeneratorSettings small_grid()
{
    velkor::GeneratorSettings settings;
    settings.geometry.width = 70;
    settings.geometry.height = 80;
    settings.geometry.margin = 30;
    return settings;
}

int rows() { return small_grid().geometry.rows(); }
int cols() { return small_grid().geometry.cols(); }

std::shared_ptr<const velkor::SynthesisResources> make_bank(int side, Weights weights, std::mt19937& random)
{
    auto resources = std::make_shared<velkor::SynthesisResources>();
    velkor::FilterBank& bank = resources->filterBank;
    bank.reset(kFrequencies, kOrientations);
    std::uniform_int_distribution<int> loaderRange(-46, 54);
    for (int f = 0; f < kFrequencies; ++f) {
        for (int o = 0; o < kOrientations; ++o) {
            const int n = f == 0 || (f == 2 && o == 3) ? 0 : (f == 1 ? side : std::max(1, side - 1 - 2 * o));
            bank.sizes[f][o] = n;
            if (n == 0)
                continue;
            IntGrid K(n, n);
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l)
                    K[k][l] = weights == Weights::AllHundred ? 100 : loaderRange(random);
            bank.filters[f][o] = std::move(K);
        }
    }
    bank.update_largest_side();
    return resources;
}

// Random filter choices, pattern and mask, the same for every form.
void fill(Filter_Image& g, Pattern pattern, bool masked, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int i = 0; i < rows(); ++i)
        for (int j = 0; j < cols(); ++j) {
            const int degree = int(random() % 360);
            g.orientationMap[i][j] = float((degree + 0.5) * 3.14159265358979 / 180.0);
            g.densityMap[i][j] = random() % 2 ? 0.5f : 0.51f; // rows 1 and 2
            g.ridgeImage[i][j] = pattern == Pattern::AllZero      ? 0
                                 : pattern == Pattern::AllHundred ? 100
                                                                  : (random() % 5 < 2 ? 100 : 0);
            g.filterOutput[i][j] = 100;
            g.growthMask[i][j] = masked && random() % 7 == 0 ? 0.0f : 1.0f;
        }
    g.compute_filter_indices();
}

bool same(const IntGrid& a, const IntGrid& b) { return std::memcmp(a[0], b[0], sizeof(int32_t) * size_t(rows()) * cols()) == 0; }

std::vector<const RidgeKernel*> kernels()
{
    const RidgeKernel* list[4];
    const int count = velkor::available_ridge_kernels(list, 4);
    return {list, list + count};
}

} // namespace

TEST(KernelTable, EveryKernelMatchesTheReferenceBitForBit)
{
    const int sides[] = {1, 2, 13, 17, 23, 31, 32, 33, 41, 63, 64, 65};
    const Pattern patterns[] = {Pattern::AllZero, Pattern::AllHundred, Pattern::Random};
    std::mt19937 random(2024);
    for (int side : sides)
        for (Weights weights : {Weights::LoaderRange, Weights::AllHundred}) {
            const auto resources = make_bank(side, weights, random);
            ASSERT_FALSE(resources->filterBank.packed().has_wide_filters()) << "side " << side;
            for (Pattern pattern : patterns)
                for (bool masked : {false, true}) {
                    const std::string where = "side " + std::to_string(side) + ", weights " +
                                              std::to_string(int(weights)) + ", pattern " +
                                              std::to_string(int(pattern)) + (masked ? ", masked" : "");
                    const uint32_t seed = random();
                    Filter_Image reference(small_grid(), resources);
                    reference.filterForm = FilterForm::Reference;
                    fill(reference, pattern, masked, seed);
                    masked ? reference.filter_masked() : reference.filter_all();
                    for (const RidgeKernel* kernel : kernels()) {
                        SCOPED_TRACE(where + ", kernel " + kernel->name);
                        Filter_Image fast(small_grid(), resources);
                        fast.filterForm = FilterForm::Fast;
                        fast.ridgeKernel = kernel;
                        fill(fast, pattern, masked, seed);
                        // The pass of filter_masked, or of filter_all with its last
                        // rescaling, which leaves a pattern of both 0 and 100 as it is.
                        bool bothValues = false;
                        ASSERT_TRUE(fast.filter_pass_fast(masked, &bothValues));
                        if (!masked && !bothValues)
                            normalize_grid_percent(fast.ridgeImage);
                        EXPECT_TRUE(same(reference.filterOutput, fast.filterOutput));
                        EXPECT_TRUE(same(reference.ridgeImage, fast.ridgeImage));
                    }
                }
        }
}

TEST(KernelChoice, NewestUnlessSimdIsSwitchedOff)
{
    const std::vector<const RidgeKernel*> list = kernels();
    ASSERT_FALSE(list.empty());
    EXPECT_STREQ(list.front()->name, "plain");
    EXPECT_EQ(&velkor::choose_ridge_kernel("1"), &velkor::plain_ridge_kernel());
    EXPECT_EQ(&velkor::choose_ridge_kernel(nullptr), list.back());
    EXPECT_EQ(&velkor::choose_ridge_kernel("0"), list.back());
    const char* noSimd = std::getenv("VELKOR_NO_SIMD");
    EXPECT_EQ(&velkor::chosen_ridge_kernel(), &velkor::choose_ridge_kernel(noSimd));
#if defined(__x86_64__)
    // Tell which kernels this run covered; the x86 ones only where the processor has them.
    std::string names;
    for (const RidgeKernel* k : list)
        names += std::string(" ") + k->name;
    RecordProperty("kernels", names);
    std::printf("ridge kernels on this processor:%s\n", names.c_str());
#endif
}
