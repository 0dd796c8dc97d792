// Ridge growth: grow_mask's edge cases, the window border rule, and the fast
// filtering form proven identical to the reference form after every pass.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generator.h"
#include "master_test_support.h"
#include "packed_filter_bank.h"
#include "synthesis_resources.h"

using velkor::FilterForm;
using velkor::Generator;

namespace {

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new MasterEnvironment);

int rows() { return RunSettings.gridRows(); }
int cols() { return RunSettings.gridCols(); }
int max_filter_size() { return test_resources()->filterBank.maxFilterSize; }

template <typename T>
bool grids_equal(const Grid<T>& a, const Grid<T>& b)
{
    return std::memcmp(a[0], b[0], sizeof(T) * size_t(rows()) * cols()) == 0;
}

void clear_mask(Generator& g)
{
    for (int i = 0; i < rows(); ++i)
        for (int j = 0; j < cols(); ++j)
            g.growthMask[i][j] = 0.0f;
}

} // namespace

TEST(GrowMask, BackwardFillStopsBeforeColumnZero)
{
    reset_master_settings();
    ASSERT_GE(max_filter_size() / 2, 5);
    Generator g(job_settings(), test_resources());
    clear_mask(g);
    const int h = max_filter_size() / 2;
    // A 4 x 4 seed block at rows 100..103, columns 5..8.
    for (int i = 100; i < 104; ++i)
        for (int j = 5; j < 9; ++j)
            g.growthMask[i][j] = 1.0f;
    g.grow_mask();
    EXPECT_EQ(g.growthMask[100][0], 0.0f);
    for (int j = 1; j <= 8 + h + 1; ++j)
        EXPECT_EQ(g.growthMask[101][j], 1.0f) << j;
    EXPECT_EQ(g.growthMask[101][8 + h + 2], 0.0f);
    // Rows: the backward fill of the column step also stops at row 1.
    EXPECT_EQ(g.growthMask[100 - h][5], 1.0f);
    EXPECT_EQ(g.growthMask[100 - h - 1][5], 0.0f);
}

TEST(GrowMask, CellAfterAnExtendedRunIsNotExamined)
{
    reset_master_settings();
    Generator g(job_settings(), test_resources());
    clear_mask(g);
    const int h = max_filter_size() / 2;
    // Row 200: a run at columns 40..41 ends at column 42; an isolated one sits at
    // column 42 + h + 1, which the scan skips, so the row step does not extend it.
    // It lies in a column of its own, so the column step extends it vertically only.
    const int row = 200, lone = 42 + h + 1;
    g.growthMask[row][40] = g.growthMask[row][41] = 1.0f;
    g.growthMask[row][lone] = 1.0f;
    g.grow_mask();
    EXPECT_EQ(g.growthMask[row][lone - 1], 1.0f);  // end of the forward fill (42 + h)
    EXPECT_EQ(g.growthMask[row][lone + 1], 0.0f);  // the lone cell was not extended
    EXPECT_EQ(g.growthMask[row - 1][lone], 1.0f);  // but its column was
}

TEST(GrowMask, RunsTouchingTheLastColumnOrRowAreNotExtended)
{
    reset_master_settings();
    Generator g(job_settings(), test_resources());
    clear_mask(g);
    const int h = max_filter_size() / 2;
    const int C = cols(), R = rows();
    for (int j = C - 3; j < C; ++j)
        g.growthMask[50][j] = 1.0f;
    for (int i = R - 2; i < R; ++i)
        g.growthMask[i][100] = 1.0f;
    g.grow_mask();
    // Backward fills happen; nothing wraps into the next row or column.
    EXPECT_EQ(g.growthMask[50][C - 3 - h], 1.0f);
    EXPECT_EQ(g.growthMask[51][0], 0.0f);
    EXPECT_EQ(g.growthMask[R - 2 - h][100], 1.0f);
    EXPECT_EQ(g.growthMask[0][101], 0.0f);
}

// The fast dilation against the reference scans on random masks, from a few seeds
// to nearly full, with runs touching every edge; and a mask holding another value,
// which the fast form leaves to the reference.
TEST(GrowMask, FastFormMatchesTheReferenceScans)
{
    reset_master_settings();
    Generator reference(job_settings(), test_resources()), fast(job_settings(), test_resources());
    reference.filterForm = FilterForm::Reference;
    fast.filterForm = FilterForm::Fast;
    std::mt19937 random(5);
    for (int density : {1, 20, 200, 600, 950, 1000}) { // per mille of ones
        SCOPED_TRACE(density);
        for (int i = 0; i < rows(); ++i)
            for (int j = 0; j < cols(); ++j)
                reference.growthMask[i][j] = fast.growthMask[i][j] = int(random() % 1000) < density ? 1.0f : 0.0f;
        for (int n = 0; n < 2; ++n) {
            reference.grow_mask();
            fast.grow_mask();
            ASSERT_TRUE(grids_equal(reference.growthMask, fast.growthMask)) << "dilation " << n;
        }
    }
    for (Generator* g : {&reference, &fast}) {
        clear_mask(*g);
        g->growthMask[100][100] = 1.0f;
        g->growthMask[100][103] = 0.5f;
        g->growthMask[200][7] = -0.0f;
    }
    EXPECT_FALSE(fast.grow_mask_fast());
    reference.grow_mask();
    fast.grow_mask();
    EXPECT_TRUE(grids_equal(reference.growthMask, fast.growthMask));
}

