// The permanent features of one finger's skin (see skin_features.h).
//
// Pores: the ridges' centre lines are the pixels whose distance to the nearest
// valley pixel (cv::distanceTransform, L2 with a 3 x 3 mask) is at least 1.5 and
// not below any of their eight neighbours'. They are visited in the order of a
// hash of their index, and a pore is placed on one when no pore lies within
// 0.8 poreSpacing of it (a Poisson-disc sampling of the lines), then a share
// poreKeep of them is kept: about one pore per ridge period, as on a
// well-imaged real ridge. A pore's radius is 1.0..1.5 px (its pixels: those within
// the radius of its centre pixel, five at least, so that the geometry's sampling
// never loses a pore).
//
// Creases: start in the printed area (the lower two thirds more often), run mostly
// across the finger (70 %: within 35 degrees of the horizontal, else any
// direction), 40..240 px long, bending by up to 0.25 rad over their length, full
// width 2.5..7 px (0.13..0.36 mm) tapering to a third at the ends, with a ragged
// edge (the width of each point varies by up to 20 %). The scar (12 % of fingers)
// is 25..100 px long and 5..11 px wide, its width varying by up to 45 %. A line's whiteness at a pixel
// is 1 inside its local half width and falls to 0 over one pixel beyond it.
//
// Incipient ridges: 0 (60 % of fingers) to 3 patches of radius 30..80 px; inside
// one, the centre lines of valleys at least 4 px wide carry an incipient ridge,
// darkness 0.35..0.7, broken into pieces (4 x 4 px blocks, 60 % of them kept),
// fading out towards the patch's rim.
#include "skin_features.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "per_thread.h"
#include "random_source.h"
#include "sensor_model.h"

namespace noise {

namespace {

constexpr float poreKeep = 0.85f;
constexpr double kPi = 3.141592653589793;

float unit_of_hash(uint32_t h) { return float(h >> 8) * (1.0f / 16777216.0f); }

// The pixels of `distance` (CV_32F) that are at least `least` and not below any
// of their eight neighbours: the centre lines of the shapes it measures.
std::vector<int> centre_lines(const cv::Mat& distance, float least)
{
    std::vector<int> found;
    for (int r = 1; r + 1 < distance.rows; ++r) {
        const float* up = distance.ptr<float>(r - 1);
        const float* row = distance.ptr<float>(r);
        const float* down = distance.ptr<float>(r + 1);
        for (int c = 1; c + 1 < distance.cols; ++c) {
            const float v = row[c];
            if (v < least)
                continue;
            if (v >= up[c - 1] && v >= up[c] && v >= up[c + 1] && v >= row[c - 1] && v >= row[c + 1] &&
                v >= down[c - 1] && v >= down[c] && v >= down[c + 1])
                found.push_back(r * distance.cols + c);
        }
    }
    return found;
}

// The thread's buffers of the features' passes.
struct FeatureBuffers {
    cv::Mat ridges, distance, valleys;
};

void place_pores(const cv::Mat& master, uint32_t seed, SkinFeatures& out)
{
    FeatureBuffers& b = per_thread<FeatureBuffers>();
    cv::Mat& ridges = b.ridges;
    cv::Mat& distance = b.distance;
    cv::compare(master, 128, ridges, cv::CMP_LT);
    cv::distanceTransform(ridges, distance, cv::DIST_L2, 3);
    std::vector<int> candidates = centre_lines(distance, 1.5f);
    std::vector<uint32_t> order(candidates.size());
    for (size_t k = 0; k < candidates.size(); ++k)
        order[k] = pixel_hash(seed, uint32_t(candidates[k]));
    std::vector<size_t> index(candidates.size());
    std::iota(index.begin(), index.end(), size_t(0));
    std::sort(index.begin(), index.end(), [&](size_t a, size_t b) { return order[a] < order[b]; });

    // Cells of the Poisson-disc test: side = the least distance, so a pore's
    // neighbours within it lie in the 5 x 5 cells around its own.
    const float least = 0.8f * poreSpacing;
    const int cell = int(std::ceil(least));
    const int cellsX = master.cols / cell + 1, cellsY = master.rows / cell + 1;
    std::vector<std::vector<cv::Point>> cells(size_t(cellsX) * cellsY);
    int id = 0;
    for (size_t k : index) {
        const cv::Point p(candidates[k] % master.cols, candidates[k] / master.cols);
        const int cx = p.x / cell, cy = p.y / cell;
        bool free = true;
        for (int dy = -2; dy <= 2 && free; ++dy)
            for (int dx = -2; dx <= 2 && free; ++dx) {
                const int x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= cellsX || y >= cellsY)
                    continue;
                for (const cv::Point& q : cells[size_t(y) * cellsX + x])
                    if (float((q - p).dot(q - p)) < least * least) {
                        free = false;
                        break;
                    }
            }
        if (!free)
            continue;
        cells[size_t(cy) * cellsX + cx].push_back(p);
        const uint32_t h = pixel_hash(seed ^ 0x51ED270Bu, uint32_t(candidates[k]));
        if (unit_of_hash(h) >= poreKeep)
            continue;
        SkinPore pore;
        pore.centre = cv::Point2f(p);
        pore.radius = 1.0f + 0.5f * unit_of_hash(pixel_hash(seed ^ 0x2F0B3A49u, uint32_t(candidates[k])));
        pore.id = id % poreIdCount + 1;
        ++id;
        out.pores.push_back(pore);
    }
    for (const SkinPore& pore : out.pores) {
        const int reach = int(std::ceil(pore.radius));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = int(pore.centre.x) + dx, y = int(pore.centre.y) + dy;
                if (x < 0 || y < 0 || x >= master.cols || y >= master.rows || float(dx * dx + dy * dy) > pore.radius * pore.radius)
                    continue;
                out.skin.ptr<cv::Vec4b>(y)[x][1] = uchar(pore.id);
            }
    }
}

