// Ground-truth minutiae: thinning and the crossing number on small drawn ridge maps
// (a line end, a fork, a closed loop, ridges at the frame, a broken ridge, an
// island), and the ground truth of a real master.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <opencv2/imgproc.hpp>

#include "generator.h"
#include "master_test_support.h"
#include "minutiae.h"
#include "minutiae_thinning.h"

using minutiae::Minutia;
using minutiae::MinutiaType;

namespace {

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new MasterEnvironment);

constexpr double pi = 3.141592653589793;

// A 100 x 110 ridge map with ridges 5 pixels wide drawn by `draw`.
cv::Mat ridge_fixture(const std::function<void(cv::Mat&)>& draw)
{
    cv::Mat map = cv::Mat::zeros(100, 110, CV_8U);
    draw(map);
    return map;
}

void bar(cv::Mat& map, cv::Point a, cv::Point b)
{
    cv::line(map, a, b, cv::Scalar(1), 5, cv::LINE_8);
}

double angle_difference(double a, double b)
{
    const double d = std::fabs(std::fmod(a - b + 4 * pi, 2 * pi));
    return std::min(d, 2 * pi - d);
}

int components(const cv::Mat& binary, int connectivity)
{
    cv::Mat labels;
    return cv::connectedComponents(binary, labels, connectivity) - 1;
}

struct Expected {
    MinutiaType type;
    cv::Point at;
    double direction; // radians; negative: not checked
};

struct DrawnCase {
    const char* name;
    std::function<void(cv::Mat&)> draw;
    cv::Rect printedArea;
    std::vector<Expected> expected;
};

const cv::Rect wholeFixture(0, 0, 110, 100);

std::vector<DrawnCase> drawn_cases()
{
    return {
        {"line end", [](cv::Mat& m) { bar(m, {20, 50}, {80, 50}); }, wholeFixture,
         {{MinutiaType::RidgeEnding, {18, 50}, 0}, {MinutiaType::RidgeEnding, {82, 50}, pi}}},
        {"fork",
         [](cv::Mat& m) {
             bar(m, {20, 50}, {50, 50});
             bar(m, {50, 50}, {90, 25});
             bar(m, {50, 50}, {90, 75});
         },
         wholeFixture,
         {{MinutiaType::RidgeEnding, {91, 24}, -1},
          {MinutiaType::RidgeEnding, {18, 50}, 0},
          {MinutiaType::Bifurcation, {50, 50}, 0},
          {MinutiaType::RidgeEnding, {91, 76}, -1}}},
        {"T junction",
         [](cv::Mat& m) {
             bar(m, {20, 40}, {90, 40});
             bar(m, {55, 40}, {55, 85});
         },
         wholeFixture,
         {{MinutiaType::RidgeEnding, {18, 40}, 0},
          {MinutiaType::RidgeEnding, {92, 40}, pi},
          {MinutiaType::Bifurcation, {55, 40}, -1},
          {MinutiaType::RidgeEnding, {55, 87}, pi / 2}}},
        {"T of one-pixel lines",
         [](cv::Mat& m) {
             cv::line(m, {20, 40}, {90, 40}, cv::Scalar(1));
             cv::line(m, {55, 40}, {55, 85}, cv::Scalar(1));
         },
         wholeFixture,
         {{MinutiaType::RidgeEnding, {20, 40}, 0},
          {MinutiaType::RidgeEnding, {90, 40}, pi},
          {MinutiaType::Bifurcation, {55, 40}, -1},
          {MinutiaType::RidgeEnding, {55, 85}, pi / 2}}},
        {"closed loop", [](cv::Mat& m) { cv::circle(m, {55, 50}, 25, cv::Scalar(1), 5); }, wholeFixture, {}},
        {"ridge touching the image's edge", [](cv::Mat& m) { bar(m, {0, 50}, {60, 50}); }, wholeFixture,
         {{MinutiaType::RidgeEnding, {62, 50}, pi}}},
        {"ridges cut by the printed area's border",
         [](cv::Mat& m) {
             bar(m, {15, 30}, {60, 30});
             bar(m, {60, 70}, {95, 70});
         },
         cv::Rect(15, 10, 81, 80),
         {{MinutiaType::RidgeEnding, {62, 30}, pi}, {MinutiaType::RidgeEnding, {58, 70}, 0}}},
        {"broken ridge",
         [](cv::Mat& m) {
             bar(m, {20, 50}, {48, 50});
             bar(m, {56, 50}, {85, 50});
         },
         wholeFixture, {{MinutiaType::RidgeEnding, {18, 50}, 0}, {MinutiaType::RidgeEnding, {87, 50}, pi}}},
        {"ridge with a wide gap",
         [](cv::Mat& m) {
             bar(m, {20, 50}, {40, 50});
             bar(m, {65, 50}, {85, 50});
         },
         wholeFixture,
         {{MinutiaType::RidgeEnding, {18, 50}, 0},
          {MinutiaType::RidgeEnding, {42, 50}, pi},
          {MinutiaType::RidgeEnding, {63, 50}, 0},
          {MinutiaType::RidgeEnding, {87, 50}, pi}}},
        {"island", [](cv::Mat& m) { bar(m, {50, 50}, {56, 50}); }, wholeFixture, {}},
    };
}

} // namespace

