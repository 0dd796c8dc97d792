#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <opencv2/imgcodecs.hpp>

#include "filter_bank.h"
#include "filter_bank_pack.h"
#include "program_resources.h"
#include "run_settings.h"

namespace fs = std::filesystem;

namespace {
// The bank the last successful load gave the program.
const velkor::FilterBank& bank() { return program_resources()->filterBank; }
} // namespace

TEST(FilterWeights, DarkestIsMinus46BrightestIs54)
{
    // 5 x 5 gray values from 10 to 200; 105 lies halfway.
    cv::Mat gray(5, 5, CV_8UC1, cv::Scalar(60));
    gray.at<uchar>(0, 0) = 10;
    gray.at<uchar>(4, 4) = 200;
    gray.at<uchar>(2, 2) = 105;
    IntGrid w(5, 5);
    filter_image_to_weights(gray, w);
    EXPECT_EQ(w[0][0], -46);
    EXPECT_EQ(w[4][4], 54);
    EXPECT_EQ(w[2][2], 4);
    // 60: (60 - 10) / 190 = 0.26316 -> 26.316 - 46 = -19.68 -> -19
    EXPECT_EQ(w[1][1], -19);
}

// A small bank in a temporary directory: each test breaks it in one way.
class SmallBank : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = fs::current_path();
        fs::current_path(dir.path().toStdString());
        make_bank();
    }
    void make_bank()
    {
        set_defaults();
        RunSettings.impressionsOnly = false;
        RunSettings.bankFrequencyCount = 2;
        RunSettings.bankOrientationCount = 3;
        cv::Mat filter(5, 5, CV_8UC1, cv::Scalar(20));
        filter.at<uchar>(2, 2) = 220;
        for (int f = 1; f <= 2; ++f) {
            fs::create_directories("Filterbank/" + std::to_string(f));
            for (int o = 1; o <= 3; ++o)
                cv::imwrite("Filterbank/" + std::to_string(f) + "/" + std::to_string(o) + ".bmp", filter);
        }
        cv::Mat wide(7, 7, CV_8UC1, cv::Scalar(0));
        wide.at<uchar>(0, 0) = 255;
        cv::imwrite("Filterbank/2/2.bmp", wide);
        fs::create_directories("noise_blob");
        cv::Mat blob(3, 3, CV_8UC1, cv::Scalar(255));
        blob.at<uchar>(1, 1) = 0;
        for (int k = 1; k <= 10; ++k)
            cv::imwrite("noise_blob/" + std::to_string(k) + ".png", blob);
    }
    void TearDown() override
    {
        release_program_resources();
        fs::current_path(previous);
        set_defaults();
    }
    QTemporaryDir dir;
    fs::path previous;
};

TEST_F(SmallBank, LoadsEveryFilterAndTheBlobs)
{
    const ResourceLoadStatus status = load_program_resources();
    ASSERT_EQ(status.failure, ResourceFailure::None) << status.detail;
    EXPECT_EQ(bank().maxFilterSize, 7);
    EXPECT_EQ(bank().sizes[0][0], 5);
    EXPECT_EQ(bank().sizes[1][1], 7);
    EXPECT_EQ(bank().filters[0][2][2][2], 54);
    EXPECT_EQ(bank().filters[0][2][0][0], -46);
    EXPECT_EQ(program_resources()->noiseBlobs->image(10).at<uchar>(1, 1), 0);
}

TEST_F(SmallBank, ReportsTheFirstBadFilter)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::string detail;
    };
    const Case cases[] = {
        {"missing", [] { fs::remove("Filterbank/2/3.bmp"); }, "./Filterbank/2/3.bmp: file is missing"},
        {"not square", [] { cv::imwrite("Filterbank/1/2.bmp", cv::Mat(5, 6, CV_8UC1, cv::Scalar(9))); },
         "./Filterbank/1/2.bmp: not square (6 x 5)"},
        {"flat", [] { cv::imwrite("Filterbank/2/1.bmp", cv::Mat(5, 5, CV_8UC1, cv::Scalar(9))); },
         "./Filterbank/2/1.bmp: all pixels are equal"},
        {"unreadable", [] { FILE* f = std::fopen("Filterbank/1/1.bmp", "w"); std::fputs("junk", f); std::fclose(f); },
         "./Filterbank/1/1.bmp: not a readable image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_bank();
        c.breakIt();
        const ResourceLoadStatus status = load_program_resources();
        EXPECT_EQ(status.failure, ResourceFailure::FilterBank);
        EXPECT_EQ(status.detail, c.detail);
        release_program_resources();
    }
}

