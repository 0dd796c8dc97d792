// The sensor frame: where a frame lies on an impression for a translation, and a
// cut that keeps image, region and points together: every point kept is where its
// pixel went, every point dropped had its pixel cut away, and a minutia stays a
// ridge ending or a bifurcation of the cut picture's skeleton.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>
#include <set>

#include "minutiae.h"
#include "sensor_model.h"

using namespace noise;

namespace {

const cv::Size impressionSize(275, 400);

struct Point {
    int x;
    int y;
    double direction;
};

} // namespace

TEST(SensorFrame, PlacementFollowsTheTranslationWithinTheImage)
{
    struct Case {
        cv::Size frame;
        float columnShift, rowShift;
        cv::Point origin;
    };
    const Case cases[] = {
        {{192, 192}, 0, 0, {41, 104}},       // centred: (275 - 192) / 2, (400 - 192) / 2
        {{192, 192}, 10, -5, {31, 109}},     // against the translation
        {{192, 192}, 2.5f, -2.5f, {38, 107}}, // rounded away from zero
        {{192, 192}, -100, 200, {83, 0}},    // kept within the image
        {{256, 364}, 20, 20, {0, 0}},        // 9 - 20 and 18 - 20, kept at 0
        {{275, 400}, 9, -9, {0, 0}},         // the impression's own size: no cut
        {{388, 374}, 3, -2, {-59, 15}},      // wider: the image placed at (388 - 275) / 2 + 3
        {{300, 500}, -30, 70, {0, -100}},    // larger both ways, kept within the frame
    };
    for (const Case& c : cases) {
        const FramePlacement f = place_frame(impressionSize, c.frame, c.columnShift, c.rowShift);
        EXPECT_EQ(f.origin, c.origin) << c.frame << " shift " << c.columnShift << " " << c.rowShift;
        EXPECT_EQ(f.image_part().size(), f.frame_part().size());
        EXPECT_EQ(f.image_part().area(), std::min(275, c.frame.width) * std::min(400, c.frame.height));
    }
}

TEST(SensorFrame, ImageRegionAndPointsAreCutAlike)
{
    // Every pixel holds its own index, so a cut pixel tells where it came from.
    cv::Mat index(impressionSize, CV_32S);
    for (int y = 0; y < index.rows; ++y)
        for (int x = 0; x < index.cols; ++x)
            index.at<int>(y, x) = y * index.cols + x;
    std::mt19937 random(3);
    std::vector<Point> points;
    for (int k = 0; k < 400; ++k)
        points.push_back({int(random() % 275), int(random() % 400), double(k)});
    points.push_back({-1, 10, 0});  // outside the image itself
    points.push_back({10, 400, 0});

    for (cv::Size frame : {cv::Size(192, 192), cv::Size(256, 364), cv::Size(388, 374), cv::Size(275, 400)}) {
        const FramePlacement f = place_frame(impressionSize, frame, 7, -13);
        cv::Mat cut;
        cut_to_frame(index, f, -1, cut);
        ASSERT_EQ(cut.size(), frame);
        const std::vector<Point> kept = cut_points_to_frame(points, f);
        std::set<int> keptIndices;
        for (const Point& p : kept) {
            ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height);
            const int source = cut.at<int>(p.y, p.x);
            ASSERT_GE(source, 0);
            const Point& original = points[size_t(p.direction)];
            EXPECT_EQ(source, original.y * 275 + original.x); // the point's own pixel
            keptIndices.insert(source);
        }
        // A point dropped had its pixel cut away.
        for (const Point& p : points) {
            if (p.x < 0 || p.y < 0 || p.x >= 275 || p.y >= 400)
                continue;
            const int source = p.y * 275 + p.x;
            if (keptIndices.count(source))
                continue;
            EXPECT_EQ(cv::countNonZero(cut == source), 0) << frame;
        }
        // With a margin, only the points that far inside the frame stay.
        for (const Point& p : cut_points_to_frame(points, f, 8))
            EXPECT_TRUE(p.x >= 8 && p.y >= 8 && p.x < frame.width - 8 && p.y < frame.height - 8);
        EXPECT_LT(cut_points_to_frame(points, f, 8).size(), kept.size());
        // Outside the image the frame holds the fill.
        EXPECT_EQ(cv::countNonZero(cut == -1), frame.area() - f.image_part().area());
    }
}

// Ridges with ends and forks, their minutiae found on the whole picture, then the
// picture and the minutiae cut to a small frame (minutiae kept the usual margin
// inside it): each kept minutia's pixel is within a few pixels of a ridge ending or
// a bifurcation of the cut picture's skeleton.
TEST(SensorFrame, CutMinutiaeStayOnTheCutSkeletonsEndsAndForks)
{
    cv::Mat ridges(impressionSize, CV_8U, cv::Scalar(0));
    std::mt19937 random(11);
    for (int y = 20; y < 380; y += 9) {
        // A ridge across with two gaps, and a branch to the next ridge.
        const int gap1 = 30 + int(random() % 80), gap2 = 150 + int(random() % 80);
        cv::line(ridges, {15, y}, {gap1, y}, cv::Scalar(255), 3);
        cv::line(ridges, {gap1 + 8, y}, {gap2, y}, cv::Scalar(255), 3);
        cv::line(ridges, {gap2 + 8, y}, {260, y}, cv::Scalar(255), 3);
        if (y + 9 < 380) {
            const int branch = 40 + int(random() % 190);
            cv::line(ridges, {branch, y}, {branch + 6, y + 9}, cv::Scalar(255), 2);
        }
    }
    const std::vector<minutiae::Minutia> found = minutiae::find_minutiae(ridges, minutiae::printed_area(ridges));
    ASSERT_GT(found.size(), 50u);

    for (cv::Point2f shift : {cv::Point2f(0, 0), cv::Point2f(20, -20), cv::Point2f(-15, 12)}) {
        const FramePlacement f = place_frame(impressionSize, {192, 192}, shift.x, shift.y);
        cv::Mat cut;
        cut_to_frame(ridges, f, 0, cut);
        const std::vector<minutiae::Minutia> kept = cut_points_to_frame(found, f, minutiae::frameMargin);
        EXPECT_GT(kept.size(), 20u);
        const cv::Mat skeleton = minutiae::thin_ridges(cut);
        for (const minutiae::Minutia& m : kept) {
            bool near = false;
            for (int dy = -3; dy <= 3 && !near; ++dy)
                for (int dx = -3; dx <= 3 && !near; ++dx) {
                    const int x = m.x + dx, y = m.y + dy;
                    if (x < 0 || y < 0 || x >= cut.cols || y >= cut.rows || !skeleton.at<uchar>(y, x))
                        continue;
                    const int n = minutiae::crossing_number(skeleton, y, x);
                    near = m.type == minutiae::MinutiaType::RidgeEnding ? n == 1 : n == 3;
                }
            EXPECT_TRUE(near) << "minutia at " << m.x << ", " << m.y << " of the frame at shift " << shift;
        }
    }
}

// Points are kept where the contact region holds them.
TEST(SensorFrame, PointsOutsideTheContactRegionAreDropped)
{
    cv::Mat region(100, 100, CV_8U, cv::Scalar(0));
    region(cv::Rect(10, 20, 30, 40)).setTo(1);
    const std::vector<Point> points = {{10, 20, 0}, {39, 59, 0}, {40, 59, 0}, {9, 30, 0}, {150, 30, 0}, {-2, 3, 0}};
    const std::vector<Point> kept = keep_points_inside(points, region);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].x, 10);
    EXPECT_EQ(kept[1].x, 39);
}
