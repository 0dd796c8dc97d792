#pragma once
// Ridge growth by repeated filtering with the filter bank.

#include "grid.h"
#include "orient_map.h"

namespace velkor {

class Filter_Image : public OrientMap {
public:
    Filter_Image();
    ~Filter_Image();

    void compute_filter_indices();
    void grow_mask();
    void filter_masked_first();
    void filter_masked();
    void filter_all();

    IntGrid orientationIndex = nullptr;
    IntGrid frequencyIndex = nullptr;
    FloatGrid growthMask = nullptr;
};

} // namespace velkor
