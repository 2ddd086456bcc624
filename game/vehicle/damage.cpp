#include "game/vehicle/damage.h"

#include <cmath>

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/model_res.h"
#include "game/core/pads.h"
#include "game/frontend/hud.h"
#include "game/scene/debris.h"
#include "game/vehicle/lifecycle.h"
#include "port/game/hooks.h"
#include "game/race/ai_steer.h"
#include "game/race/geom.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/track.h"
#include "game/scene/particles.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"
#include "src/heap/heap.h"

using namespace vec3;

namespace {

// The race's trail system, where the contact sparks go (null: no object).
void* sparkTrail(void) {
    auto* o = static_cast<ParticleObject*>(gParticleObject.get());
    return o ? &o->trail : nullptr;
}

// The cars of the last event in a field with repeated type ids.
Car* sLastA = nullptr;
Car* sLastB = nullptr;

Car* carOfBody(Race* race, const RigidBody* rb) {
    s32 n = race->carCount < 24 ? race->carCount : 24;
    for (s32 i = 0; i < n; i++) {
        Car* c = race->cars[i];
        if (c && &c->rb == rb) return c;
    }
    return nullptr;
}

bool endZone(s32 zone) { return zone == 0 || zone == 7 || zone == 8 || zone == 9; }

void playContact(Car* a, Car* b, s32 zoneA, s32 kind, f32 force, s32 mode) {
    ContactSound cs;
    cs.carA = a;
    cs.carB = b;
    cs.zoneA = zoneA;
    cs.kind = kind;
    cs.force = force;
    cs.mode = mode;
    Sound_PlayContact(gSoundWorld, &cs);
}

void rumble(Car* car, f32 force) {
    if (!car || car->computer || car->wrecked) return;
    PlayerSlot* slot = car->slot;
    if (!slot) return;
    s32 frames;
    f32 strength;
    if (force < 10) frames = 5, strength = 0.5f;
    else if (force < 15) frames = 6, strength = 0.6f;
    else if (force < 20) frames = 7, strength = 0.7f;
    else if (force < 25) frames = 8, strength = 0.85f;
    else frames = 10, strength = 0.9f;
    Pad_Rumble(slot->padIndex, frames, strength);
}

// The vertices a model's display list loads, each range once.
constexpr u32 kMaxListCommands = 4096;
constexpr s32 kMaxLoads = 64;

void deformModel(Car* car, DeformParams* p) {
    ModelHeader* h = static_cast<ModelHeader*>(car->bodyModel.get());
    if (!h || !h->list) return;
    const u32* cmd = reinterpret_cast<const u32*>(h->list.get());
    u32 seen[kMaxLoads][2];
    s32 nSeen = 0;
    for (u32 i = 0; i < kMaxListCommands; i++, cmd += 2) {
        u32 w0 = cmd[0], w1 = cmd[1];
        u32 op = w0 >> 24;
        if (op == 0xDF) break;  // end of the list
        if (op != 0x01) continue;
        u32 n = (w0 >> 12) & 0xFF;
        u32 addr = (w1 & 0xFF000000u) == 0x80000000u ? w1
                                                      : GamePtr<void>::toAddr(h->vertices.get()) + (w1 & 0x00FFFFFFu);
        if (!h->vertices && (w1 & 0xFF000000u) != 0x80000000u) continue;
        // Skip the part of this load that an earlier load already covered.
        u32 lo = addr, hi = addr + 16 * n;
        for (s32 k = 0; k < nSeen && lo < hi; k++) {
            if (seen[k][0] <= lo && lo < seen[k][1]) lo = seen[k][1];
            if (seen[k][0] < hi && hi <= seen[k][1]) hi = seen[k][0];
        }
        if (lo >= hi) continue;
        if (nSeen < kMaxLoads) seen[nSeen][0] = lo, seen[nSeen][1] = hi, nSeen++;
        p->verts = GamePtr<void>::fromAddr(lo).get();
        p->count = s32((hi - lo) / 16);
        Car_DeformVerts(p);
    }
}
}  // namespace

