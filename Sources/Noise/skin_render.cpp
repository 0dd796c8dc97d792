// The grey impression rendered from the skin (see skin_render.h).
//
// 1. Ridge: b = the ridge share (1 ridge, 0 valley) smoothed with a Gaussian of
//    sigma 1.3 (7 x 7, border replicated; on bytes 0..255, then over 255). Edge
//    level t = 0.5 + 0.3 (0.5 - q) + 0.25 (0.5 - m) + roughness (r2 + 0.8 w4, r2
//    and w4 patterns of 2 and 4 px cells, -1..1): ragged edges and a width that
//    wanders along the ridge. The darkness is (b - t) / 0.3 + 0.5, clamped to
//    0..1, times 1 - mottle (0.5 + 0.5 m3, a pattern of 3 px cells).
// 2. Dry (m below 0.45, dryness = (0.45 - m) / 0.45): the darkness is kept where
//    0.5 - 0.5 w4 (lowest where the ridge is thin) stands above
//    1.3 dryness - 0.75 (a ramp of a quarter), so the crest of each ridge breaks
//    into dots and fragments along it (about half of it left where the skin is
//    driest), and is lighter by up to 30 %. Wet (m above 0.55, wetness =
//    (m - 0.55) / 0.45): water fills the valley to a darkness of
//    fill 0.6 (0.55 + 0.45 b), fill = 1.3 wetness - 0.3 + 0.2 b16 (a pattern of
//    16 px cells), clamped to 0..1: the ridges stay the darkest part.
// 3. The pores that show (their share falls with the wetness, times 1 - wetness)
//    mark their pixels 1 in a pore field, blurred (3 x 3, sigma 0.8) into round
//    spots; the darkness loses poreDepth min(1, 1.6 field) of itself.
//    An incipient ridge darkens its valley pixel to at least 0.6 of its darkness.
// 4. A crease's whiteness w (0..1) keeps 1 - w of the darkness.
// 5. The contact: with strength s, the darkness is multiplied by
//    clamp(2.5 (s - 0.35 (0.5 + 0.5 r2)), 0, 1) where s < 1 (0 where s is 0), and by
//    the skin's presence.
// 6. Optical: background B + shading (a linear step along its direction, plus a
//    quarter of it in 100 px patches) + texture (3 grey levels in 24 px patches);
//    where there is no contact, residue grey levels darker on the ridges of the
//    skin in contact turned over and shifted by residueShift (an earlier touch),
//    inside the patches of a 48 px pattern above 0.2;
//    dust: dark specks of 1..3 px; an edge band darkens its edge's 3..12 px by
//    up to 60 levels; the grey level is background - darkness (background - ridge).
//    Capacitive: background B + shading + stripes (row offsets times 0.6 + 0.4 a64
//    and column offsets times 0.6, of sigma `stripes`, all times 1 + 0.6 s16, a64
//    and s16 patterns of 64 and 16 px cells) - halo (the halo's full darkness in
//    contact, halo exp(-outside / haloWidth) outside it, none beyond six widths) -
//    darkness ridge (0.4 + 0.6 q).
//    Both: Gaussian blur (5 x 5, sigma blur), pixel noise (noise_table), rounded
//    and clamped to 0..255.
#include "skin_render.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "per_thread.h"
#include "random_source.h"
#include "skin_features.h"

namespace noise {

namespace {

constexpr float twoPi = 6.28318530718f;

float gaussian_of_hash(uint32_t h)
{
    const int sum = int(h & 255u) + int((h >> 8) & 255u) + int((h >> 16) & 255u) + int(h >> 24);
    return float(sum - 510) * (1.0f / 147.8f);
}

// The pixel noise: a row is a stretch of a fixed table of 8192 such values (the
// hashes 0..8191 of seed 0x243F6A88) starting at a place drawn for the row, as the
// sensor model's response does: one hash a row instead of one a pixel.
constexpr uint32_t noiseTableSize = 8192;
const std::vector<float>& noise_table()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(noiseTableSize + 1024);
        for (uint32_t i = 0; i < noiseTableSize; ++i)
            t[i] = gaussian_of_hash(pixel_hash(0x243F6A88u, i));
        for (uint32_t i = noiseTableSize; i < t.size(); ++i)
            t[i] = t[i - noiseTableSize];
        return t;
    }();
    return table;
}

// The thread's buffers of a rendering: the ridge share, darkness and grey image,
// the pore field and the patterns' storage.
struct RenderBuffers {
    cv::Mat shareBytes, share, darkness, grey, poreField;
    cv::Mat pattern[11];
    std::vector<float> columns;
};

} // namespace

