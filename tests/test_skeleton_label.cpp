// The ridge skeleton label (-skeleton), as a job writes it: one-pixel-wide lines
// inside the ridges whose ends and forks are the ground-truth minutiae, checked,
// resumed and packed like every other label, and handed over alike by the library.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "minutiae.h"
#include "program_runner.h"
#include "tar_shards.h"
#include "velkor/velkor.h"

namespace {

// The job every run below repeats, with only its -outdir changed: four masters with two
// impressions each, seeded by index from 5. The resume and library tests compare other runs
// against this one, so they rely on these settings giving the same files each time.
const QStringList skeletonJob = {"-num", "4", "-ni", "2", "-skeleton", "-minutiae", "-masks", "-clean", "-manifest",
                                 "-itype", "png", "-seedmode", "index", "-seed", "5", "-rot", "10", "-trans", "5",
                                 "-noise", "1 2", "-numT", "2"};

// cv::imread returns an empty Mat when the file is missing or cannot be read, so a missing label
// shows up as a size mismatch or an empty check.
cv::Mat gray(const QString& path) { return cv::imread(path.toStdString(), cv::IMREAD_GRAYSCALE); }

// The minutiae of an .xyt file of an image `rows` high, as (column, row).
std::vector<cv::Point> xyt_points(const QString& path, int rows)
{
    // Reading stops at the first line that does not parse as four integers; theta and quality are
    // read but dropped.
    std::ifstream in(path.toStdString());
    std::vector<cv::Point> points;
    for (int x, y, theta, quality; in >> x >> y >> theta >> quality;)
        points.emplace_back(x, rows - y);
    return points;
}

// Counts for one image, summed over several images by the add lambda in the first test.
struct SkeletonCheck {
    int pixels = 0;
    int outsideRidges = 0; // skeleton pixels with no ridge pixel of the source in their 3 x 3 neighbourhood
    int thick = 0;         // 2 x 2 blocks of skeleton pixels
    int minutiae = 0;
    int matched = 0;       // minutiae with an end or a fork of the skeleton within 2 px
};

SkeletonCheck check_skeleton(const cv::Mat& skeleton, const cv::Mat& source, const std::vector<cv::Point>& points)
{
    SkeletonCheck c;
    // lines holds 1 where the skeleton is 255, the form passed to minutiae::crossing_number below.
    const cv::Mat lines = skeleton / 255;
    for (int r = 0; r < skeleton.rows; ++r)
        for (int col = 0; col < skeleton.cols; ++col) {
            const uchar v = skeleton.at<uchar>(r, col);
            // A value other than 0 or 255 fails the test, but the pixel is still counted below
            // when it is non-zero.
            EXPECT_TRUE(v == 0 || v == 255);
            if (!v)
                continue;
            ++c.pixels;
            bool ridge = false;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = col + dc;
                    // Ridges are black (0) in the source, and neighbours beyond the border never
                    // count as ridge.
                    ridge = ridge || (rr >= 0 && cc >= 0 && rr < source.rows && cc < source.cols &&
                                      source.at<uchar>(rr, cc) == 0);
                }
            c.outsideRidges += !ridge;
            // Each block is counted from its top-left pixel, so every fully set 2 x 2 block is
            // counted once; pixels on the last row or column start no block.
            if (r + 1 < skeleton.rows && col + 1 < skeleton.cols && skeleton.at<uchar>(r, col + 1) &&
                skeleton.at<uchar>(r + 1, col) && skeleton.at<uchar>(r + 1, col + 1))
                ++c.thick;
        }
    for (const cv::Point& p : points) {
        ++c.minutiae;
        bool found = false;
        // Scans the 5 x 5 square round the minutia and stops at the first skeleton pixel whose
        // crossing number is 1 or 3.
        for (int dr = -2; dr <= 2 && !found; ++dr)
            for (int dc = -2; dc <= 2 && !found; ++dc) {
                const int r = p.y + dr, col = p.x + dc;
                if (r < 0 || col < 0 || r >= lines.rows || col >= lines.cols || !lines.at<uchar>(r, col))
                    continue;
                const int crossing = minutiae::crossing_number(lines, r, col);
                found = crossing == 1 || crossing == 3;
            }
        // A minutia adds at most one, so matched never exceeds minutiae.
        c.matched += found;
    }
    return c;
}

class SkeletonLabel : public ::testing::Test {
protected:
    // Runs the job once for the whole suite into "whole"; every test reads that tree.
    static void SetUpTestSuite()
    {
        temp = new QTemporaryDir;
        ASSERT_TRUE(temp->isValid());
        const RunResult run = run_program(skeletonJob + QStringList{"-outdir", whole()});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
    }
    static void TearDownTestSuite() { delete temp; }
    static QString whole() { return temp->filePath("whole"); }
    static QTemporaryDir* temp;
};
QTemporaryDir* SkeletonLabel::temp = nullptr;

