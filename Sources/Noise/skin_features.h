#pragma once
// The permanent features of one finger's skin, drawn once per master from a stream
// of their own and kept in the master's pixels, so that the impression's geometry
// carries them into every impression of that finger exactly as it carries the
// ridges:
//   - pores: small round openings on the ridges' centre lines, about one every
//     poreSpacing pixels along a ridge (each impression shows a share of them,
//     skin_render.h);
//   - incipient ridges: thin, broken ridges along the middle of wide valleys, in a
//     few patches of some fingers;
//   - creases: white lines across the ridges, a few per finger, most running
//     across the finger in its lower half; scars: on a few fingers, a short, wide,
//     ragged white line.
// The result is one 4-channel 8-bit image of the master's size (the "skin"):
//   [0] the master (0 ridge, 255 valley);
//   [1] 0 nothing; 1..poreIdCount a pore (its id); incipientBase..255 an incipient
//       ridge, its darkness (value - incipientBase) / (255 - incipientBase);
//   [2] crease or scar, 0 none .. 255 fully white;
//   [3] skin presence: 0 outside the master's printed area (the bounding box of its
//       ridges), rising to 255 over skinEdgeFade pixels inside it, so a print that
//       reaches the master's edge fades out there instead of ending in a cut.
//
// Draws, all from the stage's stream (impression_random_unit on its state, then
// hashes of one seed made from three draws): the crease count (one draw), each
// crease's start (2), direction (1), length (1), bend (1) and width (1); the scar's
// chance (1) and, when it is drawn, its start (2), direction, length and width; the
// incipient patches' count (1) and each one's centre (2) and radius (1); then three
// draws for the seed of every per-pixel choice (pore places and sizes, the incipient
// ridges' breaks, the scars' ragged edges).

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace noise {

constexpr int poreIdCount = 191;
constexpr int incipientBase = 192;
constexpr float poreSpacing = 9.0f;   // pixels along a ridge between pores
constexpr float skinEdgeFade = 14.0f; // pixels

struct SkinLine {
    std::vector<cv::Point2f> points; // the centre line, 2 px apart (master pixels)
    float width = 0;                 // full width at the middle (pixels)
    bool scar = false;
};

struct SkinPore {
    cv::Point2f centre; // master pixels
    float radius = 0;
    int id = 0;         // 1..poreIdCount
};

struct SkinFeatures {
    cv::Mat skin; // CV_8UC4, see above
    cv::Rect printed; // the master's printed area
    std::vector<SkinPore> pores;
    std::vector<SkinLine> lines; // creases, then the scar
    int incipientPatches = 0;
};

// The skin of a master (8-bit, 0 ridge, 255 valley; any size) from the stage's
// stream state.
SkinFeatures draw_skin_features(const cv::Mat& master, uint32_t state);

// Whether a pore shows in an impression: a hash of the impression's pore seed and
// the pore's id below `share` (0..1).
bool pore_shows(uint32_t poreSeed, int id, float share);

} // namespace noise
