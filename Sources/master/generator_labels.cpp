// The labels of a master, taken into its result as it is made: the class and
// singular points, its ground-truth minutiae (found on its ridge grid, when the
// settings ask for them) and its fields. The impression steps carry them into
// each impression (step_carried_labels.cpp).
#include <limits>

#include "generator.h"
#include "natural_master.h"
#include "synthesis_resources.h"

namespace velkor {

void Generator::singular_points_in_image(std::vector<cv::Point2d>& loopPoints,
                                         std::vector<cv::Point2d>& deltaPoints) const
{
    loopPoints.clear();
    deltaPoints.clear();
    if (fpClass < 2 || fpClass > 6)
        return;
    const int pairs = (fpClass == 5 || fpClass == 6) ? 2 : 1;
    const double offset = geometry().offset;
    for (int k = 0; k < pairs; ++k) {
        loopPoints.emplace_back(loops[k].x + offset, loops[k].y + offset);
        deltaPoints.emplace_back(deltas[k].x + offset, deltas[k].y + offset);
    }
}

void Generator::take_master_labels()
{
    FingerprintResult& f = fingerprint;
    f.fpClass = fpClass;
    f.archAmplitude = archAmplitude;
    for (int k = 0; k < 2; ++k) {
        f.loops[k] = loops[k];
        f.deltas[k] = deltas[k];
    }
    singular_points_in_image(f.loopPoints, f.deltaPoints);
    f.minutiaeFound = settings.minutiae;
    if (settings.minutiae) {
        f.minutiae = minutiae::master_minutiae(ridgeImage, geometry().rows(), geometry().cols());
        for (size_t i = 0; i < f.minutiae.size(); ++i)
            f.minutiae[i].id = int(i);
    }
    if (settings.fields)
        take_master_fields();
}

// The direction and period of the filter every cell was grown with, inside the
// printed area.
void Generator::take_master_fields()
{
    const int rows = geometry().rows(), cols = geometry().cols();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const cv::Rect printed = minutiae::printed_area(minutiae::ridge_map(ridgeImage, rows, cols));
    FingerprintResult& f = fingerprint;
    f.orientation.create(rows, cols, CV_32F);
    f.period.create(rows, cols, CV_32F);
    for (int i = 0; i < rows; ++i) {
        float* direction = f.orientation.ptr<float>(i);
        float* spacing = f.period.ptr<float>(i);
        for (int j = 0; j < cols; ++j) {
            const bool inside = printed.contains(cv::Point(j, i));
            direction[j] = inside ? float(FilterBank::column_direction(orientationIndex[i][j])) : nan;
            const double rowPeriod = settings.ridges == RidgeSynthesis::Natural
                                         ? NaturalFilterBank::fine().row_period(frequencyIndex[i][j])
                                         : FilterBank::row_period(frequencyIndex[i][j]);
            spacing[j] = inside ? float(rowPeriod) : nan;
        }
    }
}

} // namespace velkor