TEST_F(SkeletonLabel, LinesAreThinInsideTheRidgesAndEndAndForkAtTheMinutiae)
{
    SkeletonCheck masters, impressions;
    auto add = [](SkeletonCheck& to, const SkeletonCheck& c) {
        to.pixels += c.pixels;
        to.outsideRidges += c.outsideRidges;
        to.thick += c.thick;
        to.minutiae += c.minutiae;
        to.matched += c.matched;
    };
    for (int n = 1; n <= 4; ++n) {
        const QString at = QString("/fp_1/%1").arg(n);
        const cv::Mat master = gray(whole() + "/Fingerprints" + at + ".png");
        add(masters, check_skeleton(gray(whole() + "/Skeleton" + at + ".png"), master,
                                    xyt_points(whole() + "/Minutiae" + at + ".xyt", master.rows)));
        for (int k = 1; k <= 2; ++k) {
            const QString kth = QString::number(k);
            const cv::Mat clean = gray(whole() + "/Clean_" + kth + at + ".png");
            const cv::Mat skeleton = gray(whole() + "/Skeleton_" + kth + at + ".png");
            ASSERT_EQ(skeleton.size(), clean.size());
            add(impressions, check_skeleton(skeleton, clean,
                                            xyt_points(whole() + "/Impression_" + kth + at + ".xyt", clean.rows)));
            // Nothing outside the fingertip region.
            const cv::Mat mask = gray(whole() + "/Masks_" + kth + at + ".png");
            // mask == 0 is 255 outside the fingertip region, so the AND keeps only skeleton pixels
            // that lie there, and there must be none.
            EXPECT_EQ(cv::countNonZero(skeleton & (mask == 0)), 0);
        }
    }
    // The limits are totals over four images: for the masters, more than 12000 skeleton pixels and
    // more than 120 minutiae, with at least 95 % of them matched.
    for (const SkeletonCheck* c : {&masters, &impressions}) {
        EXPECT_GT(c->pixels, 4 * 3000);
        EXPECT_EQ(c->outsideRidges, 0);
        EXPECT_EQ(c->thick, 0);
        EXPECT_GT(c->minutiae, 4 * 30);
        EXPECT_GE(c->matched, 0.95 * c->minutiae) << c->matched << " of " << c->minutiae;
    }
}

// The manifest names the files; -verify checks them; a killed job resumes to the
// same tree; a packed job holds them as members of its tar files.
TEST_F(SkeletonLabel, IsVerifiedResumedAndPacked)
{
    std::ifstream manifest((whole() + "/manifest.jsonl").toStdString());
    std::stringstream lines;
    lines << manifest.rdbuf();
    // The manifest is searched as one string, so the key may sit on any line; these two checks
    // cover the master folder and the last impression of the last finger.
    EXPECT_NE(lines.str().find("\"skeleton_file\": \"Skeleton/fp_1/1.png\""), std::string::npos);
    EXPECT_NE(lines.str().find("\"skeleton_file\": \"Skeleton_2/fp_1/4.png\""), std::string::npos);

    EXPECT_EQ(run_program({"-verify", whole()}).exitStatus, 0);
    const QString broken = temp->filePath("broken");
    ASSERT_EQ(run_program(skeletonJob + QStringList{"-outdir", broken}).exitStatus, 0);
    // With one skeleton file deleted, -verify must exit 1 and name that file in its output.
    ASSERT_TRUE(QFile::remove(broken + "/Skeleton_1/fp_1/3.png"));
    const RunResult verified = run_program({"-verify", broken});
    EXPECT_EQ(verified.exitStatus, 1);
    EXPECT_NE(verified.output.find("Skeleton_1/fp_1/3.png"), std::string::npos) << verified.output;

    const QString killed = temp->filePath("killed");
    // The kill variable makes the run end with exit -1; -resume must then finish it so that every
    // file of the job has an identical copy in the whole tree.
    EXPECT_EQ(run_program(skeletonJob + QStringList{"-outdir", killed}, {"VELKOR_TEST_KILL_AT_FILE=40"}).exitStatus,
              -1);
    ASSERT_EQ(run_program({"-resume", killed}).exitStatus, 0);
    EXPECT_EQ(identical_files(whole(), killed), job_files(whole()).size());

    const QString packed = temp->filePath("packed");
    ASSERT_EQ(run_program(skeletonJob + QStringList{"-pack", "tar", "-outdir", packed}).exitStatus, 0);
    std::vector<TarMember> members;
    ASSERT_TRUE(read_tar((packed + "/Shards/fp_000001.tar").toStdString(), &members, nullptr));
    int skeletons = 0;
    for (const TarMember& member : members)
        skeletons += member.name.find(".skeleton") != std::string::npos;
    // Four fingers times three images (the master and two impressions) give 12 skeleton members in
    // this shard.
    EXPECT_EQ(skeletons, 4 * 3);
    EXPECT_EQ(run_program({"-verify", packed, "-deep"}).exitStatus, 0);
}

// The library hands the label over by name, pixel for pixel the job's file.
TEST_F(SkeletonLabel, LibraryHandsItOverByName)
{
    // These settings mirror skeletonJob (seed 5, two impressions, noise 1 2, rot 10, trans 5), so
    // make(3) should equal finger 3 of the job.
    velkor::Settings settings;
    settings.seed = 5;
    settings.impressions = 2;
    settings.noise = {1, 2};
    settings.rotation = 10;
    settings.translation = 5;
    settings.labels = {"skeleton"};
    const velkor::Resources data = velkor::load_resources(VELKOR_BINARY_DIR);
    const velkor::Fingerprint f = velkor::Synthesizer(settings, data).make(3);
    auto same = [](const velkor::Image& image, const cv::Mat& file) {
        // Compares the shape first, then image.pixels byte by byte against file.data from its
        // start.
        return image.rows == file.rows && image.cols == file.cols &&
               std::equal(image.pixels.begin(), image.pixels.end(), file.data);
    };
    ASSERT_EQ(f.labels.count("skeleton"), 1u);
    EXPECT_TRUE(same(f.labels.at("skeleton"), gray(whole() + "/Skeleton/fp_1/3.png")));
    ASSERT_EQ(f.impressions.size(), 2u);
    EXPECT_TRUE(same(f.impressions[1].labels.at("skeleton"), gray(whole() + "/Skeleton_2/fp_1/3.png")));
    // Only "skeleton" was asked for in labels, so the clean image of the impression stays empty.
    EXPECT_TRUE(f.impressions[1].clean.pixels.empty()); // asked for the skeleton alone
}

} // namespace