SkinRenderParameters draw_skin_render(SensorKind kind, uint32_t& state)
{
    auto draw = [&] { return impression_random_unit(state); };
    const bool capacitive = kind == SensorKind::Capacitive;
    SkinRenderParameters p;
    p.kind = kind;
    p.ridge = capacitive ? 90.0f + 50.0f * draw() : 10.0f + 60.0f * draw();
    p.roughness = 0.15f + 0.15f * draw();
    p.mottle = 0.1f + 0.3f * draw();
    p.poreShare = 0.35f + 0.55f * draw();
    p.poreDepth = 0.55f + 0.4f * draw();
    p.background = capacitive ? 150.0f + 40.0f * draw() : 225.0f + 40.0f * draw();
    p.shading = (capacitive ? 12.0f : 30.0f) * draw();
    p.shadingAngle = twoPi * draw();
    p.blur = 0.45f + 0.4f * draw();
    p.noise = capacitive ? 3.0f + 4.0f * draw() : 1.5f + 4.5f * draw();
    const float residue = draw();
    p.residue = capacitive ? 0.0f : residue < 0.4f ? 0.0f : 3.0f + 14.0f * (residue - 0.4f) / 0.6f;
    const float sx = draw(), sy = draw();
    p.residueShift = {int(std::lround((2 * sx - 1) * 120.0f)), int(std::lround(40.0f + 80.0f * sy))};
    const float dust = draw();
    p.dust = capacitive ? 0 : int(dust * dust * 30.0f);
    const float band = draw();
    p.edgeBand = capacitive || band < 0.7f ? 0 : 1 + std::min(3, int((band - 0.7f) / 0.075f));
    const float stripes = draw();
    p.stripes = capacitive ? 2.0f + 8.0f * stripes : 0.0f;
    const float halo = draw(), haloWidth = draw();
    p.halo = capacitive ? 15.0f + 35.0f * halo : 0.0f;
    p.haloWidth = capacitive ? 6.0f + 14.0f * haloWidth : 0.0f;
    const uint32_t k1 = uint32_t(std::lround(draw() * 999.0f)), k2 = uint32_t(std::lround(draw() * 999.0f)),
                   k3 = uint32_t(std::lround(draw() * 999.0f));
    p.seed = pixel_hash(k1 + 1000u * k2 + 1000000u * k3, 0x9B05688Cu);
    return p;
}

