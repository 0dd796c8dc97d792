// The reader library's minutiae detection on one gray image, waited for on a main
// context of our own so the call can be made from any thread.
//
// The public API gives only a minutia's coordinates and has no setter for the
// image's resolution. The resolution, and each minutia's direction and type, are
// read from the library's instance structures, whose layout is checked against
// the public getters before it is used: when a check fails the resolution is left
// at the library's default and direction and type are reported as -1.
#include "fprint_minutiae.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <fp-image.h>
}

namespace {

// The image instance as the library lays it out.
struct ImageLayout {
    GObject parent;
    guint width;
    guint height;
    gdouble ppmm;
    int flags;
    guchar* data;
};

// A minutia as the library's extractor lays it out. direction counts units of
// 11.25 degrees clockwise from the image's up direction, pointing into the ridge
// of an ending (into the valley of a bifurcation); type 1 is an ending, 0 a
// bifurcation.
struct MinutiaLayout {
    int x;
    int y;
    int ex;
    int ey;
    int direction;
    double reliability;
    int type;
};

bool image_layout_matches(FpImage* image, const guchar* data)
{
    const auto* layout = reinterpret_cast<const ImageLayout*>(image);
    return layout->width == fp_image_get_width(image) && layout->height == fp_image_get_height(image) &&
           layout->data == data && layout->ppmm == fp_image_get_ppmm(image);
}

struct Detection {
    bool done = false;
    bool ok = false;
};

void detection_finished(GObject* source, GAsyncResult* result, gpointer userData)
{
    auto* detection = static_cast<Detection*>(userData);
    GError* error = nullptr;
    detection->ok = fp_image_detect_minutiae_finish(FP_IMAGE(source), result, &error);
    if (error)
        g_error_free(error);
    detection->done = true;
}

} // namespace

std::vector<DetectedMinutia> detect_minutiae_mindtct(const cv::Mat& gray8, double pixelsPerMm, cv::Mat* binarized)
{
    std::vector<DetectedMinutia> found;
    if (binarized)
        binarized->release();
    if (gray8.empty() || gray8.type() != CV_8UC1)
        return found;

    FpImage* image = fp_image_new(gray8.cols, gray8.rows);
    gsize length = 0;
    auto* data = const_cast<guchar*>(fp_image_get_data(image, &length));
    if (!data || length != size_t(gray8.cols) * gray8.rows) {
        g_object_unref(image);
        return found;
    }
    for (int r = 0; r < gray8.rows; ++r)
        std::memcpy(data + size_t(r) * gray8.cols, gray8.ptr<uchar>(r), size_t(gray8.cols));
    if (image_layout_matches(image, data)) {
        reinterpret_cast<ImageLayout*>(image)->ppmm = pixelsPerMm;
    }

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Detection detection;
    fp_image_detect_minutiae(image, nullptr, detection_finished, &detection);
    while (!detection.done)
        g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    GPtrArray* minutiae = detection.ok ? fp_image_get_minutiae(image) : nullptr;
    for (guint k = 0; minutiae && k < minutiae->len; ++k) {
        auto* minutia = static_cast<FpMinutia*>(g_ptr_array_index(minutiae, k));
        DetectedMinutia m{0, 0, -1, -1};
        fp_minutia_get_coords(minutia, &m.x, &m.y);
        const auto* layout = reinterpret_cast<const MinutiaLayout*>(minutia);
        const bool layoutMatches = layout->x == m.x && layout->y == m.y && layout->direction >= 0 &&
                                   layout->direction < 32 && (layout->type == 0 || layout->type == 1);
        if (layoutMatches) {
            const int degrees = int(std::lround(90.0 - layout->direction * 11.25));
            m.direction = ((degrees % 360) + 360) % 360;
            m.type = layout->type == 1 ? 1 : 2;
        }
        found.push_back(m);
    }
    if (binarized && detection.ok) {
        gsize size = 0;
        const guchar* bits = fp_image_get_binarized(image, &size);
        if (bits && size == size_t(gray8.cols) * gray8.rows)
            cv::Mat(gray8.rows, gray8.cols, CV_8UC1, const_cast<guchar*>(bits)).copyTo(*binarized);
    }
    g_object_unref(image);
    return found;
}
