#pragma once
// The natural synthesis's state in a generator: the ridge direction and period of
// every cell and the growth that makes the ridges from them (natural_flow.h,
// natural_ridges.h). Made at the generator's first natural master, reused after.

#include <vector>

#include "grid.h"
#include "natural_ridges.h"

namespace velkor {

struct NaturalMaster {
    NaturalMaster(int rows, int cols)
        : direction(rows, cols), period(rows, cols), coarseDirection((rows + 1) / 2, (cols + 1) / 2),
          coarsePeriod((rows + 1) / 2, (cols + 1) / 2),
          coarse((rows + 1) / 2, (cols + 1) / 2, NaturalFilterBank::coarse()),
          fine(rows, cols, NaturalFilterBank::fine())
    {
        // Measured on 30 masters (tools/master_lab): coarse passes at threshold 0.03
        // until at most 20 cells change (20 passes at most) give mindtct 1.5 endings
        // per bifurcation and 0.26 minutiae per mm2; threshold 0 gave 1.0, 0.05 gave
        // 2.1; 12, 16 or 30 passes changed the measures by less than their spread
        // over the masters, and a second fine pass changed nothing they see. The fine
        // pass takes no hysteresis: its ridges are then the filters' own, with
        // smoother edges.
        growth.maxPasses = 20;
        growth.settledCells = 20;
        growth.threshold = 0.03;
        fineGrowth.minPasses = fineGrowth.maxPasses = 1;
        fineGrowth.threshold = 0.03;
        fineGrowth.hysteresis = 0.0;
    }

    FloatGrid direction; // radians in [0, pi)
    FloatGrid period;    // pixels
    // The same at half the resolution: every second cell, half the period.
    FloatGrid coarseDirection;
    FloatGrid coarsePeriod;
    NaturalRidges coarse;
    NaturalRidges fine;
    NaturalGrowthOptions growth;
    NaturalGrowthOptions fineGrowth;
    int passes = 0;      // made for the last master
    std::vector<int> changes; // cells changed by each pass of the last master
};

} // namespace velkor
