#pragma once
// A minutia as every stage hands it on: position in pixels of its image (x column,
// y row, origin top left), direction in radians in [0, 2 pi), counter-clockwise
// from the image's +x axis as seen on screen (rows grow downward, so "up" is
// pi / 2): along the ridge that leaves a ridge ending, and into the valley between
// the two branches of a bifurcation.

namespace minutiae {

// Other: a minutia read from a file that does not give its type (.xyt).
enum class MinutiaType { Other = 0, RidgeEnding = 1, Bifurcation = 2 };

struct Minutia {
    int x = 0;
    int y = 0;
    double direction = 0;
    MinutiaType type = MinutiaType::RidgeEnding;
    int quality = 0; // 1..100
    // The minutia's number among the master's minutiae (0, 1, ... in the order the
    // master's list holds them), kept as it is carried into every impression, so
    // the same id in two impressions is the same minutia of the finger; -1 when
    // unknown.
    int id = -1;
    // False for a minutia of an impression that the sensor does not show: outside
    // the region in contact with the plate, or under a crease or scar.
    bool visible = true;
};

// How far inside the printed area's border (or a sensor frame's edge) a minutia
// must lie to be kept: ridges cut by the border end there, and their skeletons
// stop short of it by about half a ridge width.
constexpr int frameMargin = 8;

} // namespace minutiae
