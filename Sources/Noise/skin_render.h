#pragma once
// An impression rendered from the skin: the finger's skin (skin_features.h) as the
// impression's geometry carried it into the sensor's frame, pressed on the plate
// with the contact strength and pressure of contact_region.h and the moisture of
// the impression, as an optical or a capacitive sensor records it.
//
// Per pixel, in this order (skin_render.cpp gives the numbers):
//   1. the ridge: the master's ridges smoothed into hills; the ridge's edge lies at
//      a level that falls with pressure and moisture (wider ridges) and wanders
//      with a fine pattern (ragged edges), with a grey flank; the ridge is mottled
//      inside;
//   2. moisture along the ridges: dry skin touches with the crests only, in dots
//      and fragments along each ridge; wet skin fills the valleys between
//      neighbouring ridges, which merge but stay darker than the water between
//      them;
//   3. pores: each pore of the skin shows as a bright spot on its ridge when a hash
//      of its id and the impression's pore seed falls below the impression's pore
//      share (fewer where the skin is wet, the sweat fills them);
//      incipient ridges: faint thin ridges in the valleys;
//   4. creases and scars: white across the ridges;
//   5. the contact: the darkness times the contact strength, the rim broken up by a
//      fine pattern where the contact is partial, and times the skin's presence;
//   6. the sensor: optical, a bright background from near white to saturated with
//      a gentle texture, residue (faint ridges of earlier touches outside the
//      finger), dust specks and, on some frames, a dark band at one edge, the
//      ridges dark; capacitive, a mid-grey background with irregular stripes
//      along rows and columns, a dark halo round the contact, the ridge contrast
//      falling with the pressure; both blurred and given pixel noise.
//
// Draws (impression_random_unit on the stage's own stream, in this order, whatever
// the sensor): the ridge level (1), roughness (1), mottle (1), the pore share (1),
// the pore depth (1), background (1), shading (1), its direction (1), blur (1),
// pixel noise (1), residue (1), residue shift (2), dust count (1), edge band (1),
// stripes (1), halo (1), halo width (1), and three draws for the seed of the
// per-pixel patterns: 21 draws.

#include <cstdint>
#include <opencv2/core.hpp>

#include "sensor_model.h"

namespace noise {

constexpr int skinRenderDrawCount = 21;

struct SkinRenderParameters {
    SensorKind kind = SensorKind::None;
    float ridge = 0;       // optical: the ridge's grey level; capacitive: the ridge contrast
    float roughness = 0;   // how far the ridge's edge level wanders (0..1 scale)
    float mottle = 0;      // how much the darkness varies inside a ridge
    float poreShare = 0;   // the share of the pores that show
    float poreDepth = 0;   // how bright a pore is (0..1 of the ridge's darkness removed)
    float background = 0;  // the grey level of the background
    float shading = 0;     // a step of brightness across the frame
    float shadingAngle = 0;
    float blur = 0;        // Gaussian sigma, pixels
    float noise = 0;       // pixel noise sigma, grey levels
    float residue = 0;     // optical: grey levels of the residue's ridges
    cv::Point residueShift;// where the residue's ridges come from (pixels)
    int dust = 0;          // optical: dark specks
    int edgeBand = 0;      // optical: 0 none, 1..4 the frame edge with a dark band
    float stripes = 0;     // capacitive: sigma of the stripes' offsets
    float halo = 0;        // capacitive: how much darker the halo is at the rim
    float haloWidth = 0;   // capacitive: pixels
    uint32_t seed = 0;     // the per-pixel patterns
};

SkinRenderParameters draw_skin_render(SensorKind kind, uint32_t& state);

// The frame's inputs, each of the frame's size: skin (CV_8UC4, the skin through
// the geometry; outside it (255, 0, 0, 0)), strength, pressure and outside from
// contact_fields, moisture (CV_32F 0..1). The image is 8-bit grey.
void render_skin(const cv::Mat& skin, const cv::Mat& strength, const cv::Mat& pressure, const cv::Mat& outside,
                 const cv::Mat& moisture, const SkinRenderParameters& p, uint32_t poreSeed, cv::Mat& image);

} // namespace noise
