// The sensor model: every parameter comes from its own draw of the impression's
// stream, in the documented order and range; a render reproduces from its seed on
// any thread; the settings' ranges are checked; an optical render has the grey
// levels of a real scanner; ridges darken and widen with pressure and moisture, dry
// skin breaks and lightens them, and the contact area grows with pressure.
#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "impression_test_support.h"
#include "random_source.h"
#include "sensor_model.h"

using namespace noise;
using impression_test::InjectedDraws;

namespace {

constexpr float twoPi = 6.28318530718f;

// A fingertip-sized ellipse (1 inside).
cv::Mat fingertip_region()
{
    cv::Mat region(impressionRows, impressionCols, CV_8U, cv::Scalar(0));
    cv::ellipse(region, cv::Point(137, 200), cv::Size(115, 180), 0, 0, 360, cv::Scalar(1), cv::FILLED);
    return region;
}

// Vertical ridges 4 px wide every 9 px (an adult's 500 ppi period) inside that
// ellipse, white outside.
cv::Mat striped_impression()
{
    cv::Mat image(impressionRows, impressionCols, CV_8U, cv::Scalar(255));
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            if (c % 9 < 4)
                image.at<uchar>(r, c) = 0;
    image.setTo(255, fingertip_region() == 0);
    return image;
}

SensorSettings settings_of(SensorKind kind, int pressure, int moisture)
{
    SensorSettings s;
    s.kind = kind;
    s.pressureLow = s.pressureHigh = pressure;
    s.moistureLow = s.moistureHigh = moisture;
    return s;
}

int distinct_levels(const cv::Mat& image8)
{
    cv::Mat histogram;
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&image8, 1, channels, cv::Mat(), histogram, 1, bins, ranges);
    return cv::countNonZero(histogram);
}

} // namespace

TEST(SensorDraws, EveryParameterComesFromItsDrawInOrder)
{
    SensorSettings settings;
    settings.pressureLow = 20;
    settings.pressureHigh = 60;
    settings.moistureLow = 30;
    settings.moistureHigh = 90;
    struct Field {
        int draw; // 1-based position in the stream
        std::function<float(const SensorParameters&)> value;
        std::function<float(float u, bool capacitive)> expected;
    };
    const std::vector<Field> fields = {
        {1, [](auto& p) { return p.pressure; }, [](float u, bool) { return (20 + u * 40) / 100; }},
        {2, [](auto& p) { return p.tiltAngle; }, [](float u, bool) { return u * twoPi; }},
        {3, [](auto& p) { return p.tilt; }, [](float u, bool) { return pressureTiltRange.at(u); }},
        {4, [](auto& p) { return p.moisture; }, [](float u, bool) { return (30 + u * 60) / 100; }},
        {5, [](auto& p) { return p.moistureSpread; }, [](float u, bool) { return moistureSpreadRange.at(u); }},
        {9, [](auto& p) { return p.background; },
         [](float u, bool c) { return (c ? capacitiveBackgroundRange : opticalBackgroundRange).at(u); }},
        {10, [](auto& p) { return p.ridge; },
         [](float u, bool c) { return (c ? capacitiveContrastRange : opticalRidgeRange).at(u); }},
        {11, [](auto& p) { return p.shading; },
         [](float u, bool c) { return (c ? capacitiveShadingRange : opticalShadingRange).at(u); }},
        {12, [](auto& p) { return p.shadingAngle; }, [](float u, bool) { return u * twoPi; }},
        {13, [](auto& p) { return p.blur; },
         [](float u, bool c) { return (c ? capacitiveBlurRange : opticalBlurRange).at(u); }},
        {14, [](auto& p) { return p.noise; },
         [](float u, bool c) { return (c ? capacitiveNoiseRange : opticalNoiseRange).at(u); }},
        {15, [](auto& p) { return p.lineNoise; },
         [](float u, bool c) { return c ? capacitiveLineNoiseRange.at(u) : 0.0f; }},
    };
    for (SensorKind kind : {SensorKind::Optical, SensorKind::Capacitive}) {
        settings.kind = kind;
        const bool capacitive = kind == SensorKind::Capacitive;
        // Each field at the low end, the top end and in between of its own draw,
        // with every other draw elsewhere.
        for (float u : {0.0f, 1.0f, 0.3f}) {
            for (const Field& f : fields) {
                InjectedDraws draws;
                for (int i = 1; i <= sensorDrawCount; ++i)
                    draws.push({i == f.draw ? u : 0.618f});
                uint32_t state = 7;
                const SensorParameters p = draw_sensor_parameters(settings, state);
                EXPECT_FLOAT_EQ(f.value(p), f.expected(u, capacitive))
                    << sensor_name(kind) << ", draw " << f.draw << " = " << u;
                EXPECT_EQ(draws.taken(), sensorDrawCount);
            }
        }
    }
}

