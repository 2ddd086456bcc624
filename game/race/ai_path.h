// Computer drivers on circuits: lanes, the segment ahead, branches and the
// aim point on the road. The road across each path segment (edge point A to
// edge point B) holds twenty lanes whose positions, in percent from A, come
// from the segment's lane-profile row of gAiLaneTable, so one lane can lie
// at a different place across the road from one segment to the next.
//
// A segment index a driver reads outside the loaded path leaves the aim
// point as it was. Racer_WrapNode (game/race/progress.h) brings indices
// back onto the path and takes a computer car off its branch at the end.
#pragma once
#include "game/race/ai_driver.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;

// The think of states 7, 8, 9 and 12: moves the lane (random drift by the
// driver's wander, the centre lane for a driver without wander and once
// finished), finds the segment ahead, takes a branch that lies straighter
// ahead than the path, and aims at the lane's point on the segment ahead.
void Ai_UpdateLaneOffset(Car* car);
// The segment the driver steers for: the walk along the car's direction
// while both edge points keep coming closer to its heading, never fewer
// than two segments from its own.
s32 Ai_FindNodeAhead(Car* car);
// 1 when another, human-driven car is on this car's segment: the lane moves
// two lanes away from it (clamped to 0-19). 0 otherwise.
u8 Ai_AdjustLaneFromNeighbour(Car* car);
// The think of state 8: the lane beside the target car (5 units to the side
// across its segment), or the lane unchanged when there is no target or its
// segment has no width.
void Ai_MatchTargetLane(Car* car);
// The think of state 11: centre lane, aim at the road two segments behind
// the car in its direction of travel.
void Ai_UpdateTargetPoint(Car* car);

enum : s32 {
    kAiLanes = kAiLaneCount,
    kAiCentreLane = 10,
};