void render_skin(const cv::Mat& skin, const cv::Mat& strength, const cv::Mat& pressure, const cv::Mat& outside,
                 const cv::Mat& moisture, const SkinRenderParameters& p, uint32_t poreSeed, cv::Mat& image)
{
    const cv::Size size = skin.size();
    const bool capacitive = p.kind == SensorKind::Capacitive;
    RenderBuffers& buffers = per_thread<RenderBuffers>();
    cv::Mat &share = buffers.share, &darkness = buffers.darkness, &grey = buffers.grey;
    cv::Mat &s1 = buffers.pattern[0], &s2 = buffers.pattern[1], &s3 = buffers.pattern[2], &s4 = buffers.pattern[3],
            &s6 = buffers.pattern[5], &s7 = buffers.pattern[6];
    // 1. The ridge share, smoothed.
    // (On bytes, 0 or 255, which the blur takes in fixed point; to 0..1 after it.)
    cv::Mat& shareBytes = buffers.shareBytes;
    shareBytes.create(size, CV_8U);
    for (int y = 0; y < size.height; ++y) {
        const cv::Vec4b* k = skin.ptr<cv::Vec4b>(y);
        uchar* b = shareBytes.ptr<uchar>(y);
        for (int x = 0; x < size.width; ++x)
            b[x] = k[x][0] < 128 ? 255 : 0;
    }
    cv::GaussianBlur(shareBytes, shareBytes, cv::Size(7, 7), 1.3, 1.3, cv::BORDER_REPLICATE);
    shareBytes.convertTo(share, CV_32F, 1.0 / 255.0);

    // The pores that show, softened into round spots.
    cv::Mat& poreField = buffers.poreField;
    poreField.create(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        const cv::Vec4b* k = skin.ptr<cv::Vec4b>(y);
        const float* m = moisture.ptr<float>(y);
        float* f = poreField.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            const int mark = k[x][1];
            const float wetness = std::max(0.0f, (m[x] - 0.55f) * (1.0f / 0.45f));
            f[x] = mark >= 1 && mark <= poreIdCount && pore_shows(poreSeed, mark, p.poreShare * (1.0f - wetness)) ? 1.0f : 0.0f;
        }
    }
    cv::GaussianBlur(poreField, poreField, cv::Size(3, 3), 0.8, 0.8, cv::BORDER_REPLICATE);

    // The fine patterns (-1..1): r2 and w4 wander the ridge's edge; the thin spots
    // w4 leaves are where dry skin breaks first, and r2 breaks the rim up too.
    const cv::Mat rough = smooth_pattern(size, 2, p.seed ^ 0x1F83D9ABu, s1, cv::INTER_LINEAR);
    const cv::Mat wander = smooth_pattern(size, 4, p.seed ^ 0x748F82EEu, s2, cv::INTER_LINEAR);
    const cv::Mat mottle = smooth_pattern(size, 3, p.seed ^ 0x5BE0CD19u, s3, cv::INTER_LINEAR);
    const cv::Mat blots = smooth_pattern(size, 16, p.seed ^ 0x3243F6A8u, s4);

    darkness.create(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        const cv::Vec4b* k = skin.ptr<cv::Vec4b>(y);
        const float* b = share.ptr<float>(y);
        const float* q = pressure.ptr<float>(y);
        const float* m = moisture.ptr<float>(y);
        const float* s = strength.ptr<float>(y);
        const float* ro = rough.ptr<float>(y);
        const float* wa = wander.ptr<float>(y);
        const float* po = poreField.ptr<float>(y);
        const float* mo = mottle.ptr<float>(y);
        const float* bl = blots.ptr<float>(y);
        float* d = darkness.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            // No contact, no darkness (step 5 would take it all).
            if (s[x] <= 0.0f) {
                d[x] = 0.0f;
                continue;
            }
            const float level = 0.5f + 0.3f * (0.5f - q[x]) + 0.25f * (0.5f - m[x]) + p.roughness * (ro[x] + 0.8f * wa[x]);
            float v = std::clamp((b[x] - level) * (1.0f / 0.3f) + 0.5f, 0.0f, 1.0f);
            v *= 1.0f - p.mottle * (0.5f + 0.5f * mo[x]);
            const float dryness = std::max(0.0f, (0.45f - m[x]) * (1.0f / 0.45f));
            if (dryness > 0) {
                const float fragment = 0.5f - 0.5f * wa[x];
                const float keep = std::clamp((fragment - (1.3f * dryness - 0.75f)) * 4.0f, 0.0f, 1.0f);
                v *= keep * (1.0f - 0.3f * dryness);
            }
            const float wetness = std::max(0.0f, (m[x] - 0.55f) * (1.0f / 0.45f));
            if (wetness > 0) {
                const float fill = std::clamp(1.3f * wetness - 0.3f + 0.2f * bl[x], 0.0f, 1.0f);
                v = std::max(v, fill * 0.6f * (0.55f + 0.45f * b[x]));
            }
            v *= 1.0f - p.poreDepth * std::min(1.0f, 1.6f * po[x]);
            const int mark = k[x][1];
            if (mark >= incipientBase)
                v = std::max(v, 0.6f * float(mark - incipientBase) * (1.0f / float(255 - incipientBase)));
            v *= 1.0f - float(k[x][2]) * (1.0f / 255.0f);
            if (s[x] < 1.0f)
                v *= std::clamp(2.5f * (s[x] - 0.35f * (0.5f + 0.5f * ro[x])), 0.0f, 1.0f);
            d[x] = v * float(k[x][3]) * (1.0f / 255.0f);
        }
    }

    // 6. The sensor.
    grey.create(size, CV_32F);
    const cv::Mat unevenness = smooth_pattern(size, 100, p.seed ^ 0x2C1B3C6Du, s6, cv::INTER_LINEAR);
    const cv::Mat texture = smooth_pattern(size, 24, p.seed ^ 0x4B7E1C2Du, s7);
    const float dx = std::cos(p.shadingAngle), dy = std::sin(p.shadingAngle);
    const float half = 0.5f * std::hypot(float(size.width), float(size.height));
    if (capacitive) {
        cv::Mat &stripeAlong = buffers.pattern[8], &stripeStrength = buffers.pattern[9];
        const cv::Mat along = smooth_pattern(size, 64, p.seed ^ 0x7137449Au, stripeAlong);
        const cv::Mat strengthPattern = smooth_pattern(size, 16, p.seed ^ 0x0FC19DC6u, stripeStrength);
        std::vector<float>& columnOffsets = buffers.columns;
        columnOffsets.resize(size_t(size.width));
        for (int x = 0; x < size.width; ++x)
            columnOffsets[size_t(x)] = p.stripes * gaussian_of_hash(pixel_hash(p.seed ^ 0x1B873593u, uint32_t(x)));
        for (int y = 0; y < size.height; ++y) {
            const float rowOffset = p.stripes * gaussian_of_hash(pixel_hash(p.seed ^ 0x5BD1E995u, uint32_t(y)));
            const float* d = darkness.ptr<float>(y);
            const float* q = pressure.ptr<float>(y);
            const float* o = outside.ptr<float>(y);
            const float* s = strength.ptr<float>(y);
            const float* u = unevenness.ptr<float>(y);
            const float* a = along.ptr<float>(y);
            const float* st = strengthPattern.ptr<float>(y);
            float* g = grey.ptr<float>(y);
            for (int x = 0; x < size.width; ++x) {
                const float columnOffset = columnOffsets[size_t(x)];
                const float shade = 0.5f * p.shading * ((float(x) - 0.5f * size.width) * dx + (float(y) - 0.5f * size.height) * dy) / half;
                const float stripe = (rowOffset * (0.6f + 0.4f * a[x]) + 0.6f * columnOffset) * (1.0f + 0.6f * st[x]);
                const float haloDark = s[x] > 0 ? p.halo : o[x] < 6.0f * p.haloWidth ? p.halo * std::exp(-o[x] / p.haloWidth) : 0.0f;
                g[x] = p.background + shade + 0.25f * p.shading * u[x] + stripe - haloDark - d[x] * p.ridge * (0.4f + 0.6f * q[x]);
            }
        }
    } else {
        cv::Mat& residueStorage = buffers.pattern[10];
        const cv::Mat residuePatches = smooth_pattern(size, 48, p.seed ^ 0x510E527Fu, residueStorage);
        for (int y = 0; y < size.height; ++y) {
            const float* d = darkness.ptr<float>(y);
            const float* s = strength.ptr<float>(y);
            const float* u = unevenness.ptr<float>(y);
            const float* t = texture.ptr<float>(y);
            const float* rp = residuePatches.ptr<float>(y);
            const int ry = std::clamp(y + p.residueShift.y, 0, size.height - 1);
            const float* rb = share.ptr<float>(size.height - 1 - ry); // a turned-over touch
            const float* rs = strength.ptr<float>(size.height - 1 - ry);  // ... of skin in contact
            float* g = grey.ptr<float>(y);
            for (int x = 0; x < size.width; ++x) {
                const float shade = 0.5f * p.shading * ((float(x) - 0.5f * size.width) * dx + (float(y) - 0.5f * size.height) * dy) / half;
                float background = p.background + shade + 0.25f * p.shading * u[x] + 3.0f * t[x];
                if (p.residue > 0 && s[x] <= 0 && rp[x] > 0.2f) {
                    const int rx = std::clamp(size.width - 1 - x + p.residueShift.x, 0, size.width - 1);
                    background -= p.residue * std::min(1.0f, (rp[x] - 0.2f) * 3.0f) * rb[rx] * rs[rx];
                }
                g[x] = background - d[x] * (background - p.ridge);
            }
        }
        for (int k = 0; k < p.dust; ++k) {
            const uint32_t h = pixel_hash(p.seed ^ 0x9B05688Cu, uint32_t(k));
            const int x = int((h & 0xFFFFu) % uint32_t(size.width)), y = int((h >> 16) % uint32_t(size.height));
            const int radius = 1 + int(pixel_hash(p.seed, uint32_t(k) + 7777u) % 3u);
            cv::circle(grey, {x, y}, radius, cv::Scalar(90.0 + double(pixel_hash(p.seed, uint32_t(k) + 999u) % 80u)), cv::FILLED, cv::LINE_AA);
        }
        if (p.edgeBand > 0) {
            const int width = 3 + int(p.seed % 10u);
            for (int k = 0; k < width; ++k) {
                const float dark = 60.0f * (1.0f - float(k) / float(width));
                cv::Mat line;
                switch (p.edgeBand) {
                case 1: line = grey.row(k); break;
                case 2: line = grey.row(size.height - 1 - k); break;
                case 3: line = grey.col(k); break;
                default: line = grey.col(size.width - 1 - k); break;
                }
                line -= dark;
            }
        }
    }
    if (p.blur > 0)
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), p.blur, p.blur, cv::BORDER_REPLICATE);
    const std::vector<float>& table = noise_table();
    for (int y = 0; y < size.height; ++y) {
        float* g = grey.ptr<float>(y);
        for (int x0 = 0; x0 < size.width; x0 += 1024) {
            const float* n = table.data() + pixel_hash(p.seed ^ 0x243F6A88u, uint32_t(y) * 64u + uint32_t(x0 / 1024)) % noiseTableSize;
            const int end = std::min(size.width - x0, 1024);
            for (int x = 0; x < end; ++x)
                g[x0 + x] += p.noise * n[x];
        }
    }
    grey.convertTo(image, CV_8U);
}

} // namespace noise