s32 Hud_MirrorZone(s32 zone) {
    if (!gRaceSetupMirror || zone < 1 || zone > 6) return zone;
    return zone <= 3 ? zone + 3 : zone - 3;
}

void Collision_ResetLastPair(void) {
    gLastPairA = -1;
    gLastPairB = -1;
}

s32 Car_GetHitZone(Car* car, const Vec3f* arm) {
    const BodyState& p = car->rb.body.prev;
    f32 h = dot(*arm, p.rot[1]);
    if (h > 0.5f) return kZoneTop;
    if (h < -0.5f) return kZoneBottom;
    Vec3f F = p.rot[0], A = *arm;
    F.y = 0, A.y = 0;
    f32 angle = Vec3f_AngleBetween(F, A);
    f32 s = Vec3f_CrossYSign(F, A);
    s32 cls = -1;
    for (s32 i = 0; i < 5; i++)
        if (kHitZoneBounds[i] > angle) {
            cls = i;
            break;
        }
    if (cls <= 0) return kZoneFront;
    if (cls == 4) return kZoneRear;
    return s > 0 ? 3 + cls : cls;
}

void Car_WorldToLocal(Car* car, const Vec3f* v, Vec3f* out) {
    const Vec3f* r = car->rb.body.state.rot;
    Vec3f w = *v;
    out->x = dot(w, r[0]);
    out->y = dot(w, r[1]);
    out->z = dot(w, r[2]);
}

void Car_DeformVerts(const DeformParams* p) {
    s16* v = static_cast<s16*>(p->verts);
    const f64 c = kDentDistFactor;
    for (s32 i = 0; i < p->count; i++, v += 8) {
        f32 x = v[0], y = v[1], z = v[2];
        if (x < p->x0 || x > p->x1 || z < p->z0 || z > p->z1) continue;
        f32 dx = x - p->point.x, dy = y - p->point.y, dz = z - p->point.z;
        f32 s = f32(f64(p->k) - std::sqrt(f64(dx * dx + dy * dy + dz * dz)) * c);
        v[0] = s16(s32(x * s));
        v[2] = s16(s32(z * s));
    }
}

void Car_DeformMeshAtImpact(Car* car, s32 hpLost, const Vec3f* arm, s32 zone) {
    if (hpLost < 2) return;
    Vec3f local;
    Car_WorldToLocal(car, arm, &local);
    DeformParams p;
    p.point = {local.x * 100.0f, local.y * 100.0f, local.z * 100.0f};
    p.x0 = p.point.x - 50, p.x1 = p.point.x + 50;
    p.z0 = p.point.z - 50, p.z1 = p.point.z + 50;
    s32 lost = zone == 2 || zone == 5 ? hpLost + 10 : hpLost;
    p.k = f32(0.95 - 0.0015 * lost);
    deformModel(car, &p);
    s32 blocks = gRaceSetupTrack == 2 || gRaceSetupTrack == 11 ? 3 : 1;
    for (s32 b = 0; b < blocks; b++) {
        void* verts = HeapBlock_Ptr(&car->lights[3 + b]);
        if (!verts) continue;
        p.verts = verts;
        p.count = 8;
        Car_DeformVerts(&p);
    }
}

void Car_CheckWrecked(Car* car, s32 zone) {
    if (car->wreckTime > 0) return;
    Game* g = gGame;
    Race* race = g ? g->race.get() : nullptr;
    if (car->health <= 0 && race && race->carsInPlay > 0) {
        car->health = 0;
        car->wreckTime = f32(f64(Time_ToSeconds(&g->subClocks[1])) + kWreckDelay);
        return;
    }
    if (zone < 0 || zone >= kZoneCount) return;
    CarPart& part = car->parts[zone];
    if (part.hitPoints <= 0 && !part.broken) {
        part.broken = 1;
        Car_SetPartsForMode(car, zone);
    }
}

