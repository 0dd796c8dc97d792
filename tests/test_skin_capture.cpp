// Captures from the skin: every stage draws its documented number of draws from a
// stream of its own, and changing one stream changes only that stage; the skin
// distortion's backward map inverts its forward map; a finger's pores and creases
// come back in each of its impressions where the geometry carries them (within
// 2 px) and differ between fingers; a minutia under a crease does not show.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "point_mapping.h"
#include "random_source.h"
#include "skin_capture.h"

using namespace noise;

namespace {

// Concentric ridges 4 px wide every 9 px round a whorl's core, a master's size.
cv::Mat ring_master()
{
    cv::Mat master(impressionRows, impressionCols, CV_8U, cv::Scalar(255));
    for (int r = 4; r < master.rows - 4; ++r)
        for (int c = 4; c < master.cols - 4; ++c)
            if (std::fmod(std::hypot(c - 137.0, r - 190.0), 9.0) < 4.0)
                master.at<uchar>(r, c) = 0;
    return master;
}

SkinCaptureSettings optical_settings()
{
    SkinCaptureSettings s;
    s.sensor.kind = SensorKind::Optical;
    s.distortionLow = 40;
    s.distortionHigh = 100;
    s.frame = default_sensor_frame(SensorKind::Optical);
    return s;
}

SkinStreams streams_of(uint32_t seed)
{
    SkinStreams s;
    s.contact = stream_seed(seed, 1, 10);
    s.placement = stream_seed(seed, 1, 11);
    s.elastic = stream_seed(seed, 1, 12);
    s.moisture = stream_seed(seed, 1, 13);
    s.render = stream_seed(seed, 1, 14);
    return s;
}

uint32_t advanced(uint32_t state, int draws)
{
    for (int k = 0; k < draws; ++k)
        impression_random_unit(state);
    return state;
}

struct Impression {
    DistortionParameters distortion;
    SkinCapture capture;
};

Impression capture(const SkinFeatures& skin, DistortionParameters d, uint32_t seed,
                   const SkinCaptureSettings& settings = optical_settings())
{
    Impression i;
    i.distortion = d;
    capture_skin(skin, d, settings, streams_of(seed), i.capture);
    return i;
}

// Where a master point lands in an impression's frame; false when it leaves it.
bool in_frame(const Impression& i, cv::Point2f master, cv::Point2d& at)
{
    const CarriedPoint moved = carry_point(i.distortion, master.x, master.y, 0);
    if (!moved.inImage)
        return false;
    at = i.capture.carry(moved.position).position;
    return at.x >= 3 && at.y >= 3 && at.x < i.capture.skin.cols - 3 && at.y < i.capture.skin.rows - 3;
}

// Whether a pixel within 2 px of `at` passes `test`.
template <class Test>
bool near(const cv::Mat& skin, cv::Point2d at, Test test)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = int(std::floor(at.x)) + dx, y = int(std::floor(at.y)) + dy;
            if (x >= 0 && y >= 0 && x < skin.cols && y < skin.rows && dx * dx + dy * dy <= 4 && test(skin.at<cv::Vec4b>(y, x)))
                return true;
        }
    return false;
}

const DistortionParameters turned{0.8f, 0.12f, 6.0f, -9.0f};
const DistortionParameters shifted{0.3f, -0.05f, -12.0f, 7.0f};

} // namespace

TEST(SkinStages, EachDrawsItsDocumentedCountFromItsOwnStream)
{
    const uint32_t start = stream_seed(5, 2, 40);
    SensorSettings sensor;
    sensor.kind = SensorKind::Capacitive;
    uint32_t state = start;
    const ContactParameters contact = draw_contact(sensor, state);
    EXPECT_EQ(state, advanced(start, contactDrawCount));
    state = start;
    place_contact_in_frame(contact, {256, 364}, 50, state);
    EXPECT_EQ(state, advanced(start, placementDrawCount));
    state = start;
    draw_elastic(20, 60, {100, 150}, state);
    EXPECT_EQ(state, advanced(start, elasticDrawCount));
    for (SensorKind kind : {SensorKind::Optical, SensorKind::Capacitive}) {
        state = start;
        draw_skin_render(kind, state);
        EXPECT_EQ(state, advanced(start, skinRenderDrawCount));
    }
}

