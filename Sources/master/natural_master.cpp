// The natural master's ridges: the class (the same draw as the classic synthesis),
// the natural layout, the orientation model's field for it and its turn, the
// period field, a random start and the growth until it settles; every draw from
// the master stream after the class draw, in this order. The classic grids the
// later steps read are set as the classic synthesis leaves them: ridgeImage holds
// 100 on ridges and 0 elsewhere, orientationIndex and frequencyIndex the natural
// filter of every cell (its whole degree and its period row).
#include <algorithm>

#include "generator.h"
#include "natural_flow.h"
#include "natural_master.h"

namespace velkor {

void Generator::make_natural_ridges()
{
    const int rows = geometry().rows(), cols = geometry().cols();
    if (!natural)
        natural = std::make_unique<NaturalMaster>(rows, cols);
    NaturalMaster& n = *natural;

    choose_class();
    draw_natural_layout(*this, randomState);
    compute_orientation_map();
    turn_orientation(*this, randomState, n.direction);
    draw_period_field(*this, randomState, n.period);

    for (int i = 0; i < n.coarseDirection.rows(); ++i)
        for (int j = 0; j < n.coarseDirection.cols(); ++j) {
            n.coarseDirection[i][j] = n.direction[2 * i][2 * j];
            n.coarsePeriod[i][j] = 0.5f * n.period[2 * i][2 * j];
        }
    n.coarse.set_fields(n.coarseDirection, n.coarsePeriod);
    n.coarse.start_from_random(randomState, n.growth);
    n.passes = n.coarse.grow(n.growth, &n.changes);
    n.fine.set_fields(n.direction, n.period);
    n.fine.start_from_coarse(n.coarse);
    n.fine.grow(n.fineGrowth);
    n.fine.copy_pattern(ridgeImage);
    const std::vector<uint16_t>& keys = n.fine.keys();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const int key = keys[size_t(i) * cols + j];
            orientationIndex[i][j] = key % NaturalFilterBank::orientations;
            frequencyIndex[i][j] = key / NaturalFilterBank::orientations;
        }
}

} // namespace velkor
