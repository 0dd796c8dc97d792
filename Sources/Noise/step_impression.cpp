// The specified impression: the degraded master's fingertip outline, blobs by
// noise level, edge dirt, clip and smoothing, then the distortion and the
// impression image (noise.h: make_impression), every draw from the item's
// Impressions stream, which the impressions of one item continue in turn.
//
// Records the manifest's impression parameters: the rotation in degrees, the
// translation, the noise level interval and the blob count drawn from it, the
// master's scratch count, the outline's shape numbers and the rotation fraction.
#include "impression_pipeline.h"

namespace noise {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

bool always(const ImpressionSettings&) { return true; }

void make_specified_impression(ImpressionWork& work)
{
    Noise& model = work.model;
    model.make_impression();
    work.result.image = model.impression;
    if (model.carryFingertipRegion)
        work.result.fingertipRegion = model.fingertipRegion;
    work.result.draws = model.draws();
}

void record_specified_impression(const velkor::ImpressionResult& result, DrawnValues& out)
{
    const ImpressionDraws& d = result.draws;
    out.number("rotation_deg", d.distortion.theta * degreesPerRadian, 4);
    // The row and column shifts are whole numbers of pixels.
    out.number("translation_x", d.distortion.columnShift, 0);
    out.number("translation_y", d.distortion.rowShift, 0);
    out.pair("noise_level", d.noiseLevelLow, d.noiseLevelHigh);
    out.whole("noise_blobs", d.noiseBlobs);
    out.whole("scratches", d.scratches);
    out.number("outline_left", d.outline.a, 3);
    out.number("outline_right", d.outline.L, 3);
    out.number("outline_top", d.outline.b1, 3);
    out.number("outline_bottom", d.outline.b2, 3);
    out.number("outline_centre_x", d.outline.cxf, 3);
    out.number("outline_upper_centre_y", d.outline.cy2, 0);
    out.number("outline_lower_centre_y", d.outline.cy1, 0);
    out.number("rotation_fraction", d.distortion.rotationFraction, 6);
}

} // namespace

extern const ImpressionStep specifiedImpressionStep = {
    "impression", Stream::Impressions, always, make_specified_impression, record_specified_impression};

} // namespace noise