TEST(SensorDraws, SeedsComeFromTheirOwnDraws)
{
    SensorSettings settings;
    settings.kind = SensorKind::Optical;
    auto seeds = [&](float u6, float u16) {
        InjectedDraws draws;
        for (int i = 1; i <= sensorDrawCount; ++i)
            draws.push({i == 6 ? u6 : i == 16 ? u16 : 0.5f});
        uint32_t state = 0;
        const SensorParameters p = draw_sensor_parameters(settings, state);
        return std::make_pair(p.patternSeed, p.noiseSeed);
    };
    const auto base = seeds(0.1f, 0.1f);
    EXPECT_EQ(seeds(0.1f, 0.1f), base);
    EXPECT_NE(seeds(0.2f, 0.1f).first, base.first);  // draw 6 makes the pattern seed
    EXPECT_NE(seeds(0.2f, 0.1f).second, base.second); // and the noise seed mixes it in
    EXPECT_EQ(seeds(0.1f, 0.2f).first, base.first);  // draw 16 only the noise seed
    EXPECT_NE(seeds(0.1f, 0.2f).second, base.second);
}

TEST(SensorDraws, RenderReproducesFromItsSeedOnAnyThreadAndTakesSixteenDraws)
{
    const cv::Mat image = striped_impression(), region = fingertip_region();
    for (SensorKind kind : {SensorKind::Optical, SensorKind::Capacitive}) {
        SensorSettings settings;
        settings.kind = kind;
        uint32_t state = stream_seed(1, 5, 3);
        uint32_t advanced = state;
        for (int i = 0; i < sensorDrawCount; ++i)
            impression_random_unit(advanced);
        const SensorImpression first = render_sensor_impression(image, region, settings, state, {192, 192}, 4, -7);
        EXPECT_EQ(state, advanced);

        // Again on this thread, after a different impression has used the scratch.
        uint32_t other = 99;
        render_sensor_impression(image, region, settings, other);
        uint32_t again = stream_seed(1, 5, 3);
        const SensorImpression second = render_sensor_impression(image, region, settings, again, {192, 192}, 4, -7);
        // And on two other threads at once.
        SensorImpression threaded[2];
        std::thread workers[2];
        for (int t = 0; t < 2; ++t)
            workers[t] = std::thread([&, t] {
                uint32_t s = stream_seed(1, 5, 3);
                threaded[t] = render_sensor_impression(image, region, settings, s, {192, 192}, 4, -7);
            });
        for (auto& w : workers)
            w.join();
        for (const SensorImpression* r : {&second, static_cast<const SensorImpression*>(&threaded[0]), static_cast<const SensorImpression*>(&threaded[1])}) {
            EXPECT_EQ(cv::norm(r->image, first.image, cv::NORM_INF), 0) << sensor_name(kind);
            EXPECT_EQ(cv::norm(r->contactRegion, first.contactRegion, cv::NORM_INF), 0) << sensor_name(kind);
        }
        uint32_t another = stream_seed(1, 5, 4);
        EXPECT_GT(cv::norm(render_sensor_impression(image, region, settings, another, {192, 192}, 4, -7).image,
                           first.image, cv::NORM_INF),
                  0);
    }
}

