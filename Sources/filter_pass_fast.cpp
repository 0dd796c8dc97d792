// Fast form of the filter sums of a pass (see filter_image.cpp for the contract).
#include "filter_image.h"

namespace velkor {

void Filter_Image::begin_fast_fingerprint() {}

void Filter_Image::compute_filter_sums_fast(bool maskedOnly) { compute_filter_sums_reference(maskedOnly); }

} // namespace velkor