// A line's centre points, 2 px apart, from its start, direction, length and bend.
SkinLine trace_line(cv::Point2f start, float direction, float length, float bend, float width, bool scar)
{
    SkinLine line;
    line.width = width;
    line.scar = scar;
    const int steps = std::max(2, int(length / 2.0f));
    cv::Point2f p = start;
    for (int k = 0; k <= steps; ++k) {
        line.points.push_back(p);
        const float angle = direction + bend * (float(k) / float(steps) - 0.5f);
        p += cv::Point2f(std::cos(angle), -std::sin(angle)) * 2.0f;
    }
    return line;
}

// Draws a line's whiteness into the skin's channel 2 (the larger value wins).
void draw_line(const SkinLine& line, uint32_t seed, float ragged, cv::Mat& skin)
{
    const int n = int(line.points.size());
    // The ragged edge: a value per point, smoothed over three points.
    std::vector<float> jitter(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        jitter[size_t(k)] = 2.0f * unit_of_hash(pixel_hash(seed, uint32_t(k))) - 1.0f;
    for (int k = 0; k < n; ++k) {
        const float t = n > 1 ? float(k) / float(n - 1) : 0.5f;
        const float smooth = (jitter[size_t(std::max(0, k - 1))] + jitter[size_t(k)] + jitter[size_t(std::min(n - 1, k + 1))]) / 3.0f;
        const float half = 0.5f * line.width * (1.0f / 3.0f + (2.0f / 3.0f) * float(std::sin(kPi * t))) * (1.0f + ragged * smooth);
        const cv::Point2f c = line.points[size_t(k)];
        const int reach = int(std::ceil(half + 1.0f));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int x = int(std::lround(c.x)) + dx, y = int(std::lround(c.y)) + dy;
                if (x < 0 || y < 0 || x >= skin.cols || y >= skin.rows)
                    continue;
                const float d = std::hypot(float(x) - c.x, float(y) - c.y);
                const float white = std::clamp(half + 0.5f - d, 0.0f, 1.0f);
                uchar& v = skin.ptr<cv::Vec4b>(y)[x][2];
                v = std::max(v, uchar(std::lround(255.0f * white)));
            }
    }
}

void place_incipient_ridges(const cv::Mat& master, const std::vector<cv::Vec3f>& patches, uint32_t seed, cv::Mat& skin)
{
    if (patches.empty())
        return;
    FeatureBuffers& b = per_thread<FeatureBuffers>();
    cv::Mat& valleys = b.valleys;
    cv::Mat& distance = b.distance;
    cv::compare(master, 128, valleys, cv::CMP_GE);
    cv::distanceTransform(valleys, distance, cv::DIST_L2, 3);
    for (int index : centre_lines(distance, 2.0f)) {
        const int x = index % master.cols, y = index / master.cols;
        float nearness = 0;
        for (const cv::Vec3f& p : patches)
            nearness = std::max(nearness, 1.0f - std::hypot(float(x) - p[0], float(y) - p[1]) / p[2]);
        if (nearness <= 0)
            continue;
        const uint32_t block = uint32_t((y / 4) * 1024 + x / 4);
        if (unit_of_hash(pixel_hash(seed, block)) >= 0.6f)
            continue;
        const float darkness = (0.35f + 0.35f * unit_of_hash(pixel_hash(seed ^ 0x7A3C5E11u, block))) *
                               std::min(1.0f, 2.5f * nearness);
        uchar& v = skin.ptr<cv::Vec4b>(y)[x][1];
        if (v == 0)
            v = uchar(incipientBase + std::lround(darkness * float(255 - incipientBase)));
    }
}

} // namespace

