// The fast form of the thinning (the reference is in minutiae.cpp): only border
// pixels are examined, kept in a list that the deletions extend to the pixels they
// uncover, and whether a pixel may go is looked up by its neighbour code. A side's
// deletions are collected before any is made, as in the reference, so the skeleton
// is the same.
#include <algorithm>
#include <vector>

#include "minutiae_thinning.h"

namespace minutiae::detail {

const NeighbourTables& neighbour_tables()
{
    static const NeighbourTables tables = [] {
        NeighbourTables t{};
        for (int code = 0; code < 256; ++code) {
            int v[8];
            for (int k = 0; k < 8; ++k)
                v[k] = (code >> k) & 1;
            t.crossing[code] = uint8_t(crossing_number_of_ring(v));
            for (int s = 0; s < 4; ++s)
                t.deletable[s][code] =
                    v[thinningSides[s]] == 0 && neighbour_count(v) >= 2 && connectivity_number(v) == 1;
        }
        return t;
    }();
    return tables;
}

namespace {

// Thins from a list of candidate pixels (none listed twice; listed marks them).
// Every deletion lists the set pixels it uncovers, which have become border pixels.
void thin_from(cv::Mat& padded, std::vector<int>& candidates, std::vector<uint8_t>& listed)
{
    const NeighbourTables& tables = neighbour_tables();
    uint8_t* data = padded.data;
    const int stride = int(padded.step);
    const int edgeOffsets[4] = {1, -stride, -1, stride};
    int sideOffsets[4];
    for (int s = 0; s < 4; ++s)
        sideOffsets[s] = ringRow[thinningSides[s]] * stride + ringCol[thinningSides[s]];

    std::vector<int> doomed;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int s = 0; s < 4; ++s) {
            doomed.clear();
            const uint8_t* deletable = tables.deletable[s];
            const int side = sideOffsets[s];
            for (int offset : candidates)
                if (data[offset] && !data[offset + side] && deletable[neighbour_code(data + offset, stride)])
                    doomed.push_back(offset);
            for (int offset : doomed)
                data[offset] = 0;
            // What a deletion uncovers becomes a border pixel.
            for (int offset : doomed)
                for (int e : edgeOffsets) {
                    const int n = offset + e;
                    if (data[n] && !listed[size_t(n)]) {
                        listed[size_t(n)] = 1;
                        candidates.push_back(n);
                    }
                }
            changed = changed || !doomed.empty();
        }
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](int offset) { return data[offset] == 0; }),
                         candidates.end());
    }
}

} // namespace

void thin_padded_fast(cv::Mat& padded)
{
    CV_Assert(padded.type() == CV_8UC1 && padded.isContinuous());
    // The first candidates: the set pixels with an unset edge neighbour. A pixel
    // whose four edge neighbours are set is a border pixel of no side and cannot go.
    const int stride = int(padded.step);
    std::vector<uint8_t> listed(padded.total(), 0);
    std::vector<int> candidates;
    for (int r = 1; r < padded.rows - 1; ++r) {
        const uint8_t* p = padded.ptr<uint8_t>(r);
        for (int c = 1; c < padded.cols - 1; ++c)
            if (p[c] && !(p[c + 1] && p[c - 1] && p[c + stride] && p[c - stride])) {
                candidates.push_back(r * stride + c);
                listed[size_t(r * stride + c)] = 1;
            }
    }
    thin_from(padded, candidates, listed);
}

void rethin_padded_fast(cv::Mat& padded, const std::vector<cv::Point>& cleared)
{
    CV_Assert(padded.type() == CV_8UC1 && padded.isContinuous());
    const int stride = int(padded.step);
    std::vector<uint8_t> listed(padded.total(), 0);
    std::vector<int> candidates;
    for (const cv::Point& p : cleared)
        for (int k = 0; k < 8; ++k) {
            const int n = (p.y + ringRow[k]) * stride + p.x + ringCol[k];
            if (padded.data[n] && !listed[size_t(n)]) {
                listed[size_t(n)] = 1;
                candidates.push_back(n);
            }
        }
    thin_from(padded, candidates, listed);
}

} // namespace minutiae::detail
