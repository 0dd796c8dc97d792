// mindtct through the fingerprint library: the image is copied into a library
// image, detection runs on the library's worker thread while this thread turns the
// default main context until the detection reports, then the positions are read.
#include "fprint_minutiae.h"

#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <fprint.h>
}

namespace {

constexpr double kDetectorPixelsPerMm = 500.0 / 25.4;

struct Detection {
    bool done = false;
    bool ok = false;
};

void detection_done(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* detection = static_cast<Detection*>(data);
    GError* error = nullptr;
    detection->ok = fp_image_detect_minutiae_finish(FP_IMAGE(source), result, &error);
    if (error)
        g_error_free(error);
    detection->done = true;
}

} // namespace

std::vector<DetectedMinutia> detect_minutiae_mindtct(const cv::Mat& gray8, double pixelsPerMm)
{
    std::vector<DetectedMinutia> found;
    if (gray8.empty() || gray8.type() != CV_8UC1 || !(pixelsPerMm > 0))
        return found;
    const double scale = kDetectorPixelsPerMm / pixelsPerMm;
    cv::Mat image = gray8;
    if (std::abs(scale - 1.0) > 1e-3)
        cv::resize(gray8, image, cv::Size(), scale, scale, cv::INTER_LINEAR);

    FpImage* fpImage = fp_image_new(image.cols, image.rows);
    gsize length = 0;
    // The library offers no setter for the pixels of an image it made: the buffer
    // behind fp_image_get_data is the image's own, width * height bytes, row by row.
    auto* pixels = const_cast<guchar*>(fp_image_get_data(fpImage, &length));
    if (!pixels || length != gsize(image.cols) * gsize(image.rows)) {
        g_object_unref(fpImage);
        return found;
    }
    for (int r = 0; r < image.rows; ++r)
        std::memcpy(pixels + size_t(r) * image.cols, image.ptr<uchar>(r), size_t(image.cols));

    Detection detection;
    fp_image_detect_minutiae(fpImage, nullptr, detection_done, &detection);
    while (!detection.done)
        g_main_context_iteration(nullptr, TRUE);

    if (detection.ok) {
        GPtrArray* minutiae = fp_image_get_minutiae(fpImage);
        for (guint i = 0; minutiae && i < minutiae->len; ++i) {
            gint x = 0, y = 0;
            fp_minutia_get_coords(static_cast<FpMinutia*>(g_ptr_array_index(minutiae, i)), &x, &y);
            found.push_back({int(std::lround(x / scale)), int(std::lround(y / scale)), -1, -1});
        }
    }
    g_object_unref(fpImage);
    return found;
}
