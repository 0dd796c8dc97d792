#pragma once
// Ridge growth by repeated filtering with the filter bank.

#include <cstdint>
#include <vector>

#include "grid.h"
#include "orient_map.h"
#include "ridge_kernels.h"

namespace velkor {
class FilterBank;
}

namespace velkor {

// Which form computes the filter sums of a pass. Both give identical integers;
// the reference is the plain double loop with clamped indices.
enum class FilterForm { Reference, Fast };

// Fast, unless the environment sets VELKOR_REFERENCE_FILTER=1.
FilterForm default_filter_form();

class Filter_Image : public OrientMap {
public:
    Filter_Image(const GeneratorSettings& settings, std::shared_ptr<const SynthesisResources> resources);

    // The filter bank of the resources (an empty bank without resources).
    const FilterBank& bank() const;

    // Also the filter key of every cell (frequency row * orientations + column),
    // which the fast passes read: indices changed by hand after this call are seen
    // by the reference form only.
    void compute_filter_indices();
    void grow_mask();
    void filter_masked_first();
    void filter_masked();
    void filter_all();

    // The sums of one pass into filterOutput (window cells; only masked ones if
    // maskedOnly) by the plain double loop with clamped indices.
    void compute_filter_sums_reference(bool maskedOnly);
    // The fast form of a whole pass (sums, copy, rescaling, binarising at 55).
    // False, with nothing changed, if ridgeImage holds a value other than 0 and 100,
    // no bank is loaded or the window is empty; the pass must then be made by the
    // reference form. (A bank changed in place by hand must be packed again,
    // FilterBank::repack.) bothValues tells whether the result holds both 0 and 100.
    bool filter_pass_fast(bool maskedOnly, bool* bothValues = nullptr);
    // The dilation by the plain scans, and its fast form (false, with nothing
    // changed, if the mask holds a value other than 0.0 and 1.0).
    void grow_mask_reference();
    bool grow_mask_fast();

    IntGrid orientationIndex;
    IntGrid frequencyIndex;
    FloatGrid growthMask;

    FilterForm filterForm = default_filter_form();
    // The kernel of the fast form (tests and benchmarks set each one in turn).
    const RidgeKernel* ridgeKernel = &chosen_ridge_kernel();

    // Bytes held by the fast form's working buffers (for the memory figures).
    size_t fast_form_bytes() const
    {
        return strip.capacity() + filterKeys.capacity() * sizeof(uint16_t) + maskBytes.capacity() +
               maskColumns.capacity();
    }

private:
    // Sums, copy into ridgeImage, rescale to 0..100, binarise at 55. True if the
    // fast form made it and the result holds both 0 and 100.
    bool filter_pass(bool maskedOnly);
    bool pattern_holds_0_and_100_only_and_both() const;

    // The filter key of every cell, row by row (compute_filter_indices).
    std::vector<uint16_t> filterKeys;
    // Fast form working state: the column strips of the pattern around the window
    // rows (filter_pass_fast.cpp); the mask as bytes and the state of each column
    // scan (grow_mask_fast.cpp).
    std::vector<uint8_t> strip;
    std::vector<uint8_t> maskBytes;
    std::vector<uint8_t> maskColumns;
};

} // namespace velkor
