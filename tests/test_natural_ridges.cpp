// The natural synthesis: its fast growth gives the reference's pattern after every
// pass (with every kernel of this processor, on whole masters and on tiny and
// uniform grids), later passes sum only cells whose window saw a change, the
// filters are zero-mean, the flow's turn keeps the singular points where the meta
// file says, and a natural master is a function of the seed and its number.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "generator.h"
#include "natural_flow.h"
#include "natural_master.h"
#include "random_source.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

velkor::GeneratorSettings natural_settings(int fpClass = 0)
{
    velkor::GeneratorSettings settings;
    settings.ridges = velkor::RidgeSynthesis::Natural;
    settings.classDistribution = fpClass;
    return settings;
}

// Fields of a natural master of class fpClass from seed (its layout, turn and
// period), made by a generator without data.
struct Fields {
    velkor::Generator g;
    velkor::NaturalMaster m;
    explicit Fields(int fpClass, uint32_t seed)
        : g(natural_settings(fpClass)), m(g.geometry().rows(), g.geometry().cols())
    {
        g.randomState = seed;
        g.classRandomState = seed;
        g.choose_class();
        velkor::draw_natural_layout(g, g.randomState);
        g.compute_orientation_map();
        velkor::turn_orientation(g, g.randomState, m.direction);
        velkor::draw_period_field(g, g.randomState, m.period);
    }
};

// Grows `fast` with each kernel and the reference side by side from one start,
// comparing the pattern and the changed count after every pass.
void expect_forms_agree(const FloatGrid& direction, const FloatGrid& period, const velkor::NaturalFilterBank& bank,
                        const std::vector<uint8_t>& start, int passes, double threshold)
{
    const velkor::RidgeKernel* kernels[4];
    const int kernelCount = velkor::available_ridge_kernels(kernels, 4);
    velkor::NaturalGrowthOptions options;
    options.threshold = threshold;
    velkor::NaturalRidges reference(direction.rows(), direction.cols(), bank);
    reference.form = velkor::NaturalForm::Reference;
    reference.set_fields(direction, period);
    reference.set_pattern(start);
    reference.set_thresholds(options.threshold, options.hysteresis);
    std::vector<std::unique_ptr<velkor::NaturalRidges>> fast;
    for (int k = 0; k < kernelCount; ++k) {
        fast.push_back(std::make_unique<velkor::NaturalRidges>(direction.rows(), direction.cols(), bank));
        fast.back()->ridgeKernel = kernels[k];
        fast.back()->set_fields(direction, period);
        fast.back()->set_pattern(start);
        fast.back()->set_thresholds(options.threshold, options.hysteresis);
    }
    for (int p = 0; p < passes; ++p) {
        const int changed = reference.pass();
        for (int k = 0; k < kernelCount; ++k) {
            SCOPED_TRACE(std::string("kernel ") + kernels[k]->name + ", pass " + std::to_string(p + 1));
            ASSERT_EQ(fast[size_t(k)]->pass(), changed);
            ASSERT_TRUE(fast[size_t(k)]->pattern() == reference.pattern());
        }
    }
}

} // namespace

