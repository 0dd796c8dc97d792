#pragma once
// Ridge flow of the natural masters: singular points drawn from wide layout
// distributions, the orientation model's field with a smooth random turn of its
// own, and a ridge period that varies across the print.
//
// - Layout: a loop's core near the middle of the area and its delta at a drawn
//   distance (about 125 px, 13 ridges) and angle below it, towards the delta's
//   side; whorls and double loops with a drawn pair of cores (their distance and
//   the axis between them) and a delta on each side; tented arches with the delta
//   below the core; arches with wider shape factors. The correction tables (the
//   loop shapes) are drawn from ranges a third wider than the classic ones. Points
//   are whole pixels inside the area, as the classic ones are.
// - Turn: the field gets an added angle that is a sum of four plane waves of
//   wavelength 180..480 px, scaled to a drawn amplitude of 4..14 degrees. A
//   continuous single-valued added angle has no winding of its own, so every
//   singular point stays where it was and no other appears: the class and the
//   points the meta file names stay true.
// - Period: a drawn mean period per finger (8.3..10.6 px), larger towards the
//   proximal (lower) part of the print and near the flexion, smaller towards the
//   tip and sides, with a smooth random variation of +-10 %.
//
// The smooth fields are evaluated on a grid of 8 px and interpolated bilinearly.
// Every draw comes from the master stream, in the order of the calls.

#include <cstdint>

#include "grid.h"
#include "orient_map.h"

namespace velkor {

// The class's singular points, arch factors and correction tables of `map`
// (whose fpClass is set), drawn from state.
void draw_natural_layout(OrientMap& map, uint32_t& state);

// The ridge direction of every cell: map.orientationMap plus the drawn turn (radians,
// folded into [0, pi)).
void turn_orientation(const OrientMap& map, uint32_t& state, FloatGrid& direction);

// The ridge period of every cell (pixels).
void draw_period_field(const OrientMap& map, uint32_t& state, FloatGrid& period);

} // namespace velkor
