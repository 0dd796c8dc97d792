// fprint_score: bozorth3 scores of a job's comparison pairs, in the form velkor-eval
// reads.
//
//   fprint_score JOB [-out scores.txt] [-processes n]
//
// JOB is a job made with -protocol (its pairs-genuine.txt and pairs-impostor.txt,
// or its slices' lists). Every pair is compared by the NIST matcher of the Debian
// fingerprint library (fprint_match.h): the gallery image enrolled, the probe
// verified against it. The pairs are shared among n processes (default 4), each
// with its own device, a gallery image enrolled once in the process that has its
// pairs. Each line of -out (default standard output) is "probe gallery score", the
// pair's paths as the lists give them; a verification the library did not complete
// scores 0. Loose files are read from JOB, shard members ("Shards/fp_000001.tar:member")
// from their tar files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fprint_match.h"
#include "sensor_measure.h"
#include "tar_shards.h"

namespace fs = std::filesystem;

namespace {

struct Pair {
    std::string probe, gallery;
};

// The pairs of every list file of the job, genuine first.
bool read_pairs(const fs::path& job, std::vector<Pair>& pairs)
{
    for (const char* kind : {"genuine", "impostor"}) {
        std::vector<fs::path> files;
        if (fs::exists(job / ("pairs-" + std::string(kind) + ".txt")))
            files.push_back(job / ("pairs-" + std::string(kind) + ".txt"));
        else
            for (const auto& entry : fs::directory_iterator(job))
                if (entry.path().filename().string().rfind("pairs-" + std::string(kind) + "-", 0) == 0)
                    files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::printf("%s holds no pairs-%s.txt: make the job with -protocol\n", job.c_str(), kind);
            return false;
        }
        for (const fs::path& file : files) {
            std::ifstream in(file);
            for (Pair p; in >> p.probe >> p.gallery;)
                pairs.push_back(p);
        }
    }
    return true;
}

// Reads images by their paths in the lists, a shard's members kept once it is read.
class ImageSource {
public:
    explicit ImageSource(fs::path job) : job(std::move(job)) {}

    cv::Mat image(const std::string& name)
    {
        const size_t colon = name.find(".tar:");
        if (colon == std::string::npos)
            return cv::imread((job / name).string(), cv::IMREAD_GRAYSCALE);
        const std::string shard = name.substr(0, colon + 4), member = name.substr(colon + 5);
        if (shard != openShard) {
            members.clear();
            std::vector<TarMember> read;
            std::string reason;
            if (!read_tar((job / shard).string(), &read, &reason))
                std::printf("cannot read %s: %s\n", shard.c_str(), reason.c_str());
            for (TarMember& m : read)
                members[m.name] = std::move(m.bytes);
            openShard = shard;
        }
        const auto found = members.find(member);
        if (found == members.end())
            return {};
        const std::vector<uint8_t> bytes(found->second.begin(), found->second.end());
        return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }

private:
    fs::path job;
    std::string openShard;
    std::map<std::string, std::string> members;
};

// The pairs whose gallery falls to this part (galleries dealt out in turn), as
// "probe gallery score" lines.
bool score_part(const fs::path& job, const std::vector<Pair>& pairs, int part, int parts, FILE* out)
{
    FprintMatcher matcher;
    std::string failure;
    if (!matcher.open(failure)) {
        std::printf("%s\n", failure.c_str());
        return false;
    }
    std::map<std::string, int> galleryPart;
    for (const Pair& p : pairs)
        galleryPart.emplace(p.gallery, int(galleryPart.size()) % parts);
    std::map<std::string, std::vector<const Pair*>> byGallery;
    for (const Pair& p : pairs)
        if (galleryPart[p.gallery] == part)
            byGallery[p.gallery].push_back(&p);
    ImageSource images(job);
    for (const auto& [gallery, probes] : byGallery) {
        const cv::Mat enrolled = images.image(gallery);
        if (enrolled.empty()) {
            std::printf("cannot read %s\n", gallery.c_str());
            return false;
        }
        const int handle = matcher.enrol(enrolled);
        for (const Pair* p : probes) {
            const cv::Mat probe = images.image(p->probe);
            if (probe.empty()) {
                std::printf("cannot read %s\n", p->probe.c_str());
                return false;
            }
            const MatchResult r = handle >= 0 ? matcher.verify(handle, probe) : MatchResult{};
            std::fprintf(out, "%s %s %d\n", p->probe.c_str(), gallery.c_str(), r.completed ? std::max(0, r.score) : 0);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "-h")) {
        std::printf("usage: fprint_score JOB [-out scores.txt] [-processes n]\n");
        return argc < 2 ? 2 : 0;
    }
    const fs::path job = argv[1];
    std::string outPath;
    int processes = 4;
    for (int a = 2; a + 1 < argc; a += 2) {
        if (!std::strcmp(argv[a], "-out"))
            outPath = argv[a + 1];
        else if (!std::strcmp(argv[a], "-processes"))
            processes = std::max(1, std::atoi(argv[a + 1]));
    }
    std::vector<Pair> pairs;
    if (!read_pairs(job, pairs))
        return 1;
    std::ostringstream lines;
    const bool ok = sensor_measure::run_in_processes(
        processes, [&](int part, FILE* out) { return score_part(job, pairs, part, processes, out); },
        [&](std::istream& in) { lines << std::string(std::istreambuf_iterator<char>(in), {}); });
    if (!ok) {
        std::printf("the comparisons failed\n");
        return 1;
    }
    if (outPath.empty()) {
        std::fwrite(lines.str().data(), 1, lines.str().size(), stdout);
        return 0;
    }
    std::ofstream out(outPath + ".part");
    out << lines.str();
    out.close();
    std::error_code error;
    if (!out || (fs::rename(outPath + ".part", outPath, error), error)) {
        std::printf("cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%zu pairs scored into %s\n", pairs.size(), outPath.c_str());
    return 0;
}