TEST(NaturalFilterBank, FiltersAreZeroMeanAndFitTheByteKernels)
{
    for (const velkor::NaturalFilterBank* bank :
         {&velkor::NaturalFilterBank::coarse(), &velkor::NaturalFilterBank::fine()}) {
        const velkor::FilterBank& filters = bank->filters();
        ASSERT_EQ(filters.frequencies(), velkor::NaturalFilterBank::periodRows);
        for (int m = 0; m < filters.frequencies(); m += 7)
            for (int o = 0; o < filters.orientations(); o += 13) {
                const int s = filters.sizes[m][o];
                ASSERT_EQ(s % 2, 1);
                ASSERT_LE(s, filters.maxFilterSize);
                long sum = 0;
                for (int k = 0; k < s; ++k)
                    for (int l = 0; l < s; ++l)
                        sum += filters.filters[m][o][k][l];
                EXPECT_EQ(sum, 0) << "row " << m << " orientation " << o;
                EXPECT_GT(bank->positive_sum(m * 180 + o), 0);
                EXPECT_FALSE(filters.packed().filter(m * 180 + o).wide);
            }
    }
    // Rows and columns of fields: nearest period row (kept in the bank), whole
    // degrees folded into 0..179.
    const velkor::NaturalFilterBank& fine = velkor::NaturalFilterBank::fine();
    EXPECT_EQ(fine.period_row(9.0f), 24);
    EXPECT_EQ(fine.period_row(9.07f), 25);
    EXPECT_EQ(fine.period_row(2.0f), 0);
    EXPECT_EQ(fine.period_row(40.0f), velkor::NaturalFilterBank::periodRows - 1);
    EXPECT_DOUBLE_EQ(fine.row_period(24), 9.0);
    EXPECT_EQ(velkor::NaturalFilterBank::orientation_column(float(kPi / 2)), 90);
    EXPECT_EQ(velkor::NaturalFilterBank::orientation_column(float(kPi) - 0.001f), 0);
    EXPECT_EQ(velkor::NaturalFilterBank::orientation_column(-0.1f), 174);
}

// Whole masters of three classes, every pass of the coarse growth and the fine
// pass, for every kernel.
TEST(NaturalRidges, FastFormMatchesTheReferenceAfterEveryPass)
{
    for (const auto& [fpClass, seed] : {std::pair{3, 11u}, {6, 12u}, {1, 13u}}) {
        SCOPED_TRACE("class " + std::to_string(fpClass));
        Fields f(fpClass, seed);
        for (int i = 0; i < f.m.coarseDirection.rows(); ++i)
            for (int j = 0; j < f.m.coarseDirection.cols(); ++j) {
                f.m.coarseDirection[i][j] = f.m.direction[2 * i][2 * j];
                f.m.coarsePeriod[i][j] = 0.5f * f.m.period[2 * i][2 * j];
            }
        velkor::NaturalRidges start(f.m.coarseDirection.rows(), f.m.coarseDirection.cols(),
                                    velkor::NaturalFilterBank::coarse());
        uint32_t state = seed;
        start.start_from_random(state, f.m.growth);
        expect_forms_agree(f.m.coarseDirection, f.m.coarsePeriod, velkor::NaturalFilterBank::coarse(), start.pattern(),
                           8, f.m.growth.threshold);
        start.set_fields(f.m.coarseDirection, f.m.coarsePeriod);
        start.grow(f.m.growth);
        velkor::NaturalRidges fine(f.m.direction.rows(), f.m.direction.cols(), velkor::NaturalFilterBank::fine());
        fine.start_from_coarse(start);
        expect_forms_agree(f.m.direction, f.m.period, velkor::NaturalFilterBank::fine(), fine.pattern(), 2,
                           f.m.fineGrowth.threshold);
    }
}

// Grids smaller than a filter (every read clamped), one row, uniform starts and
// stripes across the whole grid.
TEST(NaturalRidges, FastFormMatchesTheReferenceOnTinyAndUniformGrids)
{
    const velkor::NaturalFilterBank& bank = velkor::NaturalFilterBank::coarse();
    for (const auto& [rows, cols] : {std::pair{1, 1}, {1, 40}, {40, 1}, {5, 7}, {23, 31}}) {
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
        FloatGrid direction(rows, cols), period(rows, cols);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                direction[i][j] = float(0.05 * (i + 2 * j));
                period[i][j] = float(3.5 + 0.1 * i);
            }
        const size_t n = size_t(rows) * cols;
        std::vector<uint8_t> stripes(n), noise(n);
        uint32_t state = 5;
        for (size_t k = 0; k < n; ++k) {
            stripes[k] = (k / size_t(cols) / 2) % 2;
            noise[k] = random_unit(state) < 0.5;
        }
        for (const std::vector<uint8_t>& start :
             {std::vector<uint8_t>(n, 0), std::vector<uint8_t>(n, 1), stripes, noise})
            expect_forms_agree(direction, period, bank, start, 4, 0.03);
    }
}

