// Arena obstacle avoidance for the computer drivers: before a driver
// steers, its aim point is moved so that the straight way there stays
// clear of the arena's round obstacles and walls, and back onto the arena
// when it would lie off it.
//
// The obstacles come from the arena's race definition (RaceDef): circles
// from its circle array, wall lines from its pair table (PairEntry: the
// edge count and the edge array). Both arrays are cart data in console
// order; each record is converted in place as it is first read.
#pragma once
#include <cstddef>

#include "game/race/geom.h"
#include "game/race/race.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;

// One round obstacle of an arena.
struct ObstacleCircle {
    Vec3f centre;   // 0x00
    f32 radius;     // 0x0C
};
static_assert(sizeof(ObstacleCircle) == 16 && offsetof(ObstacleCircle, radius) == 12);

// One edge of a wall line; the edges of a line are kept in order along it.
struct WallEdge {
    Vec3f end[2];   // 0x00, 0x0C
    u32 spare;      // 0x18
};
static_assert(sizeof(WallEdge) == 28 && offsetof(WallEdge, spare) == 0x18);

// Moves the controller's aim point around the race definition's walls and
// circles, seen first from the target and then from the car; an aim that
// ends off the arena's ground becomes the target's position. Sets the aim
// side unless the aim was kept where it was. A car without a controller or
// without a target is left alone.
void Ai_ConstrainTarget(Car* car);
// The end of the segment moved 5 units past the nearer end of the first
// edge of the wall line that the segment crosses (y 0), or the end as it
// was when it crosses none.
void Path_AvoidEdges(Vec3f* out, const Segment2D* seg, PairEntry* wall);
// The end of the segment moved 5 units outside the circle, on the side of
// the centre where the segment's line passes (y 0), when the segment
// reaches the circle and its line runs through it; otherwise the end as it
// was. A line through the very centre gives the centre.
void Seg_AvoidCircleXZ(Vec3f* out, const Segment2D* seg, ObstacleCircle* circle);
// Pulls an aim point at or beyond the circle's radius to 5 units inside
// it (x, y and z alike): 1 when it moved, else 0.
u8 Ai_ClampTargetToCircle(Car* car, ObstacleCircle* circle);
