#pragma once
// Ridge growth by repeated filtering with the filter bank.

#include <cstdint>
#include <vector>

#include "grid.h"
#include "orient_map.h"

namespace velkor {

// Which form computes the filter sums of a pass. Both give identical integers;
// the reference is the plain double loop with clamped indices.
enum class FilterForm { Reference, Fast };

// Fast, unless the environment sets VELKOR_REFERENCE_FILTER=1.
FilterForm default_filter_form();

class Filter_Image : public OrientMap {
public:
    Filter_Image();
    ~Filter_Image();

    void compute_filter_indices();
    void grow_mask();
    void filter_masked_first();
    void filter_masked();
    void filter_all();

    // The sums of one pass into filterOutput (window cells; only masked ones if
    // maskedOnly) by the plain double loop with clamped indices.
    void compute_filter_sums_reference(bool maskedOnly);
    // The fast form of a whole pass (sums, copy, rescaling, binarising at 55).
    // False, with nothing changed, if ridgeImage holds a value other than 0 and 100;
    // the pass must then be made by the reference form.
    bool filter_pass_fast(bool maskedOnly);

    IntGrid orientationIndex = nullptr;
    IntGrid frequencyIndex = nullptr;
    FloatGrid growthMask = nullptr;

    FilterForm filterForm = default_filter_form();

    // Bytes held by the fast form's working buffers (for the memory figures).
    size_t fast_form_bytes() const
    {
        return ridgeBytes.capacity() + packedSlot.capacity() * sizeof(int32_t) + packedWeights.capacity();
    }

private:
    // Sums, copy into ridgeImage, rescale to 0..100, binarise at 55.
    void filter_pass(bool maskedOnly);
    // Forgets the fast form's per-fingerprint filter cache.
    void begin_fast_fingerprint();

    // Fast form working state (filter_pass_fast.cpp): the ridge pattern as bytes
    // with padded rows, and the filters of the current fingerprint as padded bytes.
    std::vector<uint8_t> ridgeBytes;
    std::vector<int32_t> packedSlot;     // per bank filter: offset in packedWeights, -1 if not packed
    std::vector<int8_t> packedWeights;
};

} // namespace velkor