// The skeleton of every drawn map is one pixel wide, lies on the ridges and keeps
// their topology (pieces and holes); the crossing numbers along it say where the
// ends and forks are.
TEST(Thinning, GivesAOnePixelSkeletonWithTheRidgesTopology)
{
    for (const DrawnCase& c : drawn_cases()) {
        SCOPED_TRACE(c.name);
        const cv::Mat ridges = ridge_fixture(c.draw);
        const cv::Mat skeleton = minutiae::thin_ridges(ridges);
        ASSERT_EQ(skeleton.size(), ridges.size());
        EXPECT_EQ(cv::countNonZero(skeleton & (ridges == 0)), 0) << "skeleton off the ridges";
        EXPECT_EQ(components(skeleton, 8), components(ridges, 8));
        EXPECT_EQ(components(skeleton == 0, 4), components(ridges == 0, 4)) << "holes changed";
        for (int r = 0; r + 1 < skeleton.rows; ++r)
            for (int col = 0; col + 1 < skeleton.cols; ++col)
                ASSERT_LT(cv::countNonZero(skeleton(cv::Rect(col, r, 2, 2))), 4) << "2 x 2 block at " << col << "," << r;
    }

    // Crossing numbers: a line has two ends and no fork, the fork one pixel of 3,
    // the loop none but 2.
    auto count_cn = [](const cv::Mat& skeleton, int value) {
        int n = 0;
        for (int r = 0; r < skeleton.rows; ++r)
            for (int c = 0; c < skeleton.cols; ++c)
                n += skeleton.at<uchar>(r, c) && minutiae::crossing_number(skeleton, r, c) == value;
        return n;
    };
    const std::vector<DrawnCase> cases = drawn_cases();
    const cv::Mat line = minutiae::thin_ridges(ridge_fixture(cases[0].draw));
    const cv::Mat fork = minutiae::thin_ridges(ridge_fixture(cases[1].draw));
    const cv::Mat loop = minutiae::thin_ridges(ridge_fixture(cases[4].draw));
    EXPECT_EQ(count_cn(line, 1), 2);
    EXPECT_EQ(count_cn(line, 3), 0);
    EXPECT_EQ(count_cn(fork, 1), 3);
    EXPECT_EQ(count_cn(fork, 3), 1);
    EXPECT_GT(cv::countNonZero(loop), 100);
    EXPECT_EQ(count_cn(loop, 2), cv::countNonZero(loop));
}

