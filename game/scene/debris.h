// Damage shown on a car: the display parts of a broken zone swap to their
// damaged textures (the front and rear parts also fly off), and hard hits
// throw small pieces from the contact point. Pieces are small model
// instances on a ballistic, tumbling path, freed once they have fallen 5
// units below where they started; each car's pieces hang on the list of its
// driver id.
#pragma once
#include <cstddef>

#include "game/core/model.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

struct Car;

struct Debris {
    f32 startY;             // 0x00 height at spawn
    Vec3f pos;              // 0x04
    Vec3f rot;              // 0x10 degrees
    Vec3f vel;              // 0x1C units per second
    ModelInst inst;         // 0x28
    GamePtr<Debris> next;   // 0x50 next piece of the same car
};
static_assert(sizeof(Debris) == 84 && offsetof(Debris, rot) == 0x10 && offsetof(Debris, vel) == 0x1C &&
              offsetof(Debris, inst) == 0x28 && offsetof(Debris, next) == 0x50);

enum : s32 {
    kDebrisLists = 24,       // one per driver id
    kDebrisBurstLimit = 75,  // a burst adds no piece while more are alive
    kDebrisPoolReserve = 8192,  // pool bytes kept for the rest of the frame
};

GMOR_DECLARE_GLOBAL(GamePtr<Debris>[kDebrisLists], gDebrisLists);
GMOR_DECLARE_GLOBAL(s32, gDebrisCount);
GMOR_DECLARE_GLOBAL(Mtx, gDebrisScaleMtx);

// Shows the damage of a broken zone (0-7, or 10 for all parts); other zones
// do nothing.
void Car_SetPartsForMode(Car* car, s32 zone);
// Swaps one display part (0-11) to its damaged texture, once; parts 0 and 1
// also fly off.
void Car_DamagePart(Car* car, s32 part);
// One large piece off the front (end 0) or the rear (end 1).
void Car_SpawnPartDebris(Car* car, s32 end);
// A burst of 2 to 8 small pieces at the car's position plus offset, more for
// a larger amount; none with more than two human players.
void Debris_Spawn(Car* car, const Vec3f* offset, s32 amount);
// Steps (race scene only) and draws the car's pieces; returns the new end.
Gfx* Debris_UpdateDraw(Car* car, Gfx* gfx);
// Race set-up: no pieces, the scale matrix.
void Debris_Init(void);
// Frees every piece of the car's list; the count is left to race set-up.
void Debris_FreeCar(Car* car);