// Zero-mean filters leave a uniform pattern as it is; after the first pass only
// cells near a change are summed, so a grown pattern costs far less than its
// number of passes times its cells.
TEST(NaturalRidges, UniformPatternsStayAndLaterPassesSumOnlyNearChanges)
{
    Fields f(4, 21);
    velkor::NaturalRidges ridges(f.m.direction.rows(), f.m.direction.cols(), velkor::NaturalFilterBank::fine());
    ridges.set_fields(f.m.direction, f.m.period);
    for (uint8_t value : {uint8_t(0), uint8_t(1)}) {
        const std::vector<uint8_t> uniform(f.m.direction.rows() * size_t(f.m.direction.cols()), value);
        ridges.set_pattern(uniform);
        EXPECT_EQ(ridges.pass(), 0);
        EXPECT_TRUE(ridges.pattern() == uniform);
    }

    velkor::Generator g(natural_settings(3));
    g.randomState = g.classRandomState = 8;
    g.make_natural_ridges();
    const velkor::NaturalMaster& m = *g.natural;
    const int64_t cells = int64_t(m.coarse.rows()) * m.coarse.cols();
    ASSERT_GE(m.passes, m.growth.minPasses);
    ASSERT_EQ(m.changes.size(), size_t(m.passes));
    EXPECT_TRUE(m.passes == m.growth.maxPasses || m.changes.back() <= m.growth.settledCells);
    EXPECT_LT(m.coarse.cellsComputed, cells * m.passes * 3 / 4);
    EXPECT_LE(m.changes.back(), m.changes.front() / 20);
}

// The turned field keeps every singular point: the winding of the ridge direction
// around a small circle is +1/2 turn at each core and -1/2 at each delta, and
// around the border of the grid it is the sum of those (0 for every class: no
// other point appeared).
TEST(NaturalFlow, TurnKeepsTheSingularPointsOfTheMetaFile)
{
    auto winding = [](const FloatGrid& field, double x, double y, double radius) {
        double total = 0;
        const int steps = int(8 * radius);
        auto at = [&](int k) {
            const double a = 2 * kPi * k / steps;
            const int col = int(std::lround(x + radius * std::cos(a)));
            const int row = int(std::lround(y - radius * std::sin(a)));
            return double(field[std::clamp(row, 0, field.rows() - 1)][std::clamp(col, 0, field.cols() - 1)]);
        };
        for (int k = 0; k < steps; ++k) {
            double d = at(k + 1) - at(k);
            d -= kPi * std::round(d / kPi); // directions are modulo pi
            total += d;
        }
        return total / (2 * kPi);
    };
    for (int fpClass = 2; fpClass <= 6; ++fpClass)
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("class " + std::to_string(fpClass) + " seed " + std::to_string(seed));
            Fields f(fpClass, seed * 31);
            const int offset = f.g.geometry().offset;
            const int pairs = fpClass >= 5 ? 2 : 1;
            std::vector<std::pair<SingularPoint, double>> points;
            for (int k = 0; k < pairs; ++k) {
                points.push_back({f.g.loops[k], 0.5});
                points.push_back({f.g.deltas[k], -0.5});
            }
            for (const auto& [p, index] : points) {
                // Closer than the circle to another point, the circle holds both.
                double nearest = 1e9;
                for (const auto& other : points)
                    if (&other.first != &p && (other.first.x != p.x || other.first.y != p.y))
                        nearest = std::min(nearest, double(std::hypot(other.first.x - p.x, other.first.y - p.y)));
                if (nearest < 12)
                    continue;
                EXPECT_NEAR(winding(f.m.direction, p.x + offset, p.y + offset, 5), index, 1e-6)
                    << p.x << ", " << p.y;
            }
            double inside = 0;
            for (const auto& point : points)
                inside += point.second;
            // The area's border: a loop around the whole working grid.
            double border = 0;
            const int rows = f.g.geometry().rows(), cols = f.g.geometry().cols();
            std::vector<std::pair<int, int>> ring;
            for (int j = 0; j < cols - 1; ++j)
                ring.push_back({0, j});
            for (int i = 0; i < rows - 1; ++i)
                ring.push_back({i, cols - 1});
            for (int j = cols - 1; j > 0; --j)
                ring.push_back({rows - 1, j});
            for (int i = rows - 1; i > 0; --i)
                ring.push_back({i, 0});
            for (size_t k = 0; k < ring.size(); ++k) {
                const auto [r0, c0] = ring[k];
                const auto [r1, c1] = ring[(k + 1) % ring.size()];
                double d = double(f.m.direction[r1][c1]) - double(f.m.direction[r0][c0]);
                d -= kPi * std::round(d / kPi);
                border += d;
            }
            EXPECT_NEAR(std::fabs(border / (2 * kPi)), std::fabs(inside), 1e-6);
        }
}

