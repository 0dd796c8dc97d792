// The sensor's frame on an impression (see FramePlacement in sensor_model.h).
//
// The distortion keeps the middle of the print where it is and moves the rest by
// the translation, so the translation says where the finger lay on the sensor; a
// frame smaller than the impression is therefore placed at the impression's centre
// moved against the translation: frame column 0 lies at image column
// (image width - frame width) / 2 - round(columnShift) (integer division), kept
// within 0 .. image width - frame width, and the same for the rows. A frame larger
// than the impression holds it at (frame width - image width) / 2 + round(columnShift),
// kept within 0 .. frame width - image width.
#include <algorithm>
#include <cmath>

#include "sensor_model.h"

namespace noise {

namespace {

// The origin along one axis.
int axis_origin(int image, int frame, float shift)
{
    const int moved = int(std::lround(shift));
    if (frame <= image)
        return std::clamp((image - frame) / 2 - moved, 0, image - frame);
    return -std::clamp((frame - image) / 2 + moved, 0, frame - image);
}

} // namespace

FramePlacement place_frame(cv::Size image, cv::Size frame, float columnShift, float rowShift)
{
    FramePlacement placement;
    placement.image = image;
    placement.frame = frame;
    placement.origin = {axis_origin(image.width, frame.width, columnShift),
                        axis_origin(image.height, frame.height, rowShift)};
    return placement;
}

cv::Rect FramePlacement::image_part() const
{
    const cv::Rect frameInImage(origin, frame);
    return frameInImage & cv::Rect(cv::Point(0, 0), image);
}

cv::Rect FramePlacement::frame_part() const
{
    const cv::Rect part = image_part();
    return {part.tl() - origin, part.size()};
}

bool FramePlacement::place(int& x, int& y, int margin) const
{
    const int fx = x - origin.x, fy = y - origin.y;
    if (fx < margin || fy < margin || fx >= frame.width - margin || fy >= frame.height - margin || x < 0 || y < 0 ||
        x >= image.width || y >= image.height)
        return false;
    x = fx;
    y = fy;
    return true;
}

void cut_to_frame(const cv::Mat& image, const FramePlacement& frame, double fill, cv::Mat& cut)
{
    cut.create(frame.frame, image.type());
    cut.setTo(cv::Scalar::all(fill));
    image(frame.image_part()).copyTo(cut(frame.frame_part()));
}

} // namespace noise
