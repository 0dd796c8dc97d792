// Ground-truth minutiae from a ridge map (see the header for the conventions).
//
// 1. Fill the holes in ridges smaller than minimumBlobArea pixels (a hole would thin
//    to a loop of two false forks). Ridge specks need no step of their own: they
//    thin to lone pixels or short islands, which step 3 removes.
// 2. Thin: directional parallel thinning. Each round deletes, for the north, south,
//    east and west borders in turn, every border pixel of that side that is simple
//    (its removal changes no connectivity: Yokoi's 8-connectivity number is 1) and
//    not an end (it has two or more neighbours), all at once; rounds repeat until
//    one deletes nothing. Deleting simple non-end pixels of one border side in
//    parallel keeps the topology, and the result has no simple pixel left apart
//    from the ends, so the crossing number is exact on it.
// 3. Prune what thinning and the ridge growth leave that no reader would call a
//    minutia: a branch from a fork to an end shorter than spurLength, and a whole
//    piece from end to end (an island) shorter than islandLength, about one ridge
//    period; then thin again (a fork that lost a branch may leave a removable
//    corner).
// 4. Ridge endings are the skeleton pixels of crossing number 1; forks are pixels of
//    crossing number 3 or more, and forks that touch form one bifurcation at the
//    pixel nearest their centre.
// 5. Directions from the branches traced directionLength pixels along the skeleton:
//    an ending points to the centre of its traced branch; a bifurcation points
//    midway between the two branches that leave it at the smallest angle (the stem
//    is the third).
// 6. Broken ridges (two ends facing each other across a gap of at most gapLength)
//    are one ridge with a flaw: both ends are left out.
// 7. An ending is placed at its ridge's tip rather than at the skeleton's end,
//    which stops about half a ridge width short of it.
// 8. Minutiae closer than frameMargin to the printed area's border are left out.
// 9. Quality: 100 well inside, falling to 40 at the frame margin over the next 16
//    pixels, and halved when another minutia lies within closePair pixels (close
//    pairs are what a reader most often merges or misses).
#include "minutiae.h"

#include "fast_forms.h"
#include "minutiae_thinning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <opencv2/imgproc.hpp>

namespace minutiae {

namespace {

constexpr int minimumBlobArea = 20;
constexpr int spurLength = 6;
constexpr int islandLength = 12;
constexpr int gapLength = 10;
constexpr int directionLength = 10;
constexpr int maximumTipStep = 6;
constexpr int closePair = 6;
constexpr double twoPi = 6.283185307179586;

using detail::ringCol;
using detail::ringRow;

// The skeleton is kept with a one-pixel background frame so every pixel of the
// image has eight neighbours to read.
struct Padded {
    cv::Mat pixels; // CV_8U, 0/1, (rows + 2) x (cols + 2)