// Layouts stay inside the area and have the class's shape: a loop's delta below
// its core on the delta's side, a whorl's two cores close together.
TEST(NaturalFlow, LayoutsLieInsideTheAreaWithTheClassShape)
{
    for (int fpClass = 2; fpClass <= 6; ++fpClass) {
        velkor::Generator g(natural_settings(fpClass));
        g.choose_class();
        const double W = g.geometry().width, H = g.geometry().height;
        const int pairs = fpClass >= 5 ? 2 : 1;
        g.randomState = 1;
        for (int n = 0; n < 300; ++n) {
            velkor::draw_natural_layout(g, g.randomState);
            SCOPED_TRACE("class " + std::to_string(fpClass) + ", layout " + std::to_string(n));
            for (int k = 0; k < pairs; ++k)
                for (const SingularPoint& p : {g.loops[k], g.deltas[k]}) {
                    ASSERT_TRUE(p.x >= 0 && p.x < W && p.y >= 0 && p.y < H);
                    ASSERT_EQ(p.x, std::floor(p.x));
                }
            if (fpClass == 3) {
                EXPECT_LT(g.deltas[0].x, g.loops[0].x);
            } else if (fpClass == 4) {
                EXPECT_GT(g.deltas[0].x, g.loops[0].x);
            } else if (fpClass == 6) {
                EXPECT_LE(std::hypot(g.loops[0].x - g.loops[1].x, g.loops[0].y - g.loops[1].y), 42);
            }
            if (fpClass <= 4) {
                EXPECT_GT(g.deltas[0].y, g.loops[0].y);
            }
        }
    }
}

// With index seeds every master is drawn from the seed and its number alone: a
// generator that made other masters before, in another order, makes the same one.
TEST(NaturalMasters, AFunctionOfTheSeedAndTheNumber)
{
    auto master = [](velkor::Generator& g, int n) {
        g.classRandomState = stream_seed(9, n, 0);
        g.randomState = stream_seed(9, n, 1);
        g.make_natural_ridges();
        std::vector<int32_t> cells;
        for (int i = 0; i < g.geometry().rows(); ++i)
            cells.insert(cells.end(), g.ridgeImage[i], g.ridgeImage[i] + g.geometry().cols());
        return cells;
    };
    velkor::Generator a(natural_settings()), b(natural_settings());
    const auto a1 = master(a, 1), a2 = master(a, 2);
    const auto b2 = master(b, 2), b1 = master(b, 1);
    EXPECT_TRUE(a1 == b1);
    EXPECT_TRUE(a2 == b2);
    EXPECT_FALSE(a1 == a2);
    const long ridge = std::accumulate(a1.begin(), a1.end(), 0L) / 100;
    EXPECT_GT(ridge, long(a1.size()) * 4 / 10);
    EXPECT_LT(ridge, long(a1.size()) * 6 / 10);
}
