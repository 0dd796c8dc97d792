#pragma once
// The meta-info file of a fingerprint: "Type : <class>", then the arch's amplitude
// or the "Loop  : x<TAB>y" and "Delta : x<TAB>y" lines, floats written as a stream
// writes them by default.
//
// Its points are in the fingerprint area's coordinates as the synthesis drew them:
// the master image's pixel (x + 15, y + 15) for the default geometry, whose margin
// puts the area 15 pixels in from the image's corner (the manifest and the library
// give points in the image's own pixels).

#include <string>

#include "fingerprint_result.h"

namespace velkor {

std::string meta_info_text(const FingerprintResult& fingerprint);

} // namespace velkor