    uchar at(int r, int c) const { return pixels.at<uchar>(r, c); }
    uchar& at(int r, int c) { return pixels.at<uchar>(r, c); }
};

// Directional parallel thinning, chosen at one place: the fast form unless the
// environment sets VELKOR_REFERENCE_MINUTIAE=1.
void thin(Padded& s)
{
    if (detail::use_reference_thinning())
        detail::thin_padded_reference(s.pixels);
    else
        detail::thin_padded_fast(s.pixels);
}

Padded padded_binary(const cv::Mat& ridges)
{
    Padded s;
    s.pixels = cv::Mat::zeros(ridges.rows + 2, ridges.cols + 2, CV_8U);
    for (int r = 0; r < ridges.rows; ++r) {
        const uchar* in = ridges.ptr<uchar>(r);
        uchar* out = s.pixels.ptr<uchar>(r + 1) + 1;
        for (int c = 0; c < ridges.cols; ++c)
            out[c] = in[c] != 0;
    }
    return s;
}

// Fills the holes of a framed ridge map smaller than minimumBlobArea pixels. The
// background reached from the frame (4-connected, the ridges being 8-connected) is
// no hole; what is left is gathered piece by piece.
void fill_small_holes(Padded& s)
{
    cv::Mat reached = s.pixels.clone();
    cv::floodFill(reached, cv::Point(0, 0), cv::Scalar(2), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
    std::vector<cv::Point> piece;
    for (int r = 1; r < reached.rows - 1; ++r)
        for (int c = 1; c < reached.cols - 1; ++c) {
            // Jump to the next unreached background pixel of the row, if any.
            const uchar* row = reached.ptr<uchar>(r);
            const void* hole = std::memchr(row + c, 0, size_t(reached.cols - 1 - c));
            if (!hole)
                break;
            c = int(static_cast<const uchar*>(hole) - row);
            piece.assign(1, cv::Point(c, r));
            reached.at<uchar>(r, c) = 3;
            for (size_t k = 0; k < piece.size(); ++k)
                for (int d = 0; d < 8; d += 2) {
                    const cv::Point p(piece[k].x + ringCol[d], piece[k].y + ringRow[d]);
                    if (reached.at<uchar>(p.y, p.x) == 0) {
                        reached.at<uchar>(p.y, p.x) = 3;
                        piece.push_back(p);
                    }
                }
            if (int(piece.size()) < minimumBlobArea)
                for (const cv::Point& p : piece)
                    s.at(p.y, p.x) = 1;
        }
}

// The crossing number of every skeleton pixel (0 elsewhere), and the skeleton
// pixels whose number is not 2 (lone pixels, ends and forks) in scan order.
struct CrossingNumbers {
    cv::Mat numbers;
    std::vector<cv::Point> special;
};

CrossingNumbers crossing_numbers(const Padded& s)
{
    const detail::NeighbourTables& tables = detail::neighbour_tables();
    CrossingNumbers cn;
    cn.numbers = cv::Mat::zeros(s.pixels.size(), CV_8U);
    const int stride = int(s.pixels.step);
    for (int r = 1; r < s.pixels.rows - 1; ++r) {
        const uchar* p = s.pixels.ptr<uchar>(r);
        uchar* out = cn.numbers.ptr<uchar>(r);
        // A skeleton is mostly background: eight pixels are looked at together.
        const int end = s.pixels.cols - 1;
        for (int c0 = 1; c0 < end; c0 += 8) {
            uint64_t eight = 0;
            if (c0 + 8 <= end)
                std::memcpy(&eight, p + c0, 8);
            else
                eight = 1;
            if (eight == 0)
                continue;
            for (int c = c0; c < std::min(c0 + 8, end); ++c)
                if (p[c]) {
                    out[c] = tables.crossing[detail::neighbour_code(p + c, stride)];
                    if (out[c] != 2)
                        cn.special.emplace_back(c, r);
                }
        }
    }
    return cn;
}

enum class TraceEnd { Length, Ending, Fork, Stuck };

struct Trace {
    std::vector<cv::Point> path; // pixels walked, the start excluded
    TraceEnd end = TraceEnd::Stuck;
};

// Walks the skeleton from `first` (a neighbour of the start) away from the pixels
// in `visited` (the start and the neighbours that belong to other branches), at
// most maxLength pixels; stops on an end or a fork pixel, which is included.
Trace trace_branch(const Padded& s, const cv::Mat& cn, cv::Point first, std::vector<cv::Point> visited,
                   int maxLength)
{
    Trace t;
    t.path.reserve(size_t(maxLength));
    visited.reserve(visited.size() + size_t(maxLength));
    cv::Point cur = first;
    auto seen = [&](cv::Point p) { return std::find(visited.begin(), visited.end(), p) != visited.end(); };
    while (true) {
        t.path.push_back(cur);
        visited.push_back(cur);
        const int n = cn.at<uchar>(cur.y, cur.x);
        if (n >= 3) {
            t.end = TraceEnd::Fork;
            return t;
        }
        if (n == 1) {
            t.end = TraceEnd::Ending;
            return t;
        }
        if (int(t.path.size()) >= maxLength) {
            t.end = TraceEnd::Length;
            return t;
        }
        // Next pixel: an unvisited neighbour, edge neighbours first.
        cv::Point next(-1, -1);
        for (int pref = 0; pref < 2 && next.x < 0; ++pref)
            for (int k = pref; k < 8; k += 2) {
                const cv::Point p(cur.x + ringCol[k], cur.y + ringRow[k]);
                if (s.at(p.y, p.x) && !seen(p)) {
                    next = p;
                    break;
                }
            }
        if (next.x < 0) {
            t.end = TraceEnd::Stuck;
            return t;
        }
        cur = next;
    }
}

// The skeleton neighbours of an end pixel (one) as its branch start.
cv::Point single_neighbour(const Padded& s, cv::Point p)
{
    for (int k = 0; k < 8; ++k)
        if (s.at(p.y + ringRow[k], p.x + ringCol[k]))
            return {p.x + ringCol[k], p.y + ringRow[k]};
    return p;
}

// Removes branches from a fork to an end shorter than spurLength, whole pieces
// from end to end shorter than islandLength, and lone pixels, by the skeleton's
// crossing numbers cn; the removed pixels are appended to cleared. True if anything
// was removed.
bool prune(Padded& s, const CrossingNumbers& cn, std::vector<cv::Point>& cleared)
{
    const size_t before = cleared.size();
    for (const cv::Point& end : cn.special) {
        const int n = cn.numbers.at<uchar>(end.y, end.x);
        if (n == 0) {
            cleared.push_back(end);
            continue;
        }
        if (n != 1)
            continue;
        const Trace t =
            trace_branch(s, cn.numbers, single_neighbour(s, end), {end}, std::max(spurLength, islandLength));
        const int length = int(t.path.size());
        if (t.end == TraceEnd::Fork && length < spurLength) {
            cleared.push_back(end);
            cleared.insert(cleared.end(), t.path.begin(), t.path.end() - 1); // the fork stays
        } else if (t.end == TraceEnd::Ending && length < islandLength) {
            cleared.push_back(end);
            cleared.insert(cleared.end(), t.path.begin(), t.path.end());
        }
    }
    for (size_t k = before; k < cleared.size(); ++k)
        s.at(cleared[k].y, cleared[k].x) = 0;
    return cleared.size() > before;
}

double angle_towards(cv::Point from, const std::vector<cv::Point>& path)
{
    double dx = 0, dy = 0;
    for (const cv::Point& p : path) {
        dx += p.x - from.x;
        dy += p.y - from.y;
    }
    const double a = std::atan2(-dy, dx); // rows grow downward
    return a < 0 ? a + twoPi : a;
}

double angle_between(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, twoPi - d);
}

// Midway between two directions, on the side of the smaller angle.
double mean_direction(double a, double b)
{
    const double x = std::cos(a) + std::cos(b), y = std::sin(a) + std::sin(b);
    const double m = std::atan2(y, x);
    return m < 0 ? m + twoPi : m;
}

// Direction of a bifurcation made of the fork pixels `cluster` (at `centre`), or a
// negative value when fewer than three branches leave it.
double bifurcation_direction(const Padded& s, const cv::Mat& cn, const std::vector<cv::Point>& cluster,
                             cv::Point centre)
{
    // Branch starts: skeleton neighbours of the cluster outside it; starts that
    // share an edge belong to one branch (two starts touching only at a corner,
    // like the west and south arms of a T, are two branches).
    std::vector<cv::Point> exits;
    for (const cv::Point& q : cluster)
        for (int k = 0; k < 8; ++k) {
            const cv::Point p(q.x + ringCol[k], q.y + ringRow[k]);
            if (s.at(p.y, p.x) && std::find(cluster.begin(), cluster.end(), p) == cluster.end() &&
                std::find(exits.begin(), exits.end(), p) == exits.end())
                exits.push_back(p);
        }
    std::vector<cv::Point> starts;
    for (const cv::Point& e : exits) {
        const bool joined = std::any_of(starts.begin(), starts.end(), [&](cv::Point o) {
            return std::abs(o.x - e.x) + std::abs(o.y - e.y) == 1;
        });
        if (!joined)
            starts.push_back(e);
    }
    if (starts.size() < 3)
        return -1;

    std::vector<double> angles;
    for (const cv::Point& start : starts) {
        std::vector<cv::Point> visited = cluster;
        for (const cv::Point& e : exits)
            if (e != start)
                visited.push_back(e);
        const Trace t = trace_branch(s, cn, start, visited, directionLength);
        angles.push_back(angle_towards(centre, t.path));
    }
    size_t bestI = 0, bestJ = 1;
    double best = 10;
    for (size_t i = 0; i < angles.size(); ++i)
        for (size_t j = i + 1; j < angles.size(); ++j)
            if (angle_between(angles[i], angles[j]) < best) {
                best = angle_between(angles[i], angles[j]);
                bestI = i;
                bestJ = j;
            }
    return mean_direction(angles[bestI], angles[bestJ]);
}

int squared_distance(const Minutia& a, const Minutia& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

int distance_to_border(cv::Point p, const cv::Rect& area)
{
    return std::min({p.x - area.x, area.x + area.width - 1 - p.x, p.y - area.y, area.y + area.height - 1 - p.y});
}

// The fork pixels touching the fork pixel `start` (itself included), gathered by a
// flood over fork pixels and marked in clustered.
std::vector<cv::Point> fork_cluster(const Padded& s, const cv::Mat& cn, cv::Point start, cv::Mat& clustered)
{
    std::vector<cv::Point> cluster = {start};
    clustered.at<uchar>(start.y, start.x) = 1;
    for (size_t k = 0; k < cluster.size(); ++k)
        for (int d = 0; d < 8; ++d) {
            const cv::Point p(cluster[k].x + ringCol[d], cluster[k].y + ringRow[d]);
            if (s.at(p.y, p.x) && cn.at<uchar>(p.y, p.x) >= 3 && !clustered.at<uchar>(p.y, p.x)) {
                clustered.at<uchar>(p.y, p.x) = 1;
                cluster.push_back(p);
            }
        }
    return cluster;
}

// The pixel of a cluster nearest its centre.
cv::Point cluster_centre(const std::vector<cv::Point>& cluster)
{
    cv::Point2d mean(0, 0);
    for (const cv::Point& p : cluster)
        mean += cv::Point2d(p);
    mean *= 1.0 / double(cluster.size());
    cv::Point centre = cluster[0];
    for (const cv::Point& p : cluster)
        if (cv::norm(cv::Point2d(p) - mean) < cv::norm(cv::Point2d(centre) - mean))
            centre = p;
    return centre;
}

// Endings and bifurcations of a pruned skeleton, in image coordinates, in scan
// order.
std::vector<Minutia> locate_minutiae(const Padded& s, const CrossingNumbers& numbers)
{
    const cv::Mat& cn = numbers.numbers;
    std::vector<Minutia> found;
    cv::Mat clustered = cv::Mat::zeros(s.pixels.size(), CV_8U);
    for (const cv::Point& p : numbers.special) {
        const int n = cn.at<uchar>(p.y, p.x);
        if (n == 1) {
            const Trace t = trace_branch(s, cn, single_neighbour(s, p), {p}, directionLength);
            found.push_back({p.x - 1, p.y - 1, angle_towards(p, t.path), MinutiaType::RidgeEnding, 0});
        } else if (n >= 3 && !clustered.at<uchar>(p.y, p.x)) {
            const std::vector<cv::Point> cluster = fork_cluster(s, cn, p, clustered);
            const cv::Point centre = cluster_centre(cluster);
            const double direction = bifurcation_direction(s, cn, cluster, centre);
            if (direction >= 0)
                found.push_back({centre.x - 1, centre.y - 1, direction, MinutiaType::Bifurcation, 0});
        }
    }
    return found;
}

// Leaves out both ends of every broken ridge: two endings at most gapLength apart,
// each pointing away from the other within 45 degrees (the ridge runs on through
// the gap).
std::vector<Minutia> drop_broken_ridges(const std::vector<Minutia>& found)
{
    const double pi = twoPi / 2;
    std::vector<bool> broken(found.size(), false);
    for (size_t a = 0; a < found.size(); ++a)
        for (size_t b = a + 1; b < found.size(); ++b) {
            const Minutia& A = found[a];
            const Minutia& B = found[b];
            if (A.type != MinutiaType::RidgeEnding || B.type != MinutiaType::RidgeEnding ||
                squared_distance(A, B) > gapLength * gapLength)
                continue;
            double towardsB = std::atan2(-(B.y - A.y), B.x - A.x);
            if (towardsB < 0)
                towardsB += twoPi;
            if (angle_between(A.direction + pi, towardsB) <= pi / 4 && angle_between(B.direction, towardsB) <= pi / 4)
                broken[a] = broken[b] = true;
        }
    std::vector<Minutia> kept;
    for (size_t k = 0; k < found.size(); ++k)
        if (!broken[k])
            kept.push_back(found[k]);
    return kept;
}

// An ending sits at its ridge's tip: from the skeleton's end outward, against its
// direction, as long as the ridge map holds ink (at most maximumTipStep pixels).
void move_endings_to_ridge_tips(std::vector<Minutia>& found, const cv::Mat& ink)
{
    for (Minutia& m : found) {
        if (m.type != MinutiaType::RidgeEnding)
            continue;
        const double dx = -std::cos(m.direction), dy = std::sin(m.direction);
        const int x0 = m.x, y0 = m.y;
        for (int t = 1; t <= maximumTipStep; ++t) {
            const int x = int(std::lround(x0 + t * dx)), y = int(std::lround(y0 + t * dy));
            if (x < 0 || y < 0 || x >= ink.cols || y >= ink.rows || !ink.at<uchar>(y, x))
                break;
            m.x = x;
            m.y = y;
        }
    }
}

void set_quality(std::vector<Minutia>& kept, const cv::Rect& printedArea)
{
    for (Minutia& m : kept) {
        const int border = distance_to_border({m.x, m.y}, printedArea);
        double quality = 40 + 60 * std::clamp((border - frameMargin) / 16.0, 0.0, 1.0);
        for (const Minutia& o : kept)
            if (&o != &m && squared_distance(o, m) < closePair * closePair) {
                quality /= 2;
                break;
            }
        m.quality = std::clamp(int(std::lround(quality)), 1, 100);
    }
}

} // namespace

int crossing_number(const cv::Mat& skeleton, int row, int col)
{
    int v[8];
    for (int k = 0; k < 8; ++k) {
        const int r = row + ringRow[k], c = col + ringCol[k];
        v[k] = r >= 0 && c >= 0 && r < skeleton.rows && c < skeleton.cols && skeleton.at<uchar>(r, c) ? 1 : 0;
    }
    return detail::crossing_number_of_ring(v);
}

cv::Mat thin_ridges(const cv::Mat& ridges)
{
    Padded s = padded_binary(ridges);
    thin(s);
    return s.pixels(cv::Rect(1, 1, ridges.cols, ridges.rows)).clone();
}

cv::Mat thin_ridges_reference(const cv::Mat& ridges)
{
    Padded s = padded_binary(ridges);
    detail::thin_padded_reference(s.pixels);
    return s.pixels(cv::Rect(1, 1, ridges.cols, ridges.rows)).clone();
}

cv::Rect printed_area(const cv::Mat& ridges)
{
    return cv::boundingRect(ridges != 0);
}

std::vector<Minutia> find_minutiae(const cv::Mat& ridges, const cv::Rect& printedArea)
{
    Padded s = padded_binary(ridges);
    fill_small_holes(s);
    thin(s);
    CrossingNumbers cn = crossing_numbers(s);
    std::vector<cv::Point> cleared;
    for (int round = 0; round < 3 && prune(s, cn, cleared); ++round) {
        // Only the pixels around what was cleared can have become removable.
        if (detail::use_reference_thinning())
            detail::thin_padded_reference(s.pixels);
        else
            detail::rethin_padded_fast(s.pixels, cleared);
        cleared.clear();
        cn = crossing_numbers(s);
    }

    std::vector<Minutia> found = drop_broken_ridges(locate_minutiae(s, cn));
    move_endings_to_ridge_tips(found, ridges);
    std::vector<Minutia> kept;
    for (const Minutia& m : found)
        if (distance_to_border({m.x, m.y}, printedArea) >= frameMargin)
            kept.push_back(m);
    set_quality(kept, printedArea);
    return kept;
}

cv::Mat ridge_map(const IntGrid& ridgeImage, int rows, int cols)
{
    cv::Mat map(rows, cols, CV_8U);
    for (int r = 0; r < rows; ++r) {
        const int32_t* in = ridgeImage[r];
        uchar* out = map.ptr<uchar>(r);
        for (int c = 0; c < cols; ++c)
            out[c] = in[c] >= 50;
    }
    return map;
}

std::vector<Minutia> master_minutiae(const IntGrid& ridgeImage, int rows, int cols)
{
    const cv::Mat map = ridge_map(ridgeImage, rows, cols);
    return find_minutiae(map, printed_area(map));
}

namespace detail {

// The reference: every pixel of the image examined on every side of every round.
void thin_padded_reference(cv::Mat& padded)
{
    // Border sides by the ring index of the neighbour that must be background.
    std::vector<cv::Point> doomed;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int side : thinningSides) {
            doomed.clear();
            for (int r = 1; r < padded.rows - 1; ++r)
                for (int c = 1; c < padded.cols - 1; ++c) {
                    if (!padded.at<uchar>(r, c))
                        continue;
                    int v[8];
                    for (int k = 0; k < 8; ++k)
                        v[k] = padded.at<uchar>(r + ringRow[k], c + ringCol[k]);
                    if (v[side] == 0 && neighbour_count(v) >= 2 && connectivity_number(v) == 1)
                        doomed.emplace_back(c, r);
                }
            for (const cv::Point& p : doomed)
                padded.at<uchar>(p.y, p.x) = 0;
            changed = changed || !doomed.empty();
        }
    }
}

bool use_reference_thinning()
{
    static const bool reference = environment_switch("VELKOR_REFERENCE_MINUTIAE");
    return reference;
}

} // namespace detail

} // namespace minutiae
