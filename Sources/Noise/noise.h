#pragma once
// Working state for making impressions from one master image at a time, with the
// random ranges that govern them.
//
// Order of work for one master (both owners, the master pipeline and the
// impressions-only worker, follow it):
//   preparation, once per master: scratches, imageGrid = binarised image, noise
//   blobs, degradedMaster = copy of the image, whiteGrid = copy of imageGrid;
//   each impression: image = degradedMaster, imageGrid = binarised image,
//   shape_fingertip, distort, render_impression (make_impression).
// Every random draw of these steps comes from the impression stream (draw_unit on
// impressionState, which the owner seeds), in the order each step documents; only
// the scratch count is supplied by the caller.
//
// Images handed to the steps must be 275 wide and 400 high (8-bit or 32-bit float,
// one channel); the grids are fixed at that size.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include <memory>

#include "grid.h"
#include "impression_settings.h"
#include "sensor_model.h"
#include "n_cv_type_converter.h"
#include "noise_blobs.h"
#include "random_source.h"

namespace noise {

// Shape numbers of the fingertip outline (see shape_fingertip).
struct FingertipOutline {
    float a = 0;    // horizontal semi-axis left of the centre
    float L = 0;    // horizontal semi-axis right of the centre
    float b1 = 0;   // vertical semi-axis of the upper cap
    float b2 = 0;   // vertical semi-axis of the lower cap
    float G = 0;    // vertical slack
    float g = 0;    // half the slack
    int cx = 0;     // centre column
    float cxf = 0;  // centre column before truncation
    int cy1 = 0;    // centre row of the lower cap
    int cy2 = 0;    // centre row of the upper cap
};

// What one distortion drew (see distort): the rotation fraction r, the
// rotation angle it gives, and the row and column translations.
struct DistortionParameters {
    float rotationFraction = 0;
    float theta = 0;
    float rowShift = 0;
    float columnShift = 0;
};

// Everything one impression drew, for its labels: the distortion, the outline,
// the noise level interval with the blob count drawn from it, and the scratch
// count of its master.
struct ImpressionDraws {
    DistortionParameters distortion;
    FingertipOutline outline;
    int noiseLevelLow = 0;
    int noiseLevelHigh = 0;
    int noiseBlobs = 0;
    int scratches = 0;
};

class Noise {
public:
    // The model works with the settings and blobs it is given (a copy of the
    // settings; the blobs shared and read-only). Without blobs, stamps leave the
    // image as it is.
    explicit Noise(const ImpressionSettings& settings = {}, std::shared_ptr<const NoiseBlobs> blobs = nullptr);
    Noise(const Noise&) = delete;
    Noise& operator=(const Noise&) = delete;

    // Whitens the black pixels of blob `index` centred at column x, row y; pixels
    // that fall outside 400 x 275 are skipped. Stamps from the blob's list of black
    // pixels.
    void stamp_blob(int x, int y, int index, cv::Mat& target);
    // The same by scanning the blob image pixel by pixel (the reference form).
    void stamp_blob_scan(int x, int y, int index, cv::Mat& target) const;
    // Every cell above 127 becomes 255, the others 0.
    static void binarize_grid(IntGrid& grid);

    // Degradation steps.
    // Scratch count from u and the scratch interval; the count's arithmetic follows
    // the type of u (double from the master stream, float from the impression one).
    void add_scratches(cv::Mat& image, double u);
    void add_scratches(cv::Mat& image, float u);
    void add_noise_blobs(cv::Mat& image);
    void shape_fingertip(cv::Mat& target);

    // The two halves both owners run in the same order. make_degraded_master, once
    // per master, expects the master (scratched) in workImage and its binarised copy
    // in imageGrid: noise blobs, then degradedMaster and whiteGrid are kept.
    // make_impression starts again from degradedMaster, shapes the fingertip and
    // distorts; the impression is then in `impression` (and its fingertip region in
    // fingertipRegion when carried).
    void make_degraded_master();
    void make_impression();

    // shape_fingertip in its parts, in this order: the outline, its fill and
    // fingerMask (steps 1-6); blobs by noise level (7); edge dirt (8); clip (9);
    // smoothing and the white restored (10, 11).
    void make_fingertip_mask();
    void add_level_blobs(cv::Mat& target);
    void add_edge_dirt(cv::Mat& target);
    void clip_to_fingertip(cv::Mat& target);
    void smooth_and_restore_white(cv::Mat& target);
    // The distortion of workImage into imageGrid, then the impression image made
    // from imageGrid (8-bit, workImage's size) into `impression`.
    void distort();
    void render_impression();

    // The distortion with the weight of every position computed on the spot (the
    // reference form of distort(), which takes the weights from a table made once).
    void distort_reference();
    // The distortion's weights of row i (1-based) of the 400 x 400 square as
    // distort() uses them: element j - 1 is the weight of column j.
    static const double* distortion_weight_row(int i);
    // For tests: distort() sweeps the rows in the plain form (plain) or in the
    // processor's best (AVX2 where it has it); false when the best is asked for and
    // the processor has only the plain one.
    static bool use_plain_row_sweep(bool plain);

