// Our ground-truth minutiae agree with an independent extractor: on four masters,
// at least 85 % of the ground truth has a detected minutia within 8 pixels and at
// least 85 % of the detections have a ground-truth minutia within 8 pixels; on
// their impressions at noise level 0 (the carried minutiae), at least 75 % both
// ways; on optical and capacitive impressions captured from the skin, the visible
// minutiae inside the contact region at least 77 % and the detections 82 % (eight
// fingers, two impressions each). The full
// measure over 20 masters is the minutiae_agreement tool.
#include <gtest/gtest.h>

#include <cstdio>

#include "generator.h"
#include "minutiae_agreement.h"
#include "random_source.h"
#include "tool_data.h"

namespace {

// Rotation 10, translation 5, two to four scratches.
velkor::GeneratorSettings agreement_settings()
{
    velkor::GeneratorSettings settings;
    settings.impressions.rotation = 10;
    settings.impressions.translation = 5;
    settings.impressions.scratches = {2, 4};
    return settings;
}

} // namespace

TEST(MinutiaeAgreement, GroundTruthAgreesWithTheIndependentExtractor)
{
    const auto resources = load_build_directory_data();
    ASSERT_TRUE(resources);
    velkor::Generator g(agreement_settings(), resources);
    Agreement masters, impressions;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const FingerprintAgreement f = measure_fingerprint(g, seed, {0});
        ASSERT_EQ(f.impressions.size(), 1u) << "seed " << seed;
        masters += f.master.agreement;
        impressions += f.impressions[0].agreement;
    }
    ASSERT_GT(masters.truthCounted, 200);
    ASSERT_GT(impressions.truthCounted, 60);
    EXPECT_GE(masters.truth_share(), 0.85) << masters.truthMatched << " of " << masters.truthCounted;
    EXPECT_GE(masters.detected_share(), 0.85) << masters.detectedMatched << " of " << masters.detectedCounted;
    EXPECT_GE(impressions.truth_share(), 0.75) << impressions.truthMatched << " of " << impressions.truthCounted;
    EXPECT_GE(impressions.detected_share(), 0.75)
        << impressions.detectedMatched << " of " << impressions.detectedCounted;
}

// The labels of an impression captured from the skin describe what it shows.
TEST(MinutiaeAgreement, VisibleMinutiaeOfSkinCapturesAgreeWithTheExtractor)
{
    const auto resources = load_build_directory_data();
    ASSERT_TRUE(resources);
    for (noise::SensorKind kind : {noise::SensorKind::Optical, noise::SensorKind::Capacitive}) {
        SCOPED_TRACE(noise::sensor_name(kind));
        velkor::GeneratorSettings settings;
        settings.impressionsPerFinger = 2;
        settings.minutiae = true;
        settings.seed = 5;
        settings.impressions.sensor.kind = kind;
        velkor::Generator g(settings, resources);
        Agreement agreement;
        for (int n = 1; n <= 8; ++n) {
            g.randomState = stream_seed(5, n, 1);
            g.classRandomState = stream_seed(5, n, 0);
            const velkor::FingerprintResult f = g.make_fingerprint(n);
            for (const velkor::ImpressionResult& impression : f.impressions) {
                std::vector<minutiae::Minutia> visible;
                for (const minutiae::Minutia& m : impression.minutiae)
                    if (m.visible)
                        visible.push_back(m);
                agreement += measure_agreement(visible, detect_minutiae_mindtct(impression.image, pixelsPerMm500),
                                               interior_of(impression.fingertipRegion));
            }
        }
        std::printf("%s: %d of %d visible minutiae found, %d of %d detections true\n", noise::sensor_name(kind),
                    agreement.truthMatched, agreement.truthCounted, agreement.detectedMatched, agreement.detectedCounted);
        ASSERT_GT(agreement.truthCounted, 150);
        EXPECT_GE(agreement.truth_share(), 0.77) << agreement.truthMatched << " of " << agreement.truthCounted;
        EXPECT_GE(agreement.detected_share(), 0.82) << agreement.detectedMatched << " of " << agreement.detectedCounted;
    }
}

// The wrapper reports the extractor's minutiae in our conventions: a ridge ending
// drawn on white, its direction along the ridge leaving it.
TEST(MinutiaeAgreement, WrapperReportsPositionDirectionAndType)
{
    // Vertical ridges 4 pixels wide every 8 pixels; the ridge at columns 100..103
    // stops at row 150, so it ends there pointing up (90 degrees).
    cv::Mat image(300, 200, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            if (c % 8 >= 4 && !(r > 150 && c >= 100 && c < 104))
                image.at<uchar>(r, c) = 0;
    const std::vector<DetectedMinutia> found = detect_minutiae_mindtct(image, pixelsPerMm500);
    const DetectedMinutia* ending = nullptr;
    for (const DetectedMinutia& m : found)
        if (std::abs(m.x - 101) <= 4 && std::abs(m.y - 151) <= 4)
            ending = &m;
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(ending->type, 1);
    EXPECT_NEAR(ending->direction, 90, 12);
    EXPECT_TRUE(detect_minutiae_mindtct(cv::Mat(), pixelsPerMm500).empty());
}