// Changing one stage's stream changes that stage and leaves the others' draws.
TEST(SkinStages, OneStreamChangesOnlyItsStage)
{
    const SkinFeatures skin = draw_skin_features(ring_master(), stream_seed(3, 1, 99));
    const SkinCaptureSettings settings = optical_settings();
    SkinCapture base, other;
    capture_skin(skin, turned, settings, streams_of(1), base);
    struct Case {
        const char* stage;
        uint32_t SkinStreams::*stream;
    };
    for (const Case& c : {Case{"contact", &SkinStreams::contact}, Case{"placement", &SkinStreams::placement},
                          Case{"elastic", &SkinStreams::elastic}, Case{"moisture", &SkinStreams::moisture},
                          Case{"render", &SkinStreams::render}}) {
        SCOPED_TRACE(c.stage);
        SkinStreams streams = streams_of(1);
        streams.*c.stream ^= 0x5A5A5A5Au;
        capture_skin(skin, turned, settings, streams, other);
        const std::string stage = c.stage;
        EXPECT_EQ(other.contact.pressure == base.contact.pressure && other.contact.pitch == base.contact.pitch,
                  stage != "contact");
        EXPECT_EQ(other.frame.origin == base.frame.origin, stage != "contact" && stage != "placement");
        EXPECT_EQ(other.elastic.drag == base.elastic.drag, stage != "elastic");
        EXPECT_EQ(other.moisture == base.moisture, stage != "moisture");
        EXPECT_EQ(other.render.seed == base.render.seed, stage != "render");
        EXPECT_GT(cv::countNonZero(other.image != base.image), 0);
    }
    // The same streams give the same impression.
    capture_skin(skin, turned, settings, streams_of(1), other);
    EXPECT_EQ(cv::countNonZero(other.image != base.image), 0);
}

TEST(ElasticDistortion, BackwardMapInvertsTheForwardMap)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        uint32_t state = stream_seed(seed, 7, 3);
        const ElasticParameters e = draw_elastic(100, 100, {140, 170}, state);
        ASSERT_FALSE(e.identity());
        cv::Mat mapX, mapY;
        const cv::Point origin(-20, 15);
        backward_maps(e, {328, 364}, origin, mapX, mapY);
        double worst = 0, moved = 0;
        for (int y = 0; y < mapX.rows; y += 7)
            for (int x = 0; x < mapX.cols; x += 7) {
                const cv::Point2d q(mapX.at<float>(y, x), mapY.at<float>(y, x));
                // Positions inside pixels: the frame pixel's centre comes from the
                // centre of the pixel the map names.
                const cv::Point2d back = e.forward(q + cv::Point2d(0.5, 0.5)) - cv::Point2d(origin);
                worst = std::max(worst, std::hypot(back.x - x - 0.5, back.y - y - 0.5));
                moved = std::max(moved, std::hypot(q.x - x - origin.x, q.y - y - origin.y));
                EXPECT_GT(cv::determinant(e.jacobian(q)), 0.5);
            }
        EXPECT_LT(worst, 0.05);
        EXPECT_GT(moved, 5.0); // the skin does move
        // The contact centre stays where it is.
        EXPECT_LT(cv::norm(e.forward(cv::Point2d(e.centre)) - cv::Point2d(e.centre)), 1e-6);
    }
    // Reaching back through the impression's distortion too: the frame pixel's
    // centre is where the distortion and then the skin distortion take the master
    // position the map names (positions inside pixels, see backward_maps).
    {
        uint32_t state = stream_seed(9, 7, 3);
        const ElasticParameters e = draw_elastic(60, 60, {140, 170}, state);
        cv::Mat mapX, mapY;
        const cv::Point origin(-20, 15);
        backward_maps(e, {328, 364}, origin, mapX, mapY, &turned, {impressionCols, impressionRows});
        double worst = 0;
        for (int y = 0; y < mapX.rows; y += 7)
            for (int x = 0; x < mapX.cols; x += 7) {
                const cv::Point2d master(mapX.at<float>(y, x), mapY.at<float>(y, x));
                const cv::Point2d there = e.forward(SmoothDistortion(turned).forward(master) + cv::Point2d(0.5, 0.5));
                worst = std::max(worst, std::hypot(there.x - origin.x - x - 0.5, there.y - origin.y - y - 0.5));
            }
        EXPECT_LT(worst, 0.1); // the distortion's band bends the maps more than the skin does
    }
    uint32_t state = 1;
    const ElasticParameters still = draw_elastic(0, 0, {140, 170}, state);
    cv::Mat mapX, mapY;
    backward_maps(still, {40, 30}, {5, 6}, mapX, mapY);
    EXPECT_EQ(mapX.at<float>(29, 39), 44.0f);
    EXPECT_EQ(mapY.at<float>(29, 39), 35.0f);
}