TEST(FilterIndices, OrientationAndDensityExamples)
{
    reset_master_settings();
    Generator g(job_settings(), test_resources());
    struct Case {
        int degrees;
        float density;
        int column;
        int row;
    };
    const Case cases[] = {{1, 0.2f, 0, 80}, {2, 0.25f, 1, 75}, {3, 0.5f, 3, 50}, {90, 0.2f, 90, 80},
                          {179, 0.2f, 178, 80}, {180, 0.2f, 0, 80}, {0, 0.99f, 0, 1},
                          // Outside 0.01 <= d < 1 the row is kept inside the bank.
                          {0, 0.005f, 0, 99}, {0, 1.0f, 0, 99}};
    for (const Case& c : cases) {
        g.orientationMap[20][20] = float(c.degrees) * 0.017453292f;
        g.densityMap[20][20] = c.density;
        g.compute_filter_indices();
        EXPECT_EQ(g.orientationIndex[20][20], c.column) << c.degrees;
        EXPECT_EQ(g.frequencyIndex[20][20], c.row) << c.density;
    }
}

// Runs the pipeline up to the growth on a generator in the reference form and one
// in the fast form per kernel of this processor, and compares ridgeImage,
// filterOutput and growthMask after every growth operation.
class FastFormEquality : public ::testing::TestWithParam<std::tuple<int, uint32_t>> {};

TEST_P(FastFormEquality, EveryPassAndTheMasterMatchTheReference)
{
    reset_master_settings();
    const auto [fpClass, seed] = GetParam();
    RunSettings.ClassDistr = fpClass;
    const velkor::RidgeKernel* kernels[4];
    const int kernelCount = velkor::available_ridge_kernels(kernels, 4);
    Generator reference(job_settings(), test_resources());
    reference.filterForm = FilterForm::Reference;
    std::vector<std::unique_ptr<Generator>> fast;
    std::vector<Generator*> all{&reference};
    for (int k = 0; k < kernelCount; ++k) {
        fast.push_back(std::make_unique<Generator>(job_settings(), test_resources()));
        fast.back()->filterForm = FilterForm::Fast;
        fast.back()->ridgeKernel = kernels[k];
        all.push_back(fast.back().get());
    }
    for (Generator* g : all) {
        g->randomState = seed;
        g->choose_class();
        g->place_singular_points();
        g->draw_correction_tables();
        g->plant_seeds();
        g->compute_orientation_map();
        ASSERT_TRUE(g->load_density_map());
        g->compute_filter_indices();
    }
    using Step = void (Generator::*)();
    const Step steps[] = {&Generator::grow_mask, &Generator::filter_masked_first, &Generator::grow_mask,
                          &Generator::filter_masked, &Generator::grow_mask, &Generator::filter_masked,
                          &Generator::grow_mask, &Generator::filter_all, &Generator::filter_all,
                          &Generator::filter_all};
    int index = 0;
    for (Step step : steps) {
        (reference.*step)();
        for (int k = 0; k < kernelCount; ++k) {
            Generator& f = *fast[k];
            (f.*step)();
            SCOPED_TRACE(std::string("kernel ") + kernels[k]->name + ", after step " + std::to_string(index));
            ASSERT_TRUE(grids_equal(reference.ridgeImage, f.ridgeImage));
            ASSERT_TRUE(grids_equal(reference.filterOutput, f.filterOutput));
            ASSERT_TRUE(grids_equal(reference.growthMask, f.growthMask));
        }
        ++index;
    }
    // The next master of each, image against image.
    ASSERT_TRUE(reference.make_master());
    for (int k = 0; k < kernelCount; ++k) {
        ASSERT_TRUE(fast[k]->make_master());
        EXPECT_EQ(cv::norm(reference.masterImage, fast[k]->masterImage, cv::NORM_INF), 0.0) << kernels[k]->name;
    }
}

INSTANTIATE_TEST_SUITE_P(ClassesAndSeeds, FastFormEquality,
                         ::testing::Combine(::testing::Range(1, 7), ::testing::Values(7u, 123456789u)));

