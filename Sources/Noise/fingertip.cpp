// The fingertip of one impression: a random outline of four quarter-ellipses and
// two straight sides, filled to give fingerMask; blobs by noise level; five bands
// of dirt along the outline; everything outside the outline and everything white
// in the binarised image made white; a 3 x 3 Gaussian smoothing; the master's white
// background restored.
//
// Draw order (draw_unit, the impression stream): u1, u2, u3 of the outline; the blob count; per
// blob x, y, index; then per dirt pass its size, and per dirt stamp the outline
// point, the horizontal move, the vertical move, the blob index.
//
// Rounding follows single-precision arithmetic where the draws meet integers
// (u * n is a float product) and double precision where a double constant enters
// (u * W * 0.15), each result stored as a float.
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "noise.h"
#include "noise_fast.h"
#include "random_source.h"

namespace noise {

namespace {
constexpr int W = impressionWidth;   // 245
constexpr int H = impressionHeight;  // 370
constexpr int m = impressionOffset;  // 15
constexpr int centreColumn = (impressionMargin + W) / 2; // 137
constexpr int centreRow = (impressionMargin + H) / 2;    // 200

enum class Move { Outward, Jitter, Inward };

struct DirtPass {
    int base;
    Move move;
    int reach;     // the move's scale
    int blobKinds; // blob index = 1 + (trunc(u * 100) mod blobKinds)
};

constexpr DirtPass dirtPasses[5] = {
    {1000, Move::Outward, 6, 4},
    {1000, Move::Jitter, 4, 4},
    {600, Move::Inward, 8, 7},
    {1200, Move::Inward, 12, 5},
    {800, Move::Inward, 18, 4},
};

// One coordinate moved by one draw u; `centre` decides which way is outward.
int move_coordinate(int p, int centre, const DirtPass& pass, float u)
{
    switch (pass.move) {
    case Move::Outward: {
        const int d = int(u * pass.reach);
        return p < centre ? p - d : p + d;
    }
    case Move::Jitter:
        return p - pass.reach + int(u * 2 * pass.reach);
    case Move::Inward:
    default: {
        const int d = int(u * pass.reach);
        return p < centre ? p + d : p - d;
    }
    }
}
} // namespace

FingertipOutline Noise::outline_shape(float u1, float u2, float u3)
{
    FingertipOutline o;
    o.a = float(u1 * W * 0.15 + W * 0.45);
    o.L = float((W + m) - o.a);
    o.b1 = float(u2 * H * 0.05 + H * 0.3);
    o.b2 = float(o.b1 + o.b1 * 0.25 + u3 * o.b1 * 0.45);
    o.G = (m + H) - (o.b1 + o.b2);
    o.g = float(o.G * 0.5);
    const double v = (o.L + o.a) * 0.5 + ((W / 2) - o.L) + m;
    o.cx = int(v);
    o.cxf = float(v);
    // The two centre rows are first worked out from the bottom of the canvas up and
    // then mirrored in the 400-row canvas, so that the upper cap (semi-axis b1)
    // reaches up to the top margin, the straight sides take the slack G, and the
    // lower cap (semi-axis b2) reaches down to the bottom margin. Taken unmirrored,
    // the caps would cross and the fill would hold only the lens between them.
    o.cy1 = impressionRows - int(o.b2 + m / 2.0);
    o.cy2 = impressionRows - int(float(o.b2 + o.G * 0.5 + 7.5) + o.g);
    return o;
}

// The count spreads over (high - low + 2) units of 4000 blobs from level low on:
// the same as two units for every equal pair low = high, and a wider interval
// reaches from level low's counts to level high's. (A factor low + 2 - high would
// give no blobs at all for 0..2 and for the advertised 0..8.)
int Noise::noise_level_blob_count(float u, int low, int high)
{
    const float steps = std::floor(u * 4000);
    const float spread = float(high - low + 2);
    return int(steps * spread + 4000 * low);
}

// k = trunc(u * n); u = 1 gives k = n, which names no point: the last point is
// used then.
int Noise::outline_point_index(float u, int n)
{
    const int k = int(u * n);
    return k >= n ? n - 1 : k;
}

void Noise::shape_fingertip(cv::Mat& target)
{
    make_fingertip_mask();
    add_level_blobs(target);
    add_edge_dirt(target);
    clip_to_fingertip(target);
    smooth_and_restore_white(target);
}

void Noise::make_fingertip_mask()
{
    // 1. Clear the canvas.
    maskCanvas.setTo(cv::Scalar(0));

    // 2. Outline shape.
    const float u1 = draw_unit();
    const float u2 = draw_unit();
    const float u3 = draw_unit();
    const FingertipOutline o = outline_shape(u1, u2, u3);
    outline = o;

    // 3. Outline: the lower cap (arcs 1, 2), the upper cap (arcs 3, 4), the sides
    //    from the upper cap's centre row down to the lower cap's.
    const cv::Scalar white(255, 255, 255, 0);
    cv::ellipse(maskCanvas, cv::Point(o.cx, o.cy1), cv::Size(int(o.a), int(o.b2)), 0, 90, 180, white, 1,
                cv::LINE_8, 0);
    cv::ellipse(maskCanvas, cv::Point(o.cx, o.cy1), cv::Size(int(o.L), int(o.b2)), 0, 0, 90, white, 1,
                cv::LINE_8, 0);
    cv::ellipse(maskCanvas, cv::Point(o.cx, o.cy2), cv::Size(int(o.a), int(o.b1)), 0, 180, 270, white, 1,
                cv::LINE_8, 0);
    cv::ellipse(maskCanvas, cv::Point(o.cx, o.cy2), cv::Size(int(o.L), int(o.b1)), 0, 270, 360, white, 1,
                cv::LINE_8, 0);
    const int left = int(o.cxf - o.a);
    const int right = int(o.cxf + o.L);
    cv::line(maskCanvas, cv::Point(left, o.cy2), cv::Point(left, o.cy1), white, 1, cv::LINE_AA, 0);
    cv::line(maskCanvas, cv::Point(right, o.cy2), cv::Point(right, o.cy1), white, 1, cv::LINE_AA, 0);

    // 4. Outline points, row by row.
    //    Blocks of eight are tested at once (the test runs on vector registers) and
    //    only a block holding a point is scanned.
    outlinePoints.clear();
    const int rows = maskCanvas.rows, cols = maskCanvas.cols;
    for (int r = 0; r < rows; ++r) {
        const float* row = maskCanvas.ptr<float>(r);
        int c = 0;
        for (; c + 8 <= cols; c += 8) {
            bool any = false;
            for (int k = 0; k < 8; ++k)
                any |= row[c + k] == 255.0f;
            if (any)
                for (int k = 0; k < 8; ++k)
                    if (row[c + k] == 255.0f)
                        outlinePoints.emplace_back(c + k, r);
        }
        for (; c < cols; ++c)
            if (row[c] == 255.0f)
                outlinePoints.emplace_back(c, r);
    }

    // 5. Fill the inside from the centre of the fingerprint area.
    cv::floodFill(maskCanvas, cv::Point(W / 2 + m, H / 2 + m), cv::Scalar(255), nullptr,
                  cv::Scalar(5, 5, 5, 5), cv::Scalar(5, 5, 5, 5), 4);

    // 6. The mask: 1 inside and on the outline, 0 outside.
    normalize_mask(maskCanvas, fingerMask);
    for (int r = 0; r < rows; ++r) {
        float* row = maskCanvas.ptr<float>(r);
        for (int c = 0; c < cols; ++c)
            row[c] = row[c] * 255.0f;
    }
}

void Noise::add_level_blobs(cv::Mat& target)
{
    // 7. Blobs by noise level.
    const int count = noise_level_blob_count(draw_unit(), noiseLevelLow, noiseLevelHigh);
    levelBlobCount = count;
    for (int i = 0; i < count; ++i) {
        const float ux = draw_unit();
        const int x = int(std::floor(ux * W));
        const float uy = draw_unit();
        const int y = int(std::floor(uy * H));
        const float ue = draw_unit();
        const int index = 1 + int(ue * 100) % 2;
        stamp_blob(x + m, y + m, index, target);
    }
}

void Noise::add_edge_dirt(cv::Mat& target)
{
    // 8. Dirt along the outline, five passes.
    const int n = int(outlinePoints.size());
    for (const DirtPass& pass : dirtPasses) {
        const int s = int(std::floor(draw_unit() * 20) + pass.base);
        for (int i = 0; i < s && n > 0; ++i) {
            const cv::Point& p = outlinePoints[outline_point_index(draw_unit(), n)];
            const int px = move_coordinate(p.x, centreColumn, pass, draw_unit());
            const int py = move_coordinate(p.y, centreRow, pass, draw_unit());
            const int index = 1 + int(draw_unit() * 100) % pass.blobKinds;
            stamp_blob(px, py, index, target);
        }
    }
}

void Noise::clip_to_fingertip(cv::Mat& target)
{
    // 9. Clip to the fingertip and to the black of the binarised image.
    whiten_where(target, WhiteWhere::OutsideFingertipOrWhite, imageGrid, &fingerMask);
}

void Noise::smooth_and_restore_white(cv::Mat& target)
{
    // 10. Soften the ridges (the border replicates the edge pixels).
    cv::GaussianBlur(target, target, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);

    // 11. The master's white background stays pure white.
    whiten_where(target, WhiteWhere::Grid255, whiteGrid);
}

} // namespace noise