TEST_F(SmallBank, BlobFailures)
{
    fs::remove("noise_blob/5.png");
    ResourceLoadStatus status = load_program_resources();
    EXPECT_EQ(status.failure, ResourceFailure::NoiseBlobs);
    EXPECT_EQ(status.detail, "noise_blob/5.png: missing or not a readable image");

    fs::remove("noise_blob/1.png");
    status = load_program_resources();
    EXPECT_EQ(status.failure, ResourceFailure::NoiseBlobs);
    EXPECT_EQ(status.detail, "noise_blob/1.png: file is missing");

    // A blob of 3000 x 3000 pixels would take a minute a fingerprint: refused.
    cv::Mat blob(3, 3, CV_8UC1, cv::Scalar(255));
    cv::imwrite("noise_blob/1.png", blob);
    cv::imwrite("noise_blob/5.png", blob);
    cv::imwrite("noise_blob/7.png", cv::Mat(3000, 3000, CV_8UC1, cv::Scalar(0)));
    status = load_program_resources();
    EXPECT_EQ(status.failure, ResourceFailure::NoiseBlobs);
    EXPECT_EQ(status.detail, "noise_blob/7.png: 3000 x 3000 pixels; a noise blob is at most 64 x 64");
}

TEST_F(SmallBank, ImpressionsOnlySkipsTheBank)
{
    fs::remove_all("Filterbank");
    RunSettings.impressionsOnly = true;
    EXPECT_EQ(load_program_resources().failure, ResourceFailure::None);
    EXPECT_EQ(bank().maxFilterSize, 0);
    RunSettings.impressionsOnly = false;
}

// The weights of every filter, row by row, with its side first.
std::vector<int> bank_weights()
{
    std::vector<int> all;
    for (int f = 0; f < bank().frequencies(); ++f)
        for (int o = 0; o < bank().orientations(); ++o) {
            const int n = bank().sizes[f][o];
            all.push_back(n);
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l)
                    all.push_back(bank().filters[f][o][k][l]);
        }
    return all;
}

