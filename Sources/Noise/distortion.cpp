// Elastic distortion with a random rotation and translation, and the impression
// image. The image is placed in a 400 x 400 square (N = the larger side, image row
// r, column c at square row r + rowOff - 1, column c + colOff - 1). A fixed contact
// ellipse around the square's centre never moves; outside it a weight w grows from
// 0 to 1 over a band (w = (1 - cos(d * pi / 2)) / 2 for 0 < d <= 2, d the distance
// beyond the ellipse of half-width 40 and half-height 33), and every source pixel is
// carried forward to i + w * (rotated and translated position - i). Targets on or
// outside the square's first and last rows or columns (the fixed bounds 1 and 400)
// are dropped; positions hit by no pixel stay white, and a position hit twice keeps
// the last write in scan order.
//
// The weights depend only on the position, so distort() takes them from a table
// made once per process for the 400 x 400 square and keeps only the targets inside
// the image (map_with_weight_table); distort_reference() computes each weight on
// the spot over the whole square. Both give the same image.
//
// Draws (draw_unit, the impression stream): the rotation fraction, then the row and the column
// translations.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast_forms.h"
#include "noise.h"
#include "per_thread.h"
#include "point_mapping.h"
#include "random_source.h"

namespace noise {

namespace {
constexpr float pi = 3.1415927f;
constexpr int squareSide = 400; // the fixed numbers of the contact ellipse assume it

// The contact ellipse (half-width 33, half-height 40, centred on square row and
// column 200), indexed [row][column] with rows and columns 0..N.
std::vector<uint8_t> contact_mask(int N)
{
    const int side = N + 1;
    std::vector<uint8_t> inside(size_t(side) * side, 0);
    // Columns 167..200 take the rims of the ellipse centred at 200, columns
    // 201..233 those of the one centred at 0 shifted by 200: both are the rim at
    // distance j - 200 from the centre column.
    for (int j = 167; j <= 233; ++j) {
        const int di = j - 200;
        const double t = std::sqrt(std::max(0.0, 1.0 - double(di) * di / 1089.0));
        const float rim = float(40 * t);
        const float up = float(rim + 200);
        const float lo = float(200 - rim);
        for (int k = int(std::floor(up)); k >= std::floor(lo); --k) {
            const int row = 400 - k;
            if (row >= 0 && row < side && j < side)
                inside[size_t(row) * side + j] = 1;
        }
    }
    return inside;
}

// Weight of 1-based square position (i, j).
double distortion_weight(int i, int j, int N, const std::vector<uint8_t>& inside)
{
    const int side = N + 1;
    if (i < side && j < side && inside[size_t(i) * side + j])
        return 0;
    const int hN = N / 2;
    const int x = j - hN;
    const int y = i - hN;
    const double d = std::sqrt(double(x) * x / 1600.0 + double(y) * y / 1089.0) - 1;
    if (d <= 0)
        return 0;
    if (d <= 2)
        return (1 - std::cos(d * pi * 0.5)) * 0.5;
    return 1;
}

// Weights of the 400 x 400 square, [i - 1][j - 1].
const std::vector<double>& weight_table()
{
    static const std::vector<double> table = [] {
        const std::vector<uint8_t> inside = contact_mask(squareSide);
        std::vector<double> w(size_t(squareSide) * squareSide);
        for (int i = 1; i <= squareSide; ++i)
            for (int j = 1; j <= squareSide; ++j)
                w[size_t(i - 1) * squareSide + (j - 1)] = distortion_weight(i, j, squareSide, inside);
        return w;
    }();
    return table;
}
// Where the image lies in the square: side N (the larger of the image's sides),
// centre hN, image row r at square row r + rowOff (1-based), column c at column
// c + colOff.
struct Frame {
    int N, hN, rowOff, colOff, height, width;
};

// The arguments of one row's sweep (see row_targets).
struct RowSweep {
    int i, N, hN, rowOff, colOff, height, width;
    double C, S;
    float tRow, tCol;
};

// Where each position of square row i goes: an index into the image (height *
// width, the spare cell, when outside it or dropped) and into the square (N * N
// when dropped).
inline __attribute__((always_inline)) void row_targets_body(const RowSweep& s, const double* w, int32_t* toImage,
                                                            int32_t* toSquare)
{
    const int i = s.i, N = s.N, hN = s.hN, height = s.height, width = s.width;
    const double C = s.C, S = s.S;
    const float tRow = s.tRow, tCol = s.tCol;
    const int imageSpare = height * width, squareSpare = N * N;
    const double side = N;
    const int y = i - hN;
    for (int j = 1; j <= N; ++j) {
        const int x = j - hN;
        const double R = i + w[j - 1] * ((C * y + S * x + hN + tRow) - i);
        const double Q = j + w[j - 1] * ((C * x - S * y + hN + tCol) - j);
        const bool kept = (R > 1) & (Q > 1) & (R < 400) & (Q < 400);
        const int row = int(std::min(std::max(R, 1.0), side));
        const int column = int(std::min(std::max(Q, 1.0), side));
        const int tr = row - s.rowOff, tc = column - s.colOff;
        const bool inImage = kept & (unsigned(tr) < unsigned(height)) & (unsigned(tc) < unsigned(width));
        toImage[j - 1] = inImage ? tr * width + tc : imageSpare;
        toSquare[j - 1] = kept ? (row - 1) * N + (column - 1) : squareSpare;
    }
}

using RowTargets = void (*)(const RowSweep&, const double*, int32_t*, int32_t*);

// The sweep for the base instruction set and, on x86, for AVX2 (four doubles to
// a register; without FMA, so every product and sum is rounded as in the base
// form).
void row_targets_plain(const RowSweep& s, const double* w, int32_t* toImage, int32_t* toSquare)
{
    row_targets_body(s, w, toImage, toSquare);
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) void row_targets_avx2(const RowSweep& s, const double* w, int32_t* toImage,
                                                      int32_t* toSquare)
{
    row_targets_body(s, w, toImage, toSquare);
}
#endif

// The form distort() uses (fast_forms.h: AVX2 where the processor has it, the
// plain one with VELKOR_NO_SIMD); tests may choose (Noise::use_plain_row_sweep).
RowTargets best_row_targets()
{
#if defined(__x86_64__)
    if (processor_has(InstructionSet::Avx2))
        return row_targets_avx2;
#endif
    return row_targets_plain;
}

RowTargets& chosen_row_targets()
{
#if defined(__x86_64__)
    static RowTargets chosen =
        chosen_form({InstructionSet::Plain, InstructionSet::Avx2}) == 1 ? row_targets_avx2 : row_targets_plain;
#else
    static RowTargets chosen = row_targets_plain;
#endif
    return chosen;
}

// The forward mapping with the weight table (the fast form of steps 1, 5 and 6).
// Each row's targets are computed first in one sweep without branches (the same
// operations in the same order, so the same doubles; the clamps before the
// conversions change nothing for the targets kept and let the sweep run on vector
// registers), then the pixels are carried. The square's rows are read from the
// image (8-bit or float, truncated as image_to_grid does) and the targets written
// straight into the grid: only targets inside the image are kept, since the rest
// of the square is never read back and the source outside the image is the
// frame's white. A dropped position writes to the grid's spare cell (the mask: to
// a spare past the square), so the carrying loops have no branch either; the last
// write in scan order wins, as in the reference. The buffers live with the thread.
template <typename Pixel>
void map_with_weight_table(const Frame& f, double C, double S, float tRow, float tCol, const cv::Mat& image,
                           IntGrid& imageGrid, const IntGrid* fingerMask, cv::Mat& fingertipRegion)
{
    const int N = f.N, height = f.height, width = f.width;
    const int squareSpare = N * N;
    // The buffers live with the thread (per_thread: no thread_local destructor).
    struct Buffers {
        std::vector<int32_t> sourceRow, imageIndex, squareIndex;
        std::vector<int8_t> maskRow, maskTarget;
    };
    Buffers& buffers = per_thread<Buffers>();
    std::vector<int32_t>& sourceRow = buffers.sourceRow;
    std::vector<int32_t>& imageIndex = buffers.imageIndex;
    std::vector<int32_t>& squareIndex = buffers.squareIndex;
    std::vector<int8_t>& maskRow = buffers.maskRow;
    std::vector<int8_t>& maskTarget = buffers.maskTarget;
    sourceRow.resize(size_t(N));
    imageIndex.resize(size_t(N));
    squareIndex.resize(size_t(N));
    if (fingerMask) {
        maskRow.resize(size_t(N));
        maskTarget.assign(size_t(squareSpare) + 1, -1);
    }
    // Plain pointers: the thread's buffers are looked up once, not in the loops.
    const double* const table = weight_table().data();
    const RowTargets rowTargets = chosen_row_targets();
    int32_t* const out = imageGrid[0];
    std::fill(out, out + size_t(height) * width, 255);
    int32_t* const source = sourceRow.data();
    int32_t* const toImage = imageIndex.data();
    int32_t* const toSquare = squareIndex.data();
    int8_t* const maskIn = maskRow.data();
    int8_t* const maskOut = maskTarget.data();
    for (int i = 1; i <= N; ++i) {
        // The square's row i: the image's pixels, the frame's white around them
        // (and for the mask: 1 inside the fingertip, 0 elsewhere).
        const int imageRow = i - f.rowOff;
        const bool rowInImage = imageRow >= 0 && imageRow < height;
        std::fill(source, source + N, 255);
        if (rowInImage) {
            const Pixel* in = image.ptr<Pixel>(imageRow);
            int32_t* to = source + (f.colOff - 1);
            for (int c = 0; c < width; ++c)
                to[c] = int32_t(in[c]);
        }
        if (fingerMask) {
            std::fill(maskIn, maskIn + N, int8_t(0));
            if (rowInImage) {
                const int32_t* m = (*fingerMask)[imageRow];
                for (int c = 0; c < width; ++c)
                    maskIn[f.colOff - 1 + c] = m[c] == 1 ? 1 : 0;
            }
        }
        rowTargets(RowSweep{i, N, f.hN, f.rowOff, f.colOff, height, width, C, S, tRow, tCol},
                   table + size_t(i - 1) * N, toImage, toSquare);
        // The pixels carried, in scan order.
        for (int j = 0; j < N; ++j)
            out[toImage[j]] = source[j];
        if (fingerMask)
            for (int j = 0; j < N; ++j)
                maskOut[toSquare[j]] = maskIn[j];
    }
    if (fingerMask) {
        maskTarget.resize(size_t(squareSpare));
        fingertipRegion = fingertip_region_from_square(maskTarget, width, height);
    }
}

} // namespace

bool Noise::use_plain_row_sweep(bool plain)
{
    chosen_row_targets() = plain ? RowTargets(row_targets_plain) : best_row_targets();
    return plain || chosen_row_targets() != RowTargets(row_targets_plain);
}

const double* Noise::distortion_weight_row(int i)
{
    return weight_table().data() + size_t(i - 1) * squareSide;
}

void Noise::distort()
{
    distort_with_table(!use_reference_forms());
}

void Noise::distort_reference()
{
    distort_with_table(false);
}

void Noise::distort_with_table(bool useTable)
{
    // 1. The current impression as integers (the fast form reads the image itself).
    const int depth = workImage.depth();
    const bool mapFromImage = useTable && workImage.channels() == 1 && (depth == CV_32F || depth == CV_8U) &&
                              imageGrid.rows() == workImage.rows && imageGrid.cols() == workImage.cols;
    if (!mapFromImage)
        image_to_grid(workImage, imageGrid);

    // 2. The square frame (see Frame).
    const int height = workImage.rows;
    const int width = workImage.cols;
    const int N = std::max(width, height);
    const int hN = N / 2;
    const int rowOff = int(std::floor(hN - 0.5 * height) + 1);
    const int colOff = int(std::floor(hN - 0.5 * width) + 1);
    // 3. Rotation and translation.
    const float r = draw_unit();
    const float uRow = draw_unit();
    const float tRow = std::floor(float(uRow * (translationMax - translationMin) + translationMin));
    const float uCol = draw_unit();
    const float tCol = std::floor(float(uCol * (translationMax - translationMin) + translationMin));
    const float theta = rotationMin + (rotationMax - rotationMin) * r;
    const double C = std::cos(double(theta));
    const double S = std::sin(double(theta));
    distortion = {r, theta, tRow, tCol};

    if (mapFromImage && N == squareSide) {
        const Frame frame{N, hN, rowOff, colOff, height, width};
        const IntGrid* mask = carryFingertipRegion ? &fingerMask : nullptr;
        if (depth == CV_32F)
            map_with_weight_table<float>(frame, C, S, tRow, tCol, workImage, imageGrid, mask, fingertipRegion);
        else
            map_with_weight_table<uchar>(frame, C, S, tRow, tCol, workImage, imageGrid, mask, fingertipRegion);
        return;
    }
    if (mapFromImage)
        image_to_grid(workImage, imageGrid);

    // 4. The square with the image in it, and the contact ellipse.
    std::vector<int> source(size_t(N) * N, 255);
    std::vector<float> destination(size_t(N) * N, 255.0f);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            source[size_t(rowOff - 1 + r) * N + (colOff - 1 + c)] = imageGrid[r][c];
    // The fingertip mask travels with the pixels when the owner wants the region
    // (1 inside, 0 outside the fingertip or the image; -1 where nothing arrives).
    std::vector<int8_t> maskSource, maskDestination;
    if (carryFingertipRegion) {
        maskSource.assign(size_t(N) * N, 0);
        maskDestination.assign(size_t(N) * N, -1);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                maskSource[size_t(rowOff - 1 + r) * N + (colOff - 1 + c)] = fingerMask[r][c] == 1 ? 1 : 0;
    }
    int8_t* const maskTarget = carryFingertipRegion ? maskDestination.data() : nullptr;

    const std::vector<uint8_t> inside = contact_mask(N);

    // 5. Forward mapping over the 1-based square positions.
    for (int i = 1; i <= N; ++i) {
        const int y = i - hN;
        for (int j = 1; j <= N; ++j) {
            const int x = j - hN;
            const double w = distortion_weight(i, j, N, inside);
            const double R = i + w * ((C * y + S * x + hN + tRow) - i);
            const double Q = j + w * ((C * x - S * y + hN + tCol) - j);
            if (R > 1 && Q > 1 && R < 400 && Q < 400) {
                const int row = int(std::min(R, double(N)));
                const int column = int(std::min(Q, double(N)));
                destination[size_t(row - 1) * N + (column - 1)] = float(source[size_t(i - 1) * N + (j - 1)]);
                if (maskTarget)
                    maskTarget[size_t(row - 1) * N + (column - 1)] = maskSource[size_t(i - 1) * N + (j - 1)];
            }
        }
    }

    // 6. Back into the image grid.
    for (int rr = 0; rr < height; ++rr)
        for (int c = 0; c < width; ++c)
            imageGrid[rr][c] = int(destination[size_t(rowOff - 1 + rr) * N + (colOff - 1 + c)]);
    if (carryFingertipRegion)
        fingertipRegion = fingertip_region_from_square(maskDestination, width, height);
}

void Noise::render_impression()
{
    // 7. The impression, of workImage's size.
    impression.create(workImage.rows, workImage.cols, CV_8UC1);
    grid_to_image(imageGrid, impression);
}

} // namespace noise
