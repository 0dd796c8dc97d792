#pragma once
// Thinning and neighbourhood pieces of the minutiae finder, shared by its reference
// thinning (minutiae.cpp) and its fast thinning (minutiae_thinning_fast.cpp).
//
// A skeleton is held as an 8-bit 0/1 image with a one-pixel background frame, so
// every pixel of the picture has eight neighbours. The ring of neighbours runs
// counter-clockwise on screen from east: E, NE, N, NW, W, SW, S, SE; a pixel's
// neighbour code has bit k set when ring neighbour k is set.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace minutiae::detail {

constexpr int ringRow[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int ringCol[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// The four border sides in the order a thinning round deletes them (north, south,
// east, west), by the ring index of the neighbour that must be background.
constexpr int thinningSides[4] = {2, 6, 0, 4};

// Half the number of changes between set and unset going once around the ring.
inline int crossing_number_of_ring(const int v[8])
{
    int changes = 0;
    for (int k = 0; k < 8; ++k)
        changes += v[k] != v[(k + 1) % 8];
    return changes / 2;
}

// Yokoi's 8-connectivity number: the sum over the four edge neighbours k of
// x'k - x'k x'(k+1) x'(k+2), with x' = 1 - x. 1 means the pixel is simple: removing
// it changes no connectivity.
inline int connectivity_number(const int v[8])
{
    int n = 0;
    for (int k = 0; k < 8; k += 2) {
        const int a = 1 - v[k], b = 1 - v[(k + 1) % 8], c = 1 - v[(k + 2) % 8];
        n += a - a * b * c;
    }
    return n;
}

inline int neighbour_count(const int v[8])
{
    int n = 0;
    for (int k = 0; k < 8; ++k)
        n += v[k];
    return n;
}

// The neighbour code of the pixel at p in an image whose rows are stride bytes
// apart.
inline int neighbour_code(const uint8_t* p, int stride)
{
    return p[1] | p[1 - stride] << 1 | p[-stride] << 2 | p[-1 - stride] << 3 | p[-1] << 4 | p[stride - 1] << 5 |
           p[stride] << 6 | p[stride + 1] << 7;
}

// The ring functions over all 256 neighbour codes.
struct NeighbourTables {
    uint8_t crossing[256];
    uint8_t deletable[4][256]; // per thinning side: a simple border pixel that is no end
};
const NeighbourTables& neighbour_tables();

// Directional parallel thinning of a framed 0/1 image, in place. The reference
// examines every pixel on every side of every round; the fast form keeps a list of
// the set pixels and decides each by its neighbour code. Both give the same
// skeleton.
void thin_padded_reference(cv::Mat& padded);
void thin_padded_fast(cv::Mat& padded);
// The fast form on a skeleton from which the pixels `cleared` were taken away: only
// their neighbours can have become removable. The same as thinning it again.
void rethin_padded_fast(cv::Mat& padded, const std::vector<cv::Point>& cleared);

// True when the environment sets VELKOR_REFERENCE_MINUTIAE=1: the minutiae finder
// then thins with the reference form.
bool use_reference_thinning();

} // namespace minutiae::detail
