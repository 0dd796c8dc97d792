// Carrying a master's minutiae into an impression (see the header).
#include "impression_minutiae.h"

namespace minutiae {

// Each master minutia is carried to a pixel of the distorted image. It is dropped when it lands
// outside the image or on a zero pixel of the region. Otherwise only its position and direction
// change, and the kept minutiae stay in master order.
std::vector<Minutia> carry_minutiae(const std::vector<Minutia>& master, const noise::DistortionParameters& distortion,
                                    const cv::Mat& fingertipRegion)
{
    std::vector<Minutia> carried;
    for (const Minutia& m : master) {
        const noise::CarriedPoint p =
            noise::carry_point(distortion, m.x, m.y, m.direction, fingertipRegion.cols, fingertipRegion.rows);
        if (!p.inImage || !fingertipRegion.at<uchar>(p.pixel.y, p.pixel.x))
            continue;
        Minutia moved = m;
        moved.x = p.pixel.x;
        moved.y = p.pixel.y;
        moved.direction = p.direction;
        carried.push_back(moved);
    }
    return carried;
}

} // namespace minutiae
