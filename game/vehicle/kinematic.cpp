/*
 * Moves a car straight from one path node to the next by writing its velocity and position
 * directly. CarAI_InitTarget must run first, as it sets the target, the speed ramp and the lane
 * that CarAI_SteerToTarget works from. Both choose nodes from car->seg, which is only read here.
 */
#include "game/vehicle/kinematic.h"

#include <cmath>

#include "game/core/game.h"
#include "game/race/path.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "src/libc/gmor_math.h"

namespace {
// Wraps by one lap at most: with 100 nodes, 101 becomes 1 and -2 becomes 98.
s32 wrapNode(s32 index) {
    Game* g = gGame;
    Race* race = g ? g->race.get() : nullptr;
    s32 count = race ? race->nodeCount : 0;
    if (index >= count) index -= count;
    if (index < 0) index += count;
    return index;
}

f32 rand01() { return f32(gmor_rand()) / 32767.0f; }

// The point across the target node's road at the car's lateral fraction
// (0 the node's second edge point, 1 its first), two units up. A node the
// path does not hold leaves the target where it is.
void aimAtTargetNode(Car* car) {
    const TrackNode* n = Track_GetNode(car->targetNode);
    if (!n) return;
    f32 f = car->lateralFraction, g = 1.0f - f;
    car->target = {n->edge[1].x * g + n->edge[0].x * f, n->edge[1].y * g + n->edge[0].y * f + 2.0f,
                   n->edge[1].z * g + n->edge[0].z * f};
}
}  // namespace

void CarAI_InitTarget(Car* car) {
    car->targetNode = wrapNode(car->seg + 3 * car->dir);
    car->kinematic = 1;
    car->speedFraction = 0;
    car->contactMask = 0;
    car->speedFractionLimit = 1.0f;
    car->speedRamp = 0.1f;
    // Gives a lane from 0.18 to 0.82, the same limits the drift below is held to.
    car->lateralFraction = f32(f64(gmor_rand()) / 32767.0 * 0.6399999999999999 + 0.18);
    car->rb.body.state.angvel = {0, 0, 0};
    for (Wheel& w : car->rb.wheels) w.skid = 0;
    aimAtTargetNode(car);
}

void CarAI_SteerToTarget(Car* car, f32 dt) {
    BodyState& s = car->rb.body.state;
    f32 dx = car->target.x - s.pos.x, dy = car->target.y - s.pos.y, dz = car->target.z - s.pos.z;
    // 64 is a squared distance, so a new node is taken within 8 units. The offsets are then
    // computed again, or this tick would still head for the old target.
    if (dx * dx + dy * dy + dz * dz < 64.0f) {
        car->targetNode = wrapNode(car->seg + 2 * car->dir);
        aimAtTargetNode(car);
        dx = car->target.x - s.pos.x, dy = car->target.y - s.pos.y, dz = car->target.z - s.pos.z;
    }
    f32 frac = car->speedFraction + dt * car->speedRamp;
    car->speedFraction = frac < car->speedFractionLimit ? frac : car->speedFractionLimit;

    Vec3f d = {dx, dy, dz};
    Vec3f_Normalize(&d, &d);
    f32 speed = f32(Track_SegmentInfo(car->targetNode)->speedLimit) * car->speedFraction;
    s.vel = {d.x * speed, d.y * speed, d.z * speed};
    s.pos.x += s.vel.x * dt;
    s.pos.y += s.vel.y * dt;
    s.pos.z += s.vel.z * dt;

    f32 u = rand01();
    // At dt 0.1 the lane shifts by 0.15 at most, and shows only when the next node is aimed at.
    f32 lane = car->lateralFraction + (u - 0.5f) * 3.0f * dt;
    if (lane > 0.82f) lane = 0.82f;
    if (lane < 0.18f) lane = 0.18f;
    car->lateralFraction = lane;
    // Reuses the same draw: at dt 0.05 the slow-down needs u below 0.0025, about once in 20
    // seconds.
    if (dt > 20.0f * u) {
        car->speedFraction = f32(f64(car->speedFraction) * kKinematicSlowDown);
        car->speedRamp = 0.1f;
    }
}
