// The collision pass's per-car pieces: the chassis against the track's faces
// (seven probe spheres swept over the tick), the shared hull put into world
// space, and car against car (a swept test for fast pairs, then hull against
// hull for pairs whose boxes overlap).
#pragma once
#include "game_addr.h"
#include "game/vehicle/contact.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Body;
struct Car;

GMOR_DECLARE_GLOBAL(f64[4], kSweepConsts);  // epsilon, closest-time scale, hit scale, root scale

enum : s32 {
    kProbeCount = 7,
    kTrackPasses = 7,
};

// Keeps the chassis out of the track's faces, appending one contact per
// face touched to the tick's pool and the body's list.
void Car_CollideTrack(Body* body, Contact* pool, s32* count);

// The body's hull vertices and face normals in world space for this tick.
void Model_TransformVerts(Body* body);
// Tests the car against the race cars after list position index.
void Car_CollideOtherCars(Car* car, s32 index);
// Hull against hull; 1 when a contact was found and applied.
s32 Car_CollideCars(Car* a, Car* b);
// Two points moving linearly over t in [0, 1] come within 2r: 1 and the
// first such time in [tmin, tmax], both positions and their midpoint.
s32 Seg_SphereSweepIntersect(const Vec3f* p0, const Vec3f* p1, const Vec3f* q0, const Vec3f* q1, f32 r,
                             f32 tmin, f32 tmax, f32* outT, Vec3f* outA, Vec3f* outB, Vec3f* outMid);