TEST(SensorSettingsCheck, RangesAreWholePercentsLowNotAboveHigh)
{
    struct Case {
        int pressureLow, pressureHigh, moistureLow, moistureHigh;
        const char* named; // nullptr: accepted
    };
    const Case cases[] = {
        {0, 100, 0, 100, nullptr}, {50, 50, 50, 50, nullptr}, {10, 90, 20, 80, nullptr},
        {-1, 10, 20, 80, "Pressure"}, {10, 101, 20, 80, "Pressure"}, {60, 40, 20, 80, "Pressure"},
        {10, 90, -5, 80, "Moisture"}, {10, 90, 20, 200, "Moisture"}, {10, 90, 81, 80, "Moisture"},
    };
    for (const Case& c : cases) {
        SensorSettings s;
        s.pressureLow = c.pressureLow;
        s.pressureHigh = c.pressureHigh;
        s.moistureLow = c.moistureLow;
        s.moistureHigh = c.moistureHigh;
        const std::string problem = s.check(SettingNames::Elements);
        if (!c.named)
            EXPECT_EQ(problem, "") << c.pressureLow << " " << c.pressureHigh << " " << c.moistureLow;
        else
            EXPECT_EQ(problem.rfind(c.named, 0), 0u) << problem;
    }
    SensorKind kind = SensorKind::None;
    EXPECT_TRUE(sensor_from_name("Optical", kind));
    EXPECT_EQ(kind, SensorKind::Optical);
    EXPECT_TRUE(sensor_from_name("CAPACITIVE", kind));
    EXPECT_EQ(kind, SensorKind::Capacitive);
    EXPECT_TRUE(sensor_from_name("none", kind));
    EXPECT_EQ(kind, SensorKind::None);
    EXPECT_FALSE(sensor_from_name("ultrasonic", kind));
    EXPECT_EQ(kind, SensorKind::None);
    EXPECT_EQ(default_sensor_frame(SensorKind::Optical), cv::Size(328, 364));
    EXPECT_EQ(default_sensor_frame(SensorKind::Capacitive), cv::Size(256, 364));
}

// A real 500 ppi scanner shows at least 150 grey levels; the ridge and valley modes
// of the histogram lie apart at the sensor's levels.
TEST(SensorRender, OpticalHasScannerGreyLevelsAndTwoModes)
{
    const cv::Mat image = striped_impression(), region = fingertip_region();
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        uint32_t state = stream_seed(seed, 1, 3);
        const SensorImpression r =
            render_sensor_impression(image, region, settings_of(SensorKind::Optical, 50, 50), state);
        EXPECT_GE(distinct_levels(r.image), 150) << "seed " << seed;
        // Ridge columns dark, valley columns bright, the background near its level.
        const cv::Mat inside = r.contactRegion != 0;
        cv::Mat ridges = inside.clone(), valleys = inside.clone();
        for (int c = 0; c < image.cols; ++c) {
            if (c % 9 != 1 && c % 9 != 2)
                ridges.col(c).setTo(0);
            if (c % 9 != 6)
                valleys.col(c).setTo(0);
        }
        EXPECT_LT(cv::mean(r.image, ridges)[0], r.parameters.ridge + 25);
        EXPECT_GT(cv::mean(r.image, valleys)[0], r.parameters.background - 35);
        EXPECT_NEAR(cv::mean(r.image, region == 0)[0], r.parameters.background, r.parameters.shading + 3);
    }
}

// The ridges' share of the print and their darkness, against pressure and moisture,
// on the striped print with full contact.
TEST(SensorRidgeProfile, WidthAndDarknessFollowPressureAndMoisture)
{
    const cv::Mat image = striped_impression(), region = fingertip_region();
    const cv::Mat inside = region != 0;
    const cv::Mat contact = cv::Mat(region.size(), CV_32F, cv::Scalar(1)).setTo(0, region == 0);
    auto darkness = [&](float pressure, float moisture) {
        cv::Mat q(region.size(), CV_32F, cv::Scalar(pressure)), m(region.size(), CV_32F, cv::Scalar(moisture)), d;
        ridge_darkness(image, q, m, contact, 12345u, d);
        return d;
    };
    auto ridge_share = [&](const cv::Mat& d) { return double(cv::countNonZero((d > 0.5) & inside)) / cv::countNonZero(inside); };
    auto mean_darkness = [&](const cv::Mat& d) { return cv::mean(d, inside)[0]; };

    // Pressure widens the ridges step by step at normal moisture (the mean darkness
    // measures the width to a fraction of a pixel; the share of dark pixels moves in
    // whole columns) and the ridges at the hardest press are wider by columns.
    double previous = 0;
    for (float pressure : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        const double mean = mean_darkness(darkness(pressure, 0.5f));
        EXPECT_GT(mean, previous + 0.02) << "pressure " << pressure;
        previous = mean;
    }
    EXPECT_GT(ridge_share(darkness(0.9f, 0.5f)), ridge_share(darkness(0.1f, 0.5f)) + 1.5 / 9);
    // Moisture: drier is lighter, wetter darker, all the way.
    previous = 0;
    for (float moisture : {0.05f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 0.95f}) {
        const double mean = mean_darkness(darkness(0.5f, moisture));
        EXPECT_GT(mean, previous + 0.02) << "moisture " << moisture;
        previous = mean;
    }
    // At normal skin and pressure the ridge keeps close to its width (4 of 9).
    EXPECT_NEAR(ridge_share(darkness(0.5f, 0.5f)), 4.0 / 9, 0.08);
    // Very dry skin breaks the ridges into fragments: ridge columns hold gaps.
    const cv::Mat dry = darkness(0.5f, 0.05f);
    int broken = 0, columns = 0;
    for (int c = 30; c < 245; ++c)
        if (c % 9 == 1 || c % 9 == 2) {
            ++columns;
            broken += cv::countNonZero(dry.col(c).rowRange(100, 300) < 0.1f) > 10;
        }
    EXPECT_GT(broken, columns / 2);
    // Very wet skin fills the valleys.
    const cv::Mat wet = darkness(0.5f, 0.95f);
    EXPECT_GT(cv::mean(wet.col(6 + 9 * 15).rowRange(100, 300))[0], 0.5);
}

