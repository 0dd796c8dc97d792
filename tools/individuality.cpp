// Individuality of masters: how alike masters of different fingers are, for either
// ridge synthesis.
//
//   individuality [-ridges classic|natural] [-masters n] [-seed s] [-processes p]
//
// Makes masters 1..n of `velkor -seedmode index -seed s` (default 120 from seed 1)
// and measures, for every pair of masters of one class:
// - Flow distance: the orientation fields the ridges were grown with, as the mean
//   direction of 8 x 8 px blocks (doubled angles averaged), compared at every
//   shift of one field against the other by up to 48 px in steps of 8 px over the
//   blocks both cover (at least 60 % of a field); the flow distance of the pair is
//   the smallest mean angle between their blocks over the shifts, in degrees. Two
//   fingers with the same layout and flow come close to 0; the report gives the
//   smallest distances over all pairs and their quantiles.
// And for every pair of masters (of any class) bozorth3's score of one master
// against the other (enrolled the lower number): the 99.9th percentile, the
// maximum, and how many pairs reach 40 (the report's match threshold), shared
// among p processes (default 4), each with its own device.
// Run it in the build directory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fprint_match.h"
#include "generator.h"
#include "random_source.h"
#include "sensor_measure.h"
#include "tool_data.h"

namespace {

constexpr int kBlock = 8;
constexpr int kShiftBlocks = 6;
constexpr double kPi = 3.14159265358979323846;

struct Master {
    int fpClass = 0;
    cv::Mat image;
    // Per block the mean doubled-angle vector (cos 2t, sin 2t) and whether the block
    // lies in the print.
    int rows = 0, cols = 0;
    std::vector<double> c, s;
    std::vector<uint8_t> inside;
};

Master blocks_of(const velkor::FingerprintResult& f)
{
    Master m;
    m.fpClass = f.fpClass;
    m.image = f.master;
    m.rows = f.orientation.rows / kBlock;
    m.cols = f.orientation.cols / kBlock;
    m.c.assign(size_t(m.rows) * m.cols, 0);
    m.s.assign(m.c.size(), 0);
    m.inside.assign(m.c.size(), 0);
    for (int br = 0; br < m.rows; ++br)
        for (int bc = 0; bc < m.cols; ++bc) {
            double c = 0, s = 0;
            int n = 0;
            for (int r = br * kBlock; r < (br + 1) * kBlock; ++r)
                for (int col = bc * kBlock; col < (bc + 1) * kBlock; ++col) {
                    const float t = f.orientation.at<float>(r, col);
                    if (std::isnan(t))
                        continue;
                    c += std::cos(2 * t);
                    s += std::sin(2 * t);
                    ++n;
                }
            const size_t k = size_t(br) * m.cols + bc;
            m.inside[k] = n == kBlock * kBlock;
            const double length = std::hypot(c, s);
            if (length > 0) {
                m.c[k] = c / length;
                m.s[k] = s / length;
            }
        }
    return m;
}

// The smallest mean block angle between two fields over the shifts, in degrees.
double flow_distance(const Master& a, const Master& b)
{
    double best = 180;
    const int total = int(std::count(a.inside.begin(), a.inside.end(), 1));
    for (int dy = -kShiftBlocks; dy <= kShiftBlocks; ++dy)
        for (int dx = -kShiftBlocks; dx <= kShiftBlocks; ++dx) {
            double sum = 0;
            int n = 0;
            for (int r = 0; r < a.rows; ++r) {
                const int rb = r + dy;
                if (rb < 0 || rb >= b.rows)
                    continue;
                for (int c = 0; c < a.cols; ++c) {
                    const int cb = c + dx;
                    const size_t ka = size_t(r) * a.cols + c, kb = size_t(rb) * b.cols + cb;
                    if (cb < 0 || cb >= b.cols || !a.inside[ka] || !b.inside[kb])
                        continue;
                    // Half the angle between the doubled-angle vectors.
                    const double dot = std::clamp(a.c[ka] * b.c[kb] + a.s[ka] * b.s[kb], -1.0, 1.0);
                    sum += 0.5 * std::acos(dot);
                    ++n;
                }
            }
            if (n >= 0.6 * total)
                best = std::min(best, sum / n * 180 / kPi);
        }
    return best;
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::lround(q * (v.size() - 1)))];
}

} // namespace

