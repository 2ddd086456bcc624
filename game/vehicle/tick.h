// The physics tick: the motion pass over every moving object of the race
// and the collision pass with the recovery of tipped and lost cars, called
// in that order for each chunk of game ticks with the chunk's duration.
#pragma once
#include "game_addr.h"
#include "types.h"

struct ObjList;

GMOR_DECLARE_GLOBAL(f64, kPropGravity);
GMOR_DECLARE_GLOBAL(f64, kPropFlightEnd);
GMOR_DECLARE_GLOBAL(u8, gRightingRequest);

enum : s32 {
    kHullSliceBytes = 384,  // one car's transformed hull in each scratch buffer
    kHullSliceCars = 24,
};

// Motion pass: cars, flying trigger props, camera objects and knocked props.
void World_UpdateEffects(ObjList* list, f32 dt);
// Collision pass: hulls, triggers, wheels, car-car and car-track contacts,
// kinematic pairs, then the recovery of tipped cars and cars out of the world.
void Car_PhysicsStep(ObjList* list, f32 dt);
// Pairs of kinematic cars closer than 4 units collide once, and again only
// after they have been more than 4 units apart.
void Car_CollideKinematicPairs(void);
