// Kinematic (off-screen) driving: a computer car no camera sees glides along
// the race path from node to node at the path's speed, with no forces,
// wheels or collisions, until a camera comes near.
#pragma once
#include "game_addr.h"
#include "types.h"

struct Car;

GMOR_DECLARE_GLOBAL(f64, kKinematicSlowDown);

// Enters kinematic driving, aiming three nodes ahead across a random lane.
void CarAI_InitTarget(Car* car);
// One tick of kinematic motion.
void CarAI_SteerToTarget(Car* car, f32 dt);
