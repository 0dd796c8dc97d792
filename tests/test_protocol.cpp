// Comparison protocols (-protocol) and flat names (-names): the pair lists of small
// jobs against lists counted by hand, for loose, flat and packed trees; and the
// correspondences, every listed minutia carried from the master (the library's
// same fingerprint) into both impressions of its pair, and every minutia both
// impressions hold listed.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "program_runner.h"
#include "velkor/velkor.h"

namespace {

std::string text_of(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const QString& path)
{
    std::vector<std::string> lines;
    std::istringstream in(text_of(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct ProtocolCase {
    const char* name;
    QStringList options;
    std::vector<std::string> genuine;
    std::vector<std::string> impostor;
    // A job given -start is a slice: its lists carry its numbers.
    QString suffix = "";
};

class Protocols : public testing::TestWithParam<ProtocolCase> {};

// Three fingers of three impressions (fvc): three genuine pairs a finger, impression
// 1 of each finger against impression 1 of each earlier one. Two fingers of two
// impressions (all): one genuine pair each, the four impressions of 2 against 1.
TEST_P(Protocols, PairListsAreTheHandCountedOnes)
{
    const ProtocolCase& c = GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath("job");
    const RunResult run = run_program(QStringList{"-seedmode", "index", "-seed", "2", "-itype", "png", "-outdir", out} + c.options);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(lines_of(out + "/pairs-genuine" + c.suffix + ".txt"), c.genuine);
    EXPECT_EQ(lines_of(out + "/pairs-impostor" + c.suffix + ".txt"), c.impostor);
    // Every path names a file of the job (or a member of its shard).
    for (const std::string& line : lines_of(out + "/pairs-genuine" + c.suffix + ".txt")) {
        const std::string probe = line.substr(0, line.find(' '));
        const std::string file = probe.substr(0, probe.find(':'));
        EXPECT_TRUE(QFile::exists(out + "/" + QString::fromStdString(file))) << file;
    }
    EXPECT_FALSE(QFile::exists(out + "/correspondences.jsonl")); // no minutiae
}

INSTANTIATE_TEST_SUITE_P(
    SmallJobs, Protocols,
    testing::Values(
        ProtocolCase{"fvc", {"-num", "3", "-ni", "3", "-protocol", "fvc"},
                     {"Impression_2/fp_1/1.png Impression_1/fp_1/1.png", "Impression_3/fp_1/1.png Impression_1/fp_1/1.png",
                      "Impression_3/fp_1/1.png Impression_2/fp_1/1.png", "Impression_2/fp_1/2.png Impression_1/fp_1/2.png",
                      "Impression_3/fp_1/2.png Impression_1/fp_1/2.png", "Impression_3/fp_1/2.png Impression_2/fp_1/2.png",
                      "Impression_2/fp_1/3.png Impression_1/fp_1/3.png", "Impression_3/fp_1/3.png Impression_1/fp_1/3.png",
                      "Impression_3/fp_1/3.png Impression_2/fp_1/3.png"},
                     {"Impression_1/fp_1/2.png Impression_1/fp_1/1.png", "Impression_1/fp_1/3.png Impression_1/fp_1/1.png",
                      "Impression_1/fp_1/3.png Impression_1/fp_1/2.png"}},
        // Fingers 4 and 5 in directories of one.
        ProtocolCase{"all", {"-start", "4", "-num", "2", "-npd", "1", "-ni", "2", "-protocol", "all"},
                     {"Impression_2/fp_4/4.png Impression_1/fp_4/4.png", "Impression_2/fp_5/5.png Impression_1/fp_5/5.png"},
                     {"Impression_1/fp_5/5.png Impression_1/fp_4/4.png", "Impression_2/fp_5/5.png Impression_1/fp_4/4.png",
                      "Impression_1/fp_5/5.png Impression_2/fp_4/4.png", "Impression_2/fp_5/5.png Impression_2/fp_4/4.png"},
                     "-4-5"},
        ProtocolCase{"flat", {"-num", "2", "-ni", "2", "-protocol", "fvc", "-names", "flat"},
                     {"Impression/1_2.png Impression/1_1.png", "Impression/2_2.png Impression/2_1.png"},
                     {"Impression/2_1.png Impression/1_1.png"}},
        ProtocolCase{"packed", {"-num", "2", "-ni", "2", "-protocol", "fvc", "-pack", "tar"},
                     {"Shards/fp_000001.tar:000000001_2.png Shards/fp_000001.tar:000000001_1.png",
                      "Shards/fp_000001.tar:000000002_2.png Shards/fp_000001.tar:000000002_1.png"},
                     {"Shards/fp_000001.tar:000000002_1.png Shards/fp_000001.tar:000000001_1.png"}}),
    [](const testing::TestParamInfo<ProtocolCase>& info) { return std::string(info.param.name); });

TEST(Protocols, OptionsThatCannotGoTogetherAreRejected)
{
    QTemporaryDir dir;
    const RunResult noImpressions = run_program({"-num", "2", "-protocol", "fvc", "-outdir", dir.filePath("a")});
    EXPECT_EQ(noImpressions.exitStatus, 2);
    EXPECT_TRUE(noImpressions.output.find("Error: -protocol compares impressions: it needs -ni 1 or more") != std::string::npos);
    const RunResult flatShards =
        run_program({"-num", "2", "-ni", "1", "-names", "flat", "-pack", "tar", "-outdir", dir.filePath("b")});
    EXPECT_EQ(flatShards.exitStatus, 2);
    EXPECT_TRUE(flatShards.output.find("Error: -names flat and -pack tar cannot be given together") != std::string::npos);
    const RunResult word = run_program({"-num", "2", "-ni", "1", "-protocol", "fvc2", "-outdir", dir.filePath("c")});
    EXPECT_EQ(word.exitStatus, 2);
    EXPECT_TRUE(word.output.find("-protocol takes none, fvc or all") != std::string::npos) << word.output;
}

// .xyt line i of an image rows high: x, y (rows down).
std::vector<std::pair<int, int>> xyt_points(const QString& path, int rows)
{
    std::vector<std::pair<int, int>> points;
    for (const std::string& line : lines_of(path)) {
        int x, y, theta, quality;
        std::istringstream(line) >> x >> y >> theta >> quality;
        points.push_back({x, rows - y});
    }
    return points;
}

std::vector<int> ids_of(const QString& path)
{
    std::vector<int> ids;
    for (const std::string& line : lines_of(path))
        ids.push_back(std::stoi(line));
    return ids;
}

TEST(Protocols, CorrespondencesAreTheMastersMinutiaeCarriedIntoBothImpressions)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("job");
    const RunResult run = run_program({"-num", "3", "-ni", "3", "-protocol", "fvc", "-minutiae", "-seedmode", "index",
                                       "-seed", "5", "-rot", "15", "-trans", "20", "-noise", "0 2", "-itype", "png",
                                       "-outdir", out});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::vector<std::string> lines = lines_of(out + "/correspondences.jsonl");
    ASSERT_EQ(lines.size(), 9u); // one per genuine pair, in their order
    EXPECT_EQ(lines_of(out + "/pairs-genuine.txt").size(), lines.size());

    const velkor::Resources resources = velkor::load_resources(VELKOR_BINARY_DIR);
    velkor::Settings settings;
    settings.seed = 5;
    settings.impressions = 3;
    settings.rotation = 15;
    settings.translation = 20;
    settings.noise = {0, 2};
    settings.minutiae = true;
    velkor::Synthesizer synthesis(settings, resources);
    const std::regex form(R"(\{"probe": "Impression_(\d)/fp_1/(\d)\.png", "gallery": "Impression_(\d)/fp_1/(\d)\.png", "minutiae": \[(.*)\]\})");
    const std::regex triple(R"(\[(\d+), (\d+), (\d+)\])");
    int listed = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        const int k = std::stoi(m[1]), n = std::stoi(m[2]), j = std::stoi(m[3]);
        ASSERT_EQ(std::stoi(m[4]), n);
        const velkor::Fingerprint f = synthesis.make(n);
        const auto file = [&](int impression, const char* extension) {
            return out + QString("/Impression_%1/fp_1/%2.%3").arg(impression).arg(n).arg(extension);
        };
        const auto probe = xyt_points(file(k, "xyt"), 400), gallery = xyt_points(file(j, "xyt"), 400);
        const std::vector<int> probeIds = ids_of(file(k, "ids")), galleryIds = ids_of(file(j, "ids"));
        ASSERT_EQ(probeIds.size(), probe.size());
        std::set<int> listedIds;
        const std::string pairs = m[5];
        for (std::sregex_iterator t(pairs.begin(), pairs.end(), triple), end; t != end; ++t) {
            const size_t i = std::stoul((*t)[1]), g = std::stoul((*t)[2]);
            const int id = std::stoi((*t)[3]);
            ASSERT_LT(i, probe.size());
            ASSERT_LT(g, gallery.size());
            EXPECT_EQ(probeIds[i], id);
            EXPECT_EQ(galleryIds[g], id);
            ASSERT_LT(size_t(id), f.minutiae.size());
            // The master's minutia, carried into each impression, lands on the line.
            const velkor::Minutia& master = f.minutiae[size_t(id)];
            EXPECT_EQ(master.id, id);
            for (const auto& [impression, point] : {std::pair{k, probe[i]}, std::pair{j, gallery[g]}}) {
                // (in the pixel the carried point falls in).
                const auto carried = f.impressions[size_t(impression - 1)].carry({master.x, master.y});
                ASSERT_TRUE(carried);
                EXPECT_EQ(int(std::floor(carried->position.x)), point.first) << "id " << id << " in " << impression;
                EXPECT_EQ(int(std::floor(carried->position.y)), point.second) << "id " << id << " in " << impression;
            }
            listedIds.insert(id);
            ++listed;
        }
        // Exactly the minutiae both impressions hold.
        std::set<int> both;
        const std::set<int> inGallery(galleryIds.begin(), galleryIds.end());
        for (int id : probeIds)
            if (inGallery.count(id))
                both.insert(id);
        EXPECT_EQ(listedIds, both) << line.substr(0, 80);
    }
    EXPECT_GT(listed, 9 * 10); // tens of shared minutiae per pair
}

// The records a job writes, read back field by field: impression k says view k - 1,
// and holds the .xyt file's minutiae at their places, in each record format.
TEST(Protocols, RecordsOfAJobSayWhichImpressionTheyAre)
{
    const struct {
        const char* word;
        const char* extension;
        size_t viewHeader; // offset of the finger view (representation) fields
        bool viewByte;     // the view number in the high half of a byte (else a byte of its own)
        int angleUnits;
    } formats[] = {{"iso", "fmr", 24, true, 256}, {"iso2011", "fmr2011", 15 + 4 + 9 + 1 + 2 + 2 + 1, false, 256},
                   {"ansi", "ansi378", 26, true, 180}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.word);
        QTemporaryDir dir;
        const QString out = dir.filePath("job");
        const RunResult run = run_program({"-num", "1", "-ni", "3", "-minutiae", format.word, "-rot", "10", "-itype",
                                           "png", "-outdir", out});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        for (int k = 1; k <= 3; ++k) {
            const std::string record = text_of(out + QString("/Impression_%1/fp_1/1.%2").arg(k).arg(format.extension));
            const auto byte = [&](size_t i) { return int(static_cast<unsigned char>(record.at(i))); };
            ASSERT_EQ(record.substr(0, 4), std::string("FMR\0", 4));
            const size_t v = format.viewHeader;
            EXPECT_EQ(byte(v), 0); // finger position unknown
            size_t count = 0, first = 0;
            if (format.viewByte) {
                EXPECT_EQ(byte(v + 1) >> 4, k - 1);
                EXPECT_EQ(byte(v + 1) & 0x0F, 0); // live-scan plain
                count = size_t(byte(v + 3));
                first = v + 4;
            } else {
                EXPECT_EQ(byte(v + 1), k - 1);
                EXPECT_EQ((byte(v + 2) << 8 | byte(v + 3)), 197);
                EXPECT_EQ(byte(v + 11), 0x60);
                count = size_t(byte(v + 12));
                first = v + 13;
            }
            const auto xyt = xyt_points(out + QString("/Impression_%1/fp_1/1.xyt").arg(k), 400);
            ASSERT_EQ(count, xyt.size());
            ASSERT_EQ(record.size(), first + 6 * count + 2);
            for (size_t i = 0; i < count; ++i) {
                const size_t at = first + 6 * i;
                EXPECT_EQ((byte(at) & 0x3F) << 8 | byte(at + 1), xyt[i].first);
                EXPECT_EQ((byte(at + 2) & 0x3F) << 8 | byte(at + 3), xyt[i].second);
                EXPECT_LT(byte(at + 4), format.angleUnits);
            }
        }
    }
}

} // namespace
