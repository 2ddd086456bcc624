// The collision event every solver raises, the ten hit zones, zone damage,
// dents in the body mesh, wreck scheduling, and the rules of hits between
// two intact cars (bomb passing, flag returns, impact damage, hit scoring).
#pragma once
#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;
struct RigidBody;

GMOR_DECLARE_GLOBAL(f64, kHitForceTrack);      // T1
GMOR_DECLARE_GLOBAL(f64, kHitForceCars);       // T2
GMOR_DECLARE_GLOBAL(f32[5], kHitZoneBounds);
GMOR_DECLARE_GLOBAL(f64, kDentDistFactor);
GMOR_DECLARE_GLOBAL(f32, kDamageDivisor);      // D
GMOR_DECLARE_GLOBAL(f64, kWreckDelay);
GMOR_DECLARE_GLOBAL(s32, gLastPairA);
GMOR_DECLARE_GLOBAL(s32, gLastPairB);
GMOR_DECLARE_GLOBAL(s32[3], kLinesBigHit);
GMOR_DECLARE_GLOBAL(s32[4], kLinesMidHit);
GMOR_DECLARE_GLOBAL(s32[5], kLinesWreck);
GMOR_DECLARE_GLOBAL(f64, kHpPerDamage);
GMOR_DECLARE_GLOBAL(f64[11], kHitScoreConsts);

// Order of kHitScoreConsts.
enum : s32 {
    kScoreSpeedMin,     // attacker speed above which a hit scores
    kScorePerDamage,
    kScoreFlatLimit,    // above: a flat 100
    kScoreOneLow,       // [low, high] counts as exactly 1
    kScoreOneHigh,
    kCutoffPerUnit,     // ns per unit, 10 units a band
    kCutoffCapTest,
    kCutoffCapValue,
    kWreckCutoffPerUnit,
    kWreckCapTest,
    kWreckCapValue,
    kHitScoreConstCount,
};
static_assert(kHitScoreConstCount == 11);

enum : s32 {
    kZoneFront = 0,
    kZoneRear = 7,
    kZoneTop = 8,
    kZoneBottom = 9,
    kZoneCount = 10,
    kModeTitleAttract = 25,
    kModeRaceOver = 29,
};

// The collision event: arms relative to each body's centre. A track contact
// names the same body twice.
void Car_OnCollision2(RigidBody* a, Vec3f* armA, RigidBody* b, Vec3f* armB, f32 size);
s32 Car_GetHitZone(Car* car, const Vec3f* arm);
void Collision_ResetLastPair(void);
// The zone as the damage display shows it on a mirrored track.
s32 Hud_MirrorZone(s32 zone);
void Car_ApplyDamage(Car* car, s32 zone, f32 amount);
void Car_CheckWrecked(Car* car, s32 zone);
void Car_DeformMeshAtImpact(Car* car, s32 hpLost, const Vec3f* arm, s32 zone);

struct DeformParams {
    Vec3f point;        // model units
    void* verts;        // F3DEX2 vertices (16 bytes each)
    s32 count;
    f32 k;
    f32 x0, x1, z0, z1; // the box, inclusive
};
void Car_DeformVerts(const DeformParams* p);
void Car_WorldToLocal(Car* car, const Vec3f* v, Vec3f* out);

// Hit rules between two cars.
void Car_OnCollision(Car* a, s32 zoneA, Car* b, s32 zoneB, f32 force);
void Car_ApplyImpactDamage(Car* attacker, Car* victim, s32 zone, s32 damage);
// The computer attacker's damage factor for the difficulty (1.0 outside 0-3).
f32 Car_ComputerDamageFactor(s32 difficulty);