// The crossing number of hand-made neighbourhoods, including neighbours that touch
// each other and neighbours beyond the image's edge.
TEST(CrossingNumber, CountsTheBranchesAroundAPixel)
{
    struct Case {
        const char* name;
        std::vector<cv::Point> neighbours; // offsets (column, row) from the centre
        int expected;
    };
    const Case cases[] = {
        {"isolated", {}, 0},
        {"end", {{1, 0}}, 1},
        {"end with two touching neighbours", {{1, 0}, {1, 1}}, 1},
        {"line", {{-1, 0}, {1, 0}}, 2},
        {"diagonal line", {{-1, -1}, {1, 1}}, 2},
        {"corner", {{-1, 0}, {0, 1}}, 2},
        {"fork", {{-1, 0}, {1, -1}, {1, 1}}, 3},
        {"T", {{-1, 0}, {1, 0}, {0, 1}}, 3},
        {"cross", {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, 4},
    };
    for (const Case& c : cases) {
        cv::Mat s = cv::Mat::zeros(5, 5, CV_8U);
        s.at<uchar>(2, 2) = 1;
        for (const cv::Point& p : c.neighbours)
            s.at<uchar>(2 + p.y, 2 + p.x) = 1;
        EXPECT_EQ(minutiae::crossing_number(s, 2, 2), c.expected) << c.name;
    }
    // A line running into the image's corner: the corner pixel is an end.
    cv::Mat edge = cv::Mat::zeros(3, 3, CV_8U);
    edge.at<uchar>(0, 0) = edge.at<uchar>(1, 1) = edge.at<uchar>(2, 2) = 1;
    EXPECT_EQ(minutiae::crossing_number(edge, 0, 0), 1);
    EXPECT_EQ(minutiae::crossing_number(edge, 1, 1), 2);
}

// Each drawn map gives exactly the expected minutiae: type, position within 2
// pixels, direction within 15 degrees; no minutia where ridges meet the frame, in a
// closed loop, at a short break of a ridge or on a short island.
TEST(FindMinutiae, FindsTheDrawnEndingsAndForksOnly)
{
    for (const DrawnCase& c : drawn_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Minutia> found = minutiae::find_minutiae(ridge_fixture(c.draw), c.printedArea);
        ASSERT_EQ(found.size(), c.expected.size());
        std::vector<bool> used(found.size(), false);
        for (const Expected& e : c.expected) {
            SCOPED_TRACE("expected at " + std::to_string(e.at.x) + "," + std::to_string(e.at.y));
            size_t k = 0;
            while (k < found.size() && (used[k] || found[k].type != e.type || std::abs(found[k].x - e.at.x) > 2 ||
                                        std::abs(found[k].y - e.at.y) > 2))
                ++k;
            ASSERT_LT(k, found.size()) << "no such minutia within 2 pixels";
            used[k] = true;
            if (e.direction >= 0) {
                EXPECT_LT(angle_difference(found[k].direction, e.direction), 15 * pi / 180) << found[k].direction;
            }
            EXPECT_GE(found[k].quality, 1);
            EXPECT_LE(found[k].quality, 100);
        }
    }
}

// A master's ground truth: its endings lie on its ridges, none lies in the frame
// margin, a minutia well inside has full quality, and the same master gives the
// same minutiae.
TEST(MasterMinutiae, LieOnTheMastersRidgesInsideTheFrame)
{
    reset_master_settings();
    velkor::Generator g(job_settings(), test_resources());
    g.randomState = 5;
    g.classRandomState = 38;
    ASSERT_TRUE(g.make_master());
    const int rows = RunSettings.gridRows(), cols = RunSettings.gridCols();
    const std::vector<Minutia> found = minutiae::master_minutiae(g.ridgeImage, rows, cols);
    ASSERT_GT(found.size(), 40u);

    const cv::Rect area = minutiae::printed_area(minutiae::ridge_map(g.ridgeImage, rows, cols));
    int endings = 0, fullQuality = 0;
    for (const Minutia& m : found) {
        SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
        EXPECT_GE(m.x, area.x + minutiae::frameMargin);
        EXPECT_GE(m.y, area.y + minutiae::frameMargin);
        EXPECT_LT(m.x, area.x + area.width - minutiae::frameMargin);
        EXPECT_LT(m.y, area.y + area.height - minutiae::frameMargin);
        if (m.type == MinutiaType::RidgeEnding) {
            ++endings;
            EXPECT_EQ(g.ridgeImage[m.y][m.x], 100);
        }
        fullQuality += m.quality == 100;
    }
    EXPECT_GT(endings, 0);
    EXPECT_GT(fullQuality, 0);

    const std::vector<Minutia> again = minutiae::master_minutiae(g.ridgeImage, rows, cols);
    ASSERT_EQ(again.size(), found.size());
    for (size_t k = 0; k < found.size(); ++k)
        EXPECT_TRUE(again[k].x == found[k].x && again[k].y == found[k].y && again[k].direction == found[k].direction);
}

// The fast thinning gives the reference's skeleton bit for bit: on the drawn maps,
// on masters, and on tiny, empty, full and noisy maps; so does the re-thinning of
// a skeleton that lost some pixels.
TEST(Thinning, FastFormEqualsTheReference)
{
    std::vector<std::pair<std::string, cv::Mat>> maps;
    for (const DrawnCase& c : drawn_cases())
        maps.emplace_back(c.name, ridge_fixture(c.draw));
    reset_master_settings();
    velkor::Generator g(job_settings(), test_resources());
    for (uint32_t seed : {3u, 8u}) {
        g.randomState = seed;
        g.classRandomState = seed * 7 + 3;
        ASSERT_TRUE(g.make_master());
        maps.emplace_back("master " + std::to_string(seed),
                          minutiae::ridge_map(g.ridgeImage, RunSettings.gridRows(), RunSettings.gridCols()));
    }
    maps.emplace_back("empty", cv::Mat());
    maps.emplace_back("one pixel", cv::Mat::ones(1, 1, CV_8U));
    maps.emplace_back("full", cv::Mat::ones(7, 5, CV_8U));
    maps.emplace_back("one row", cv::Mat::ones(1, 30, CV_8U));
    cv::Mat checkerboard(20, 20, CV_8U);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            checkerboard.at<uchar>(r, c) = (r + c) % 2;
    maps.emplace_back("checkerboard", checkerboard);
    std::mt19937 random(7);
    cv::Mat noise(60, 60, CV_8U);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 60; ++c)
            noise.at<uchar>(r, c) = random() % 3 != 0;
    maps.emplace_back("noise", noise);

    for (const auto& [name, map] : maps) {
        SCOPED_TRACE(name);
        const cv::Mat fast = minutiae::thin_ridges(map);
        const cv::Mat reference = minutiae::thin_ridges_reference(map);
        ASSERT_EQ(fast.size(), reference.size());
        if (map.empty())
            continue;
        EXPECT_EQ(cv::countNonZero(fast != reference), 0);
    }

    // A skeleton whose fork loses a branch: the fork pixel, now a corner between
    // its two other arms, goes when the skeleton is thinned again.
    cv::Mat skeleton = cv::Mat::zeros(20, 20, CV_8U); // framed: rows and columns 0 and 19 stay 0
    for (int c = 2; c <= 10; ++c)
        skeleton.at<uchar>(5, c) = 1;
    for (int r = 6; r <= 15; ++r)
        skeleton.at<uchar>(r, 10) = 1;
    const std::vector<cv::Point> branch = {{11, 4}, {12, 3}, {13, 2}};
    for (const cv::Point& p : branch)
        skeleton.at<uchar>(p) = 1;
    cv::Mat stable = skeleton.clone();
    minutiae::detail::thin_padded_reference(stable);
    ASSERT_EQ(cv::countNonZero(stable != skeleton), 0) << "the fixture is a skeleton";
    for (const cv::Point& p : branch)
        skeleton.at<uchar>(p) = 0;
    cv::Mat fast = skeleton.clone(), reference = skeleton.clone();
    minutiae::detail::rethin_padded_fast(fast, branch);
    minutiae::detail::thin_padded_reference(reference);
    EXPECT_EQ(cv::countNonZero(fast != reference), 0);
    EXPECT_EQ(reference.at<uchar>(5, 10), 0) << "the corner goes";
}
