/*
 * Builds a fingerprint's meta-info text: a type line from the class code (codes outside 1..6 leave
 * the name empty), then only the amplitude for an arch (class 1), otherwise singular_pairs() loop
 * lines followed by as many delta lines, first pairs of each.
 */
#include "meta_info.h"

#include <sstream>

namespace velkor {

std::string meta_info_text(const FingerprintResult& f)
{
    static const char* const typeNames[7] = {"",           "Arch",        "Tented Arch", "Right Loop",
                                             "Left Loop",  "Double Loop", "Whorl"};
    std::ostringstream out;
    out << "Type : " << typeNames[f.fpClass >= 1 && f.fpClass <= 6 ? f.fpClass : 0] << "\n";
    if (f.fpClass == 1) {
        out << f.archAmplitude << "\n";
        return out.str();
    }
    const int pairs = f.singular_pairs();
    for (int k = 0; k < pairs; ++k)
        out << "Loop  : " << f.loops[k].x << "\t" << f.loops[k].y << "\n";
    for (int k = 0; k < pairs; ++k)
        out << "Delta : " << f.deltas[k].x << "\t" << f.deltas[k].y << "\n";
    return out.str();
}

} // namespace velkor