// The pack is used while every image is as it was when it was written, and gives
// exactly the image loader's weights; any change to the images, or a damaged pack,
// sends the load back to the images.
TEST_F(SmallBank, PackIsUsedOnlyWhileItMatchesTheImages)
{
    ASSERT_EQ(load_program_resources(BankSource::ImageFiles).failure, ResourceFailure::None);
    ASSERT_EQ(velkor::write_filter_bank_pack(RunSettings.filterBankDir, bank()), "");
    const std::vector<int> fromImages = bank_weights();
    ResourceLoadStatus status = load_program_resources();
    ASSERT_EQ(status.failure, ResourceFailure::None);
    EXPECT_TRUE(status.bankFromPack);
    EXPECT_EQ(bank_weights(), fromImages);
    EXPECT_EQ(bank().maxFilterSize, 7);

    // An installed copy keeps its images' times to the second only (install, a
    // package's tar): the pack still matches.
    for (const auto& entry : fs::recursive_directory_iterator("Filterbank"))
        if (entry.path().extension() == ".bmp")
            fs::last_write_time(entry.path(), std::chrono::floor<std::chrono::seconds>(entry.last_write_time()));
    status = load_program_resources();
    ASSERT_EQ(status.failure, ResourceFailure::None);
    EXPECT_TRUE(status.bankFromPack);
    EXPECT_EQ(bank_weights(), fromImages);

    const auto later = fs::last_write_time("Filterbank/1/1.bmp") + std::chrono::seconds(2);
    struct Case {
        const char* name;
        std::function<void()> change;
        ResourceFailure failure;
    };
    const Case cases[] = {
        {"an image rewritten in place",
         [&] {
             cv::Mat other(5, 5, CV_8UC1, cv::Scalar(200));
             other.at<uchar>(0, 4) = 0;
             cv::imwrite("Filterbank/1/3.bmp", other);
             fs::last_write_time("Filterbank/1/3.bmp", later);
         },
         ResourceFailure::None},
        {"an image touched", [&] { fs::last_write_time("Filterbank/2/1.bmp", later); }, ResourceFailure::None},
        {"an image removed", [] { fs::remove("Filterbank/2/3.bmp"); }, ResourceFailure::FilterBank},
        {"a truncated pack", [] { fs::resize_file("Filterbank/bank.pack", 40); }, ResourceFailure::None},
        // Contents changed on disk, its length kept: the checksum tells.
        {"its weights inverted",
         [] {
             std::fstream pack("Filterbank/bank.pack", std::ios::in | std::ios::out | std::ios::binary);
             pack.seekg(0, std::ios::end);
             const std::streamoff size = pack.tellg();
             for (std::streamoff at = size - 60; at < size; ++at) {
                 pack.seekg(at);
                 const char b = char(~pack.get());
                 pack.seekp(at);
                 pack.put(b);
             }
         },
         ResourceFailure::None},
        {"two filters' sides swapped (5 and 7)",
         [] {
             // The header (28 bytes), then 20 bytes per filter: filters 4 (2/1) and 5 (2/2).
             std::fstream pack("Filterbank/bank.pack", std::ios::in | std::ios::out | std::ios::binary);
             const int32_t five = 5, seven = 7;
             pack.seekp(28 + 3 * 20);
             pack.write(reinterpret_cast<const char*>(&seven), 4);
             pack.seekp(28 + 4 * 20);
             pack.write(reinterpret_cast<const char*>(&five), 4);
         },
         ResourceFailure::None},
        {"a pack of another bank",
         [] {
             RunSettings.bankOrientationCount = 2;
             ASSERT_EQ(load_program_resources(BankSource::ImageFiles).failure, ResourceFailure::None);
             ASSERT_EQ(velkor::write_filter_bank_pack(RunSettings.filterBankDir, bank()), "");
             RunSettings.bankOrientationCount = 3;
         },
         ResourceFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_bank();
        ASSERT_EQ(load_program_resources(BankSource::ImageFiles).failure, ResourceFailure::None);
        ASSERT_EQ(velkor::write_filter_bank_pack(RunSettings.filterBankDir, bank()), "");
        c.change();
        status = load_program_resources();
        EXPECT_EQ(status.failure, c.failure);
        EXPECT_FALSE(status.bankFromPack);
        if (c.failure == ResourceFailure::None) {
            const std::vector<int> loaded = bank_weights();
            ASSERT_EQ(load_program_resources(BankSource::ImageFiles).failure, ResourceFailure::None);
            EXPECT_EQ(loaded, bank_weights());
        }
    }
}

// A FIFO in the pack's place (nothing writes into it) must not hold the start-up:
// the images are read.
TEST_F(SmallBank, AFifoInThePacksPlaceIsPassedOver)
{
    ASSERT_EQ(::mkfifo("Filterbank/bank.pack", 0600), 0);
    std::packaged_task<ResourceLoadStatus()> load([] { return load_program_resources(); });
    std::future<ResourceLoadStatus> loaded = load.get_future();
    std::thread loader(std::move(load));
    const bool ended = loaded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) {
        // Let the loader go: a writer that opens and closes the FIFO ends its read.
        const int fd = ::open("Filterbank/bank.pack", O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    loader.join();
    ASSERT_TRUE(ended) << "the load waited on the FIFO";
    const ResourceLoadStatus status = loaded.get();
    EXPECT_EQ(status.failure, ResourceFailure::None);
    EXPECT_FALSE(status.bankFromPack);
}

// The installed bank's pack (made by the build) gives exactly the weights of the
// image loader.
TEST(InstalledBank, PackGivesTheImageLoadersWeights)
{
    set_defaults();
    RunSettings.impressionsOnly = false;
    const ResourceLoadStatus packed = load_program_resources();
    ASSERT_EQ(packed.failure, ResourceFailure::None);
    EXPECT_TRUE(packed.bankFromPack);
    const std::vector<int> fromPack = bank_weights();
    const int largest = bank().maxFilterSize;
    const ResourceLoadStatus decoded = load_program_resources(BankSource::ImageFiles);
    ASSERT_EQ(decoded.failure, ResourceFailure::None);
    EXPECT_FALSE(decoded.bankFromPack);
    EXPECT_EQ(fromPack, bank_weights());
    EXPECT_EQ(largest, bank().maxFilterSize);
    release_program_resources();
}

// The whole bank lies in one buffer, filter after filter in row order, whether
// it came from the pack or from the images; a filter replaced by hand with
// another side takes a copy of its own and leaves the others where they are.
TEST(InstalledBank, LiesInOneBuffer)
{
    auto in_one_buffer = [] {
        const velkor::FilterBank& b = bank();
        const int32_t* next = nullptr;
        for (int f = 0; f < b.frequencies(); ++f)
            for (int o = 0; o < b.orientations(); ++o) {
                const int side = b.sizes[f][o];
                if (side == 0)
                    continue;
                if (next && b.filters[f][o][0] != next)
                    return false;
                next = b.filters[f][o][0] + side * side;
            }
        return next != nullptr;
    };
    set_defaults();
    RunSettings.impressionsOnly = false;
    for (BankSource source : {BankSource::PackWhenCurrent, BankSource::ImageFiles}) {
        ASSERT_EQ(load_program_resources(source).failure, ResourceFailure::None);
        EXPECT_TRUE(in_one_buffer()) << (source == BankSource::ImageFiles ? "images" : "pack");
    }
    velkor::FilterBank& b = const_cast<velkor::FilterBank&>(bank());
    const int32_t* neighbour = b.filters[0][1][0];
    IntGrid wider(b.sizes[0][0] + 2, b.sizes[0][0] + 2);
    wider[1][2] = 7;
    b.filters[0][0] = std::move(wider);
    EXPECT_EQ(b.filters[0][0].rows(), b.sizes[0][0] + 2);
    EXPECT_EQ(b.filters[0][0][1][2], 7);
    EXPECT_EQ(b.filters[0][1][0], neighbour);
    release_program_resources();
}

// The installed bank: filter (f, o) answers a grating of its own period and
// orientation far more strongly than the same grating turned by 90 degrees.
TEST(InstalledBank, FiltersRespondToTheirOwnOrientationAndPeriod)
{
    set_defaults();
    RunSettings.impressionsOnly = false;
    ASSERT_EQ(load_program_resources().failure, ResourceFailure::None);
    EXPECT_GE(bank().maxFilterSize, 13);
    EXPECT_LE(bank().maxFilterSize, 25);
    for (int f : {0, 20, 50, 80, 99})
        for (int o : {0, 17, 45, 90, 133, 179}) {
            const double period = 9.0 - 1.0 * f / 99.0;
            const int n = bank().sizes[f][o];
            const int half = n / 2;
            const FilterWeights& K = bank().filters[f][o];
            auto response = [&](double degrees) {
                const double a = degrees * M_PI / 180.0;
                long sum = 0;
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c) {
                        // Ridges along (cos a, -sin a): the grating varies along (sin a, cos a).
                        const double t = (c - half) * std::sin(a) + (r - half) * std::cos(a);
                        const int ridge = std::cos(2 * M_PI * t / period) > 0 ? 100 : 0;
                        sum += long(ridge) * K[r][c];
                    }
                return sum;
            };
            const long own = response(o), across = response(o + 90);
            EXPECT_GT(own, 2 * std::max(across, 1L)) << "f " << f << " o " << o;
        }
    release_program_resources();
}

// The bank's design, read back from the installed files: the period a filter
// answers best runs from 9 px (row 0) to 8 px (row 99), and the Gaussian envelope
// is 0.6 period wide across the ridges and 1.25 times that along them. Weights are
// pixel * 100 / 255 - 46, so the kernel's zero is weight 4 and its peak 54.
TEST(InstalledBank, PeriodRangeAndEnvelopeRatio)
{
    set_defaults();
    RunSettings.impressionsOnly = false;
    ASSERT_EQ(load_program_resources().failure, ResourceFailure::None);
    constexpr double zero = 4.0, peak = 50.0;
    struct Row {
        int f;
        double period;
    };
    for (const Row row : {Row{0, 9.0}, Row{50, 8.495}, Row{99, 8.0}}) {
        SCOPED_TRACE(::testing::Message() << "row " << row.f);
        // The grating period with the strongest response, for three orientations.
        for (int o : {0, 60, 135}) {
            const int n = bank().sizes[row.f][o], half = n / 2;
            const FilterWeights& K = bank().filters[row.f][o];
            const double a = o * M_PI / 180.0;
            double best = 0, bestPeriod = 0;
            for (double p = 6.0; p <= 12.0; p += 0.02) {
                double sum = 0;
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c) {
                        const double t = (c - half) * std::sin(a) + (r - half) * std::cos(a);
                        sum += std::cos(2 * M_PI * t / p) * (K[r][c] - zero);
                    }
                if (sum > best) {
                    best = sum;
                    bestPeriod = p;
                }
            }
            EXPECT_NEAR(bestPeriod, row.period, 0.3) << "o " << o;
        }
        // Orientation 0: ridges run along the rows, so the centre row holds the
        // envelope along the ridges alone and the centre column the envelope across
        // them times the cosine. Each sample gives sigma from w = exp(-d^2 / 2 sigma^2).
        const int n = bank().sizes[row.f][0], h = n / 2;
        const FilterWeights& K = bank().filters[row.f][0];
        double along = 0, across = 0;
        int alongCount = 0, acrossCount = 0;
        for (int d = 3; d <= h; ++d) {
            const double w = (K[h][h + d] + 0.5 - zero) / peak;
            along += d / std::sqrt(-2 * std::log(w));
            ++alongCount;
            const double wave = std::cos(2 * M_PI * d / row.period);
            if (wave > 0.7 && d > row.period / 2) { // the next ridge crest across
                const double e = (K[h + d][h] + 0.5 - zero) / (peak * wave);
                across += d / std::sqrt(-2 * std::log(e));
                ++acrossCount;
            }
        }
        ASSERT_GT(acrossCount, 0);
        along /= alongCount;
        across /= acrossCount;
        EXPECT_NEAR(across / row.period, 0.6, 0.06);
        EXPECT_NEAR(along / across, 1.25, 0.1);
    }
    release_program_resources();
}