    // Fast forms of the conversions and of the mask normalisation (noise_fast.cpp),
    // identical in result to the plain per-pixel forms of the grid module, which
    // stay the reference. VELKOR_REFERENCE_IMPRESSIONS=1 in the environment makes
    // the steps use the reference forms.
    static bool use_reference_forms();
    static void image_to_grid(const cv::Mat& image, IntGrid& grid);
    static void grid_to_image(const IntGrid& grid, cv::Mat& image);
    // normalize_image(canvas), then mask = image_to_int_grid(canvas), in one go.
    static void normalize_mask(cv::Mat& canvas, IntGrid& mask);
    static void normalize_mask_reference(cv::Mat& canvas, IntGrid& mask);

    // Pieces of the steps, for the steps themselves and their tests.
    static int scratch_count(double u, int low, int high);
    static int scratch_count(float u, int low, int high);
    void draw_scratches(cv::Mat& image, int n);
    static FingertipOutline outline_shape(float u1, float u2, float u3);
    static int noise_level_blob_count(float u, int low, int high);
    static int outline_point_index(float u, int n);
    // Sets the rotation, translation and noise level ranges from the settings the
    // model was given.
    void set_ranges_from_settings();
    // The largest rotation for `degrees`: 22 * degrees / 1260 in single precision
    // (degrees to radians with pi taken as 22/7; 10 degrees give 0.17460318).
    static float rotation_limit(int degrees) { return float(22.0 * degrees / 1260.0); }
    // Sets one pixel of an 8-bit or float image to 255.
    static void whiten(cv::Mat& image, int r, int c)
    {
        if (image.depth() == CV_32F)
            image.ptr<float>(r)[c] = 255.0f;
        else if (image.depth() == CV_8U)
            image.ptr<uchar>(r)[c] = 255;
        else
            grid_ops::set_pixel(image, r, c, 255);
    }

    // The next draw of the impression stream: impression_random_unit on
    // impressionState (tests may replace the stream, see random_source.h).
    float draw_unit() { return impression_random_unit(impressionState); }

    // What the last impression drew (its labels).
    ImpressionDraws draws() const;

    // The settings and blobs the model was given.
    const ImpressionSettings settings;
    const std::shared_ptr<const NoiseBlobs> blobs;

    // State word of the impression stream, set by the owner before each master's
    // scratches and impressions.
    uint32_t impressionState = 0;

    IntGrid imageGrid;
    IntGrid whiteGrid;
    IntGrid fingerMask;
    cv::Mat workImage;
    cv::Mat degradedMaster;
    cv::Mat maskCanvas;
    float translationMin = 0.0f;
    float translationMax = 0.0f;
    float rotationMin = 0.0f;
    float rotationMax = 0.0f;
    int noiseLevelLow = 0;
    int noiseLevelHigh = 0;

    // Outline points (column, row) of the last shape_fingertip, in scan order.
    std::vector<cv::Point> outlinePoints;
    // The outline shape of the last shape_fingertip and the draws of the last
    // distortion, for the impression's labels.
    FingertipOutline outline;
    DistortionParameters distortion;
    // The scratch count of the last add_scratches and the blob count of the last
    // add_level_blobs (the noise level as drawn), for the same labels.
    int scratchCount = 0;
    int levelBlobCount = 0;
    // With carryFingertipRegion set, distort() moves fingerMask with the pixels and
    // leaves the impression's fingertip region in fingertipRegion (8-bit, 1 inside):
    // the same as distorted_fingertip_mask(fingerMask, distortion), for a fraction
    // of its cost.
    bool carryFingertipRegion = false;
    cv::Mat fingertipRegion;
    // The last impression (8-bit, 0..255), made by render_impression.
    cv::Mat impression;

    // The sensor stage (sensor_capture.cpp), after make_impression, when the
    // settings ask for a sensor or a frame (captures()): the impression rendered by
    // the sensor from its own stream (the sixteen draws of the sensor model on
    // sensorState, which the owner seeds per impression, so the other draws stay
    // those of an impression without a sensor) on the frame capture_frame() gives,
    // placed by the impression's translation; without a sensor, the impression and
    // its fingertip region cut to the frame (white and 0 outside the impression).
    // The result is left in `captured` (its images reused from one impression to
    // the next; contactRegion 1 inside the print the sensor saw).
    bool captures() const { return settings.sensor.kind != SensorKind::None || !settings.frame.empty(); }
    cv::Size capture_frame() const
    {
        return settings.frame.empty() ? default_sensor_frame(settings.sensor.kind) : settings.frame;
    }
    void capture_impression(uint32_t sensorState);
    SensorImpression captured;

private:
    void distort_with_table(bool useTable);
};

} // namespace noise