// The pores and creases of a finger lie where the geometry carries them in each of
// its impressions (the frame's skin holds the pore's id, or the crease, within 2
// px of the carried position); another finger's lie elsewhere.
TEST(SkinFeatures, RepeatAcrossImpressionsAndDifferBetweenFingers)
{
    const cv::Mat master = ring_master();
    const SkinFeatures finger = draw_skin_features(master, stream_seed(11, 1, 99));
    ASSERT_GT(finger.pores.size(), 400u);
    // Every impression of the finger.
    for (const auto& [d, seed] : {std::pair{turned, 1u}, std::pair{shifted, 2u}}) {
        const Impression i = capture(finger, d, seed);
        int pores = 0, found = 0;
        for (const SkinPore& pore : finger.pores) {
            cv::Point2d at;
            if (!in_frame(i, pore.centre, at))
                continue;
            ++pores;
            found += near(i.capture.skin, at, [&](const cv::Vec4b& v) { return v[1] == pore.id; });
        }
        EXPECT_GT(pores, 300);
        EXPECT_GE(found, pores * 98 / 100) << found << " of " << pores;
        int points = 0, white = 0;
        for (const SkinLine& line : finger.lines)
            for (size_t k = line.points.size() / 4; k < 3 * line.points.size() / 4; ++k) {
                cv::Point2d at;
                if (!in_frame(i, line.points[k], at))
                    continue;
                ++points;
                white += near(i.capture.skin, at, [](const cv::Vec4b& v) { return v[2] >= 128; });
            }
        EXPECT_EQ(white, points);
    }
    // Another finger (another stream): its pores lie elsewhere, its lines too.
    const SkinFeatures other = draw_skin_features(master, stream_seed(11, 2, 99));
    cv::Mat otherPores(master.size(), CV_8U, cv::Scalar(0));
    for (const SkinPore& pore : other.pores)
        otherPores.at<uchar>(cv::Point(pore.centre)) = 1;
    int shared = 0;
    for (const SkinPore& pore : finger.pores)
        shared += otherPores.at<uchar>(cv::Point(pore.centre));
    EXPECT_LT(shared, int(finger.pores.size()) / 4);
    const bool sameLines = other.lines.size() == finger.lines.size() &&
                           (finger.lines.empty() || other.lines[0].points[0] == finger.lines[0].points[0]);
    EXPECT_FALSE(sameLines && !finger.lines.empty());
}

// A point under a crease or outside the contact region does not show; one on the
// skin in contact does.
TEST(SkinCapture, ShowsOnlyWhatTouchesAndIsOffTheCreases)
{
    const SkinFeatures finger = draw_skin_features(ring_master(), stream_seed(11, 1, 99));
    const Impression i = capture(finger, turned, 1);
    int creased = 0, outside = 0, shown = 0;
    for (int y = 10; y < i.capture.image.rows - 10; ++y)
        for (int x = 10; x < i.capture.image.cols - 10; ++x) {
            const bool shows = i.capture.shows({x, y});
            if (i.capture.creases.at<uchar>(y, x) >= 128) {
                EXPECT_FALSE(shows);
                ++creased;
            } else if (!i.capture.contactRegion.at<uchar>(y, x)) {
                EXPECT_FALSE(shows);
                ++outside;
            } else
                shown += shows;
        }
    EXPECT_GT(outside, 0);
    EXPECT_GT(shown, 20000);
    EXPECT_EQ(creased > 0, !finger.lines.empty());
}