bool pore_shows(uint32_t poreSeed, int id, float share) { return unit_of_hash(pixel_hash(poreSeed, uint32_t(id))) < share; }

SkinFeatures draw_skin_features(const cv::Mat& master, uint32_t state)
{
    auto draw = [&] { return impression_random_unit(state); };
    SkinFeatures out;
    out.skin.create(master.size(), CV_8UC4);

    // The printed area and the skin's presence fading in at its edge.
    cv::Mat& ridges = per_thread<FeatureBuffers>().ridges;
    cv::compare(master, 128, ridges, cv::CMP_LT);
    cv::Rect printed = cv::boundingRect(ridges);
    if (printed.empty())
        printed = cv::Rect(cv::Point(0, 0), master.size());
    out.printed = printed;
    for (int r = 0; r < master.rows; ++r) {
        const uchar* m = master.ptr<uchar>(r);
        cv::Vec4b* s = out.skin.ptr<cv::Vec4b>(r);
        for (int c = 0; c < master.cols; ++c) {
            const int inside = std::min({c - printed.x, printed.br().x - 1 - c, r - printed.y, printed.br().y - 1 - r});
            const float presence = inside < 0 ? 0.0f : std::min(1.0f, float(inside + 1) / skinEdgeFade);
            s[c] = cv::Vec4b(m[c], 0, 0, uchar(std::lround(255.0f * presence)));
        }
    }

    // Creases and the scar.
    const float countDraw = draw();
    const int creases = countDraw < 0.25f ? 0 : countDraw < 0.7f ? 1 + int((countDraw - 0.25f) / 0.225f) : 3 + int((countDraw - 0.7f) / 0.1001f);
    for (int k = 0; k < creases; ++k) {
        const float u = draw(), v = draw();
        const cv::Point2f start(float(printed.x) + u * float(printed.width),
                                float(printed.y) + float(printed.height) * (1.0f - (1.0f - v) * (1.0f - v) * 0.85f));
        const float d = draw();
        const float direction = d < 0.7f ? float((d / 0.7f - 0.5f) * 70.0 * kPi / 180.0) : float((d - 0.7f) / 0.3f * kPi);
        const float length = 40.0f + 200.0f * draw();
        const float bend = 0.5f * (draw() - 0.5f);
        const float width = 2.5f + 4.5f * draw();
        // The start is the line's middle: trace from half a length back.
        const cv::Point2f back = start - cv::Point2f(std::cos(direction), -std::sin(direction)) * (0.5f * length);
        out.lines.push_back(trace_line(back, direction, length, bend, width, false));
    }
    if (draw() < 0.12f) {
        const float u = draw(), v = draw();
        const cv::Point2f start(float(printed.x) + u * float(printed.width), float(printed.y) + v * float(printed.height));
        const float direction = draw() * float(kPi);
        const float length = 25.0f + 75.0f * draw();
        const float width = 5.0f + 6.0f * draw();
        out.lines.push_back(trace_line(start, direction, length, 0.3f, width, true));
    }

    // Incipient patches.
    const float patchDraw = draw();
    const int patchCount = patchDraw < 0.6f ? 0 : 1 + std::min(2, int((patchDraw - 0.6f) / 0.1334f));
    std::vector<cv::Vec3f> patches;
    for (int k = 0; k < patchCount; ++k) {
        const float x = float(printed.x) + draw() * float(printed.width);
        const float y = float(printed.y) + draw() * float(printed.height);
        patches.emplace_back(x, y, 30.0f + 50.0f * draw());
    }
    out.incipientPatches = patchCount;

    const uint32_t k1 = uint32_t(std::lround(draw() * 999.0f)), k2 = uint32_t(std::lround(draw() * 999.0f)),
                   k3 = uint32_t(std::lround(draw() * 999.0f));
    const uint32_t seed = pixel_hash(k1 + 1000u * k2 + 1000000u * k3, 0x3C6EF372u);

    place_pores(master, seed, out);
    place_incipient_ridges(master, patches, seed ^ 0x1B56C4E9u, out.skin);
    for (size_t k = 0; k < out.lines.size(); ++k)
        draw_line(out.lines[k], seed ^ (0x68E31DA4u + uint32_t(k)), out.lines[k].scar ? 0.45f : 0.2f, out.skin);
    return out;
}

} // namespace noise