int main(int argc, char** argv)
{
    int count = 120, processes = 4;
    uint32_t seed = 1;
    std::string ridges = "classic";
    for (int a = 1; a + 1 < argc; a += 2) {
        if (!std::strcmp(argv[a], "-masters"))
            count = std::max(2, std::atoi(argv[a + 1]));
        else if (!std::strcmp(argv[a], "-seed"))
            seed = uint32_t(std::strtoul(argv[a + 1], nullptr, 10));
        else if (!std::strcmp(argv[a], "-ridges"))
            ridges = argv[a + 1];
        else if (!std::strcmp(argv[a], "-processes"))
            processes = std::max(1, std::atoi(argv[a + 1]));
    }
    const auto resources = load_build_directory_data();
    if (!resources)
        return 1;
    velkor::GeneratorSettings settings;
    settings.fields = true;
    settings.seed = seed;
    settings.ridges = ridges == "natural" ? velkor::RidgeSynthesis::Natural : velkor::RidgeSynthesis::Classic;
    velkor::Generator g(settings, resources);
    std::vector<Master> masters;
    for (int n = 1; n <= count; ++n) {
        g.classRandomState = stream_seed(seed, n, 0);
        g.randomState = stream_seed(seed, n, 1);
        const velkor::FingerprintResult f = g.make_fingerprint(n);
        if (!f.made)
            return 1;
        masters.push_back(blocks_of(f));
    }

    std::vector<double> distances;
    for (size_t i = 0; i < masters.size(); ++i)
        for (size_t j = i + 1; j < masters.size(); ++j)
            if (masters[i].fpClass == masters[j].fpClass)
                distances.push_back(flow_distance(masters[i], masters[j]));
    std::sort(distances.begin(), distances.end());
    std::printf("%d %s masters, seed %u\n", count, ridges.c_str(), seed);
    std::printf("flow distance of %zu same-class pairs (degrees): smallest", distances.size());
    for (size_t k = 0; k < std::min<size_t>(5, distances.size()); ++k)
        std::printf(" %.2f", distances[k]);
    std::printf("; 1 %% %.2f, 10 %% %.2f, median %.2f\n", quantile(distances, 0.01), quantile(distances, 0.1),
                quantile(distances, 0.5));

    std::vector<double> scores;
    const bool matched = sensor_measure::run_in_processes(
        processes,
        [&](int part, FILE* out) {
            FprintMatcher matcher;
            std::string problem;
            if (!matcher.open(problem)) {
                std::printf("%s\n", problem.c_str());
                return false;
            }
            for (size_t i = size_t(part); i < masters.size(); i += size_t(processes)) {
                const int handle = matcher.enrol(masters[i].image);
                for (size_t j = i + 1; j < masters.size(); ++j) {
                    const MatchResult r = matcher.verify(handle, masters[j].image);
                    std::fprintf(out, "%d\n", r.completed ? std::max(0, r.score) : 0);
                }
            }
            return true;
        },
        [&](std::istream& in) {
            for (double v; in >> v;)
                scores.push_back(v);
        });
    if (!matched) {
        std::printf("the comparisons failed\n");
        return 1;
    }
    std::sort(scores.begin(), scores.end());
    const long atThreshold = std::count_if(scores.begin(), scores.end(), [](double v) { return v >= 40; });
    std::printf("bozorth3 master against master, %zu pairs: median %.0f, 99 %% %.0f, 99.9 %% %.0f, max %.0f, "
                "%ld pairs >= 40\n",
                scores.size(), quantile(scores, 0.5), quantile(scores, 0.99), quantile(scores, 0.999),
                scores.empty() ? 0.0 : scores.back(), atThreshold);
    return 0;
}
