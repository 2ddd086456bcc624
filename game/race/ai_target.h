// Computer drivers: which car to attack and where to meet it. An arena
// driver always has a target car, chosen by its profile's strategy and
// re-checked while it chases; a circuit driver looks for a car just ahead
// to line up with. The intercept estimate turns a target into a distance,
// a closing speed and a time to reach it, from which the think builds its
// aim point.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "types.h"

struct Car;

// One intercept estimate (a record on the think's stack). The think sets
// every field to -1.0 before it asks for one, so a distance of -1 means
// "not written yet".
struct InterceptResult {
    f32 distance;      // 0x00 XZ distance, 1.0 for cars level in X and Z
    f32 spare;         // 0x04 never written
    f32 closingSpeed;  // 0x08
    f32 timeToReach;   // 0x0C seconds, 0 when no estimate is meaningful
};
static_assert(sizeof(InterceptResult) == 16 && offsetof(InterceptResult, distance) == 0 &&
              offsetof(InterceptResult, spare) == 4 && offsetof(InterceptResult, closingSpeed) == 8 &&
              offsetof(InterceptResult, timeToReach) == 12);

GMOR_DECLARE_GLOBAL(f64, kAiBehindEpsilon);
GMOR_DECLARE_GLOBAL(f64, kAiBehindAngleScale);

// Strategy pickers: each compares the candidate with the best so far and
// returns the new best. Equal keys keep the best, so over the car table in
// order the earlier car wins a tie. A missing best takes any candidate.
Car* Obj_PickMinKey10(Car* cand, Car* best);  // lower health
Car* Obj_MaxByKey10(Car* cand, Car* best);    // higher health
Car* Obj_PickMaxKey18(Car* cand, Car* best);  // higher score
Car* Obj_MaxByKey24(Car* cand, Car* best);    // higher spare counter (always 0: the first car)
// Nearer to self in the ground plane, and only a candidate of health 1 or
// more (also in place of a missing best).
Car* Obj_PickNearer(Car* self, Car* cand, Car* best);
// A random human player's car of health above 0, else the first player's
// car (slot order) whose health is not negative if that is above 0; 0 when
// no player is in play or none qualifies. Never reads past the players in
// play nor past slot 3.
Car* Car_PickRandomActive(void);
Car* Ai_PickNone(void);

// Chooses the driver's target by its strategy (0-7; any other value acts
// as 7), falling back on a random other car, resets the interest and sets
// the target-behind flag when the new target lies behind the car. With no
// other car left unwrecked the target becomes 0. Nothing without a
// controller.
void Ai_PickTarget(Car* car);
// The chase step of an arena driver: replaces a wrecked target, keeps the
// target while the interest is 10 or more or the keep countdown runs, and
// otherwise re-checks every other car, letting a nearer (or nearer and
// weak) one within the switch range take over. `out` ends with the
// intercept of the target it settled on (still -1.0 when it has none).
void Ai_PickTarget2(Car* car, InterceptResult* out);
// On a circuit: 1 when a car ahead in the standings lies within 10 degrees
// of the car's heading (the best of them becomes the target), else 0.
u8 AI_FindTargetAhead(Car* car);
// The intercept estimate of `target` from `self`; nothing is written when
// either is 0.
void Ai_ComputeIntercept(Car* self, Car* target, InterceptResult* out);

enum : s32 {
    kAiStrategyWeakest = 0,
    kAiStrategyStrongest = 1,
    kAiStrategyLeader = 2,
    kAiStrategySpare = 3,
    kAiStrategyNearest = 4,
    kAiStrategyRandom = 5,
    kAiStrategyHuntPlayers = 6,
    kAiStrategyNone = 7,
};