// Cases the real growth never meets: a pattern with values other than 0 and 100,
// a filter whose weights do not fit in a byte, and a filter of side 0.
TEST(FastFormEquality, UnusualPatternsAndFilters)
{
    reset_master_settings();
    RunSettings.ClassDistr = 3;
    // A bank of this test's own, changed by hand below.
    auto resources = std::make_shared<velkor::SynthesisResources>();
    ASSERT_EQ(velkor::load_filter_bank(RunSettings.filterBankDir, RunSettings.bankFrequencyCount,
                                       RunSettings.bankOrientationCount, BankSource::PackWhenCurrent,
                                       resources->filterBank)
                  .failure,
              ResourceFailure::None);
    resources->densityMaps = test_resources()->densityMaps;
    velkor::FilterBank& bank = resources->filterBank;
    Generator reference(job_settings(), resources), fast(job_settings(), resources);
    reference.filterForm = FilterForm::Reference;
    fast.filterForm = FilterForm::Fast;
    for (Generator* g : {&reference, &fast}) {
        g->randomState = 99;
        g->choose_class();
        g->place_singular_points();
        g->draw_correction_tables();
        g->plant_seeds();
        g->compute_orientation_map();
        ASSERT_TRUE(g->load_density_map());
    }
    reference.compute_filter_indices();
    const int m = reference.frequencyIndex[200][130], o = reference.orientationIndex[200][130];
    const int side = bank.sizes[m][o];
    IntGrid heavy(side, side);
    for (int k = 0; k < side; ++k)
        for (int l = 0; l < side; ++l)
            heavy[k][l] = (k + l) % 3 == 0 ? 1000 : -700;
    bank.filters[m][o] = std::move(heavy);
    const int m2 = reference.frequencyIndex[300][60], o2 = reference.orientationIndex[300][60];
    const bool distinct = m2 != m || o2 != o;
    if (distinct)
        bank.sizes[m2][o2] = 0;
    bank.repack(); // the bank was changed by hand
    for (Generator* g : {&reference, &fast})
        g->compute_filter_indices();

    // Grey levels in the pattern: the fast form hands the pass to the reference.
    for (Generator* g : {&reference, &fast}) {
        for (int i = 0; i < rows(); ++i)
            for (int j = 0; j < cols(); ++j)
                g->ridgeImage[i][j] = (i * 7 + j * 3) % 101;
        g->filter_all();
    }
    EXPECT_TRUE(grids_equal(reference.ridgeImage, fast.ridgeImage));
    EXPECT_TRUE(grids_equal(reference.filterOutput, fast.filterOutput));
    // 0 and 100 only: the fast form runs, with the heavy filter on its plain path.
    for (Generator* g : {&reference, &fast})
        g->filter_all();
    EXPECT_TRUE(grids_equal(reference.ridgeImage, fast.ridgeImage));
    EXPECT_TRUE(grids_equal(reference.filterOutput, fast.filterOutput));
    if (distinct) {
        EXPECT_EQ(fast.filterOutput[300][60], 0);
    }
}

#include "../tools/print_measure.h"
#include "../tools/ridge_measure.h"

// What the product must look like, measured: ridges 8.1 to 9.3 px apart like an
// adult finger's at 500 ppi, in every third of the print, that follow the
// orientation field (few edges along the ridges, many across), the whole area
// covered, and a white window border.
TEST(GrownMasters, RidgePeriodOrientationCoverageAndFrame)
{
    reset_master_settings();
    uint32_t state = 77;
    double periodSum = 0, along = 0, across = 0;
    int measured = 0;
    print_measure::PeriodSurvey windows;
    for (int n = 0; n < 12; ++n) {
        // One master of each class in turn, the master stream running on.
        RunSettings.ClassDistr = 1 + n % 6;
        Generator g(job_settings(), test_resources());
        g.randomState = state;
        ASSERT_TRUE(g.make_master());
        state = g.randomState;
        const RidgeMeasure m = measure_ridges(g);
        ASSERT_GT(m.periods, 100);
        periodSum += m.mean_period();
        ++measured;
        cv::Mat gray;
        g.masterImage.convertTo(gray, CV_8U);
        windows.add(print_measure::survey_periods(gray, print_measure::printed_area_mask(gray)));
        along += m.alongEdges;
        across += m.acrossEdges;
        EXPECT_EQ(g.ridgeImage[0][0], 0) << "black frame, master " << n;
        EXPECT_EQ(g.ridgeImage[rows() - 1][cols() - 1], 0) << "black frame, master " << n;
        // Every 32 x 32 window of the area holds ridges and valleys (15 to 85 %).
        for (int y = 15; y + 32 <= 15 + RunSettings.fpHeight; y += 32)
            for (int x = 15; x + 32 <= 15 + RunSettings.fpWidth; x += 32) {
                int ridge = 0;
                for (int i = 0; i < 32; ++i)
                    for (int j = 0; j < 32; ++j)
                        ridge += g.ridgeImage[y + i][x + j] == 100;
                EXPECT_GT(ridge, 150) << "master " << n << " window " << y << "," << x;
                EXPECT_LT(ridge, 870) << "master " << n << " window " << y << "," << x;
            }
    }
    const double period = periodSum / measured;
    EXPECT_GT(period, 8.1);
    EXPECT_LT(period, 9.3);
    // The 32 x 32 windows by FFT: the mean in the band, no third above 9.6 px, and
    // about half the windows in the band (53 % over 100 masters; a few masters
    // scatter more).
    EXPECT_GT(windows.mean(), 8.1);
    EXPECT_LT(windows.mean(), 9.3);
    EXPECT_GT(windows.band_share(), 0.45);
    for (int third = 0; third < 3; ++third)
        EXPECT_LT(windows.third_mean(third), 9.6) << third;
    EXPECT_LT(along, 0.7 * across);
}