TEST(SensorPressure, ContactGrowsWithPressureAndStaysInTheFingertip)
{
    const cv::Mat region = fingertip_region();
    const int fingertip = cv::countNonZero(region);
    int previous = 0;
    for (float pressure : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}) {
        SensorParameters p;
        p.pressure = pressure;
        cv::Mat q, s;
        pressure_field(region, p, q);
        contact_strength(region, q, s);
        const int area = cv::countNonZero(s > 0);
        EXPECT_GT(area, previous) << "pressure " << pressure;
        EXPECT_EQ(cv::countNonZero((s > 0) & (region == 0)), 0);
        previous = area;
        // The rim lies contact_shrink inside the outline, give or take the coarse grid.
        const double shrink = contact_shrink(pressure);
        cv::Mat eroded;
        cv::erode(region, eroded, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * int(shrink) + 1, 2 * int(shrink) + 1)));
        EXPECT_NEAR(area, cv::countNonZero(eroded), 0.05 * fingertip) << "pressure " << pressure;
    }
    EXPECT_GT(previous, 0.97 * fingertip);
    // A tilted finger presses harder on the side it leans to.
    SensorParameters p;
    p.pressure = 0.4f;
    p.tilt = 0.3f;
    p.tiltAngle = 0; // towards +x
    cv::Mat q, s;
    pressure_field(region, p, q);
    EXPECT_GT(q.at<float>(200, 230), q.at<float>(200, 137) + 0.1f);
    EXPECT_LT(q.at<float>(200, 40), q.at<float>(200, 137) - 0.1f);
    contact_strength(region, q, s);
    EXPECT_GT(cv::countNonZero(s.colRange(137, 275) > 0), cv::countNonZero(s.colRange(0, 137) > 0));
}

TEST(SensorResponse, CapacitiveContrastFallsWithPressureOnAMidGreyBackground)
{
    const cv::Mat image = striped_impression(), region = fingertip_region();
    double previous = 0;
    for (int pressure : {10, 50, 90}) {
        uint32_t state = 77;
        const SensorImpression r =
            render_sensor_impression(image, region, settings_of(SensorKind::Capacitive, pressure, 50), state);
        EXPECT_EQ(r.image.size(), cv::Size(275, 400)); // the frame given: none, the image's own
        const cv::Mat outside = region == 0;
        EXPECT_NEAR(cv::mean(r.image, outside)[0], r.parameters.background, r.parameters.shading + 3);
        // Contrast: the background minus the darkest decile inside the contact.
        std::vector<uchar> inside;
        for (int y = 0; y < r.image.rows; ++y)
            for (int x = 0; x < r.image.cols; ++x)
                if (r.contactRegion.at<uchar>(y, x))
                    inside.push_back(r.image.at<uchar>(y, x));
        std::nth_element(inside.begin(), inside.begin() + inside.size() / 10, inside.end());
        const double contrast = r.parameters.background - inside[inside.size() / 10];
        EXPECT_GT(contrast, previous + 10) << "pressure " << pressure;
        previous = contrast;
    }
}