void Car_ApplyDamage(Car* car, s32 zone, f32 amount) {
    if (zone < 0 || zone >= kZoneCount) return;
    s32 type = gRaceSetupGameType, subType = gRaceSetupSubType;
    if (type == kGameTypeNoZoneDamage) return;
    if (type == kGameTypeMultiplayer && (subType == kSubTypeBombTag || subType == kSubTypeTeamFlags)) return;
    if (!Car_OnArena() && (zone == 0 || zone == 1 || zone == 4)) Ai_CheckStuck(car);
    if (amount < 0.5f) return;
    CarPart& part = car->parts[zone];
    s32 armour = Car_Cheat(car, kCheatFullArmour) ? 100 : part.armour;
    // An unarmoured zone takes the damage of armour 1 rather than an
    // unbounded amount.
    if (armour == 0) armour = 1;
    f32 d = 50;
    if (!car->computer) {
        switch (gRaceSetupCup) {
        case 1: d = 75; break;
        case 2: d = 87; break;
        case 3: d = 100; break;
        default: d = 50; break;
        }
    }
    s32 damage = s32(f64(d * amount / f32(armour)) * 0.5);
    if (!Car_Cheat(car, kCheatNoDamage)) {
        car->health -= damage;
        part.hitPoints -= damage;
    }
    Hud_FlashDamageZone(gUi, car, damage, Hud_MirrorZone(zone));
    if (car->health < 0) car->health = 0;
    if (part.hitPoints < 0) part.hitPoints = 0;
    Car_CheckWrecked(car, zone);
}

void Car_OnCollision2(RigidBody* bodyA, Vec3f* armA, RigidBody* bodyB, Vec3f* armB, f32 force) {
    Game* g = gGame;
    if (!g || (g->mode != kModeRace && g->mode != kModeTitleAttract) || gRaceSettling) return;
    Race* race = g->race;
    if (!race) return;
    Car* A = carOfBody(race, bodyA);
    Car* B = bodyB == bodyA ? A : carOfBody(race, bodyB);
    if (!A || !B) return;
    s32 zoneA = Car_GetHitZone(A, armA);
    s32 zoneB = B == A ? zoneA : Car_GetHitZone(B, armB);

    if (Port_Field0Doubled()) {
        if (gLastPairA != -1 && ((sLastA == A && sLastB == B) || (sLastA == B && sLastB == A))) return;
        sLastA = A, sLastB = B;
    } else if ((gLastPairA == A->id && gLastPairB == B->id) || (gLastPairA == B->id && gLastPairB == A->id)) {
        return;
    }
    gLastPairA = A->id;
    gLastPairB = B->id;

    if (A == B) {
        if (f64(force) < kHitForceTrack) return;
        if (A->health > 0) Car_ApplyDamage(A, zoneA, force / kDamageDivisor);
        s32 k = A->rb.body.lastSurface;
        s32 impact = 0;
        if (endZone(zoneA)) impact = zoneA != kZoneTop;
        else if (k == 5 || k == 8) Particles_EmitTrail(sparkTrail(), armA, A);
        playContact(A, nullptr, 0, Sound_ImpactCategory(gSoundWorld, u32(k)), force, impact);
    } else {
        if (f64(force) < kHitForceCars) return;
        if (A->wrecked || B->wrecked) {
            if (A->wrecked) {
                Car_ApplyDamage(B, zoneB, force / kDamageDivisor);
                playContact(B, nullptr, 0, 4, force, 1);
            }
            if (B->wrecked) {
                Car_ApplyDamage(A, zoneA, force / kDamageDivisor);
                playContact(A, nullptr, 0, 4, force, 1);
            }
        } else {
            s32 hA = A->health, hB = B->health;
            Car_OnCollision(A, zoneA, B, zoneB, force / kDamageDivisor);
            s32 lostA = hA - A->health, lostB = hB - B->health;
            Car_DeformMeshAtImpact(A, lostA, armA, zoneA);
            Car_DeformMeshAtImpact(B, lostB, armB, zoneB);
            s32 impact = 1;
            if (!endZone(zoneA) && !endZone(zoneB)) {
                Debris_Spawn(A, armA, lostA);
                Debris_Spawn(B, armB, lostB);
                impact = 0;
            }
            playContact(A, B, zoneA, zoneB, force, impact);
        }
    }
    if (g->mode == kModeRace) {
        rumble(A, force);
        if (B != A) rumble(B, force);
    }
}
