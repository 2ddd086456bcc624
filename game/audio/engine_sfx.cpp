// Car engine loops (standing, forward and reverse sounds with a cross-fade,
// pitch by the engine-sound rpm) and the human cars' wheel-surface sounds.
#include <cstring>

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "port/game/hooks.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/main/boot.h"

namespace {
// Bounds the per-car log flags and, through carCount, the loops over the race's cars.
constexpr s32 kCars = 24;
u8 sBadIndexLogged[kCars];

s32 carCount(Race* r) {
    if (!r) return 0;
    s32 n = r->carCount;
    return n < 0 ? 0 : n > kCars ? kCars : n;
}

// A request with the engine sounds' defaults for a sound id of category c.
void baseRequest(SndReq* r, s32 category, s32 soundId) {
    memset(r, 0, sizeof *r);
    r->kind = kSndReqKind;
    // A fresh id for each request; the records keep it to find or remove the sound later.
    r->id = s16(Obj_NextId());
    r->category = category;
    r->soundId = u16(soundId);
    r->range = f32(Sound_IdRange(soundId));
    r->expiry = Sound_ExpiryAfter(Sound_SceneNow(), Sound_IdDuration(soundId));
    r->active = 1;
    r->tempo = -1;
    // The category is used as an index without a check. This file passes 2 and 3 for the engines
    // of human and computer cars, 7 and 8 for surfaces.
    r->priority = gSoundCategoryPriority[category];
}

void setPosVel(SndReq* r, Car* car) {
    Vec3f p, v;
    Car_GetPos(&p, car);
    Car_GetVelocity(&v, car);
    r->pos[0] = p.x, r->pos[1] = p.y, r->pos[2] = p.z;
    r->vel[0] = v.x, r->vel[1] = v.y, r->vel[2] = v.z;
}

// The volume a loop of sound s moves by this frame: at least 1 while the
// scene clock runs, none while it is paused; a fade time of 0 or less
// switches at once.
s32 fadeStep(s32 s, f32 dt) {
    // Written with ! so that a NaN delta also gives no step. For volume 100, a fade time of 0.5 s
    // and a frame of 1/30 s the step is 6. The minimum of 1 keeps short frames from truncating to
    // 0 and stalling the fade.
    if (!(dt > 0.0f)) return 0;
    f32 t = kEngineFadeTime;
    // Larger than a whole fade is meant to need, so the clamps in EngineSfx_Crossfade reach the
    // end in one frame.
    if (!(t > 0.0f)) return 1 << 20;
    s32 step = Math_TruncS32(f32(Sound_IdVolume(s)) / t * dt);
    return step < 1 ? 1 : step;
}

// Surface kind to sound id.
s32 surfaceSound(s32 kind) {
    static const s32 kIds[10] = {28, 4, 9, 6, 10, 22, 20, 5, 5, 7};
    return kind >= 1 && kind <= 9 ? kIds[kind] : 28;
}
}  // namespace

// Returns the car's row of sound ids: [0] reverse, [1] standing, [2] forward. A bad index gives
// null, which callers take as "no engine sound", and is logged once per car slot.
const s32* Sound_EngineEntry(s32 index, s32 carSlot) {
    if (index >= 0 && index < kEngineSfxEntries) return gEngineSfxTable[index];
    if (carSlot >= 0 && carSlot < kCars && !sBadIndexLogged[carSlot]) {
        sBadIndexLogged[carSlot] = 1;
        Port_Log("audio: car %d has engine sound %d, outside the table's %d; it drives silent", carSlot, index,
                 s32(kEngineSfxEntries));
    }
    return nullptr;
}

void EngineSfx_ResetLogs(void) { memset(sBadIndexLogged, 0, sizeof sBadIndexLogged); }

void EngineSfx_StopRecord(SoundWorld* w, FieldEngineSfx* e) {
    // Each id is zeroed once its sound is removed, so a second call finds nothing to remove.
    if (e->current != 0) {
        List_RemoveById(w, s16(e->current));
        e->current = 0;
    }
    if (e->fading != 0) {
        List_RemoveById(w, s16(e->fading));
        e->fading = 0;
    }
}

void Sfx_StopPair(SoundWorld* w, s32 car) {
    // The console records cover 8 cars; other indexes are ignored.
    if (car < 0 || car >= 8) return;
    EngineSfx_StopRecord(w, &gEngineSfxConsole[car]);
}

// Resets each car's record and starts its standing loop at full volume, without a fade-in. A car
// with no table entry, or whose request the pool does not take, keeps an empty record.
void Sound_StartCarLoops(SoundWorld* w) {
    Race* race = gGame->race;
    for (s32 i = 0; i < carCount(race); i++) {
        FieldEngineSfx& rec = gFieldEngineSfx[i];
        rec = {};
        Car* car = race->cars[i];
        if (!car) continue;
        const s32* entry = Sound_EngineEntry(car->engine.soundIndex, i);
        if (!entry) continue;
        SndReq r;
        baseRequest(&r, car->computer ? 3 : 2, entry[1]);
        r.volume = Sound_IdVolume(entry[1]);
        Vec3f p;
        Car_GetPos(&p, car);
        r.pos[0] = p.x, r.pos[1] = p.y, r.pos[2] = p.z;
        Vec3f v = {kContactSoundVel.x, kContactSoundVel.y, kContactSoundVel.z};
        r.vel[0] = v.x, r.vel[1] = v.y, r.vel[2] = v.z;
        // Human cars are named as owner by address; computer cars have owner 0.
        r.owner = car->computer ? 0 : GamePtr<Car>::toAddr(car);
        if (Pool_PushCopy(w, &r)) rec.current = r.id;
    }
}

// Follows the drive direction of each car and hands the matching loop to EngineSfx_Crossfade. The
// pass ends at the first slot whose car is absent or not in play, so later slots are not updated.
void EngineSfx_UpdateAll(SoundWorld* w) {
    Race* race = gGame->race;
    for (s32 i = 0; i < carCount(race); i++) {
        Car* car = race->cars[i];
        if (!car || !car->inPlay) return;
        FieldEngineSfx& rec = gFieldEngineSfx[i];
        if (car->wreckPending) {
            // Direction 2 is outside the -1 to 1 of driving and marks a car whose engine was
            // stopped by a wreck. The test below then keeps it silent until the record is reset,
            // as Sound_StartCarLoops does.
            rec.direction = 2;
            Port_FieldSfxStopPair(w, i);
            continue;
        }
        if (rec.direction == 2) continue;
        const s32* entry = Sound_EngineEntry(car->engine.soundIndex, i);
        if (!entry) continue;
        s32 d = Car_GetDriveDir(car);
        // A new direction waits until the previous fade has ended, because the record has room for
        // only two loops. pending tells EngineSfx_Crossfade to start the new one.
        if (d != rec.direction && rec.fading == 0) {
            rec.direction = d;
            rec.pending = 1;
        }
        s32 dir = rec.direction < -1 ? -1 : rec.direction > 1 ? 1 : rec.direction;
        // Directions -1, 0 and 1 become columns 0, 1 and 2.
        EngineSfx_Crossfade(w, i, entry[dir + 1]);
    }
}

// Only fills out the request, at the low end of a cross-fade; the caller pushes it into the pool.
s16 CarEffect_Init(s32 carSlot, s32 soundId, SndReq* out) {
    Car* car = gGame->race->cars[carSlot];
    baseRequest(out, car->computer ? 3 : 2, soundId);
    out->volume = kEngineStartVolume;
    setPosVel(out, car);
    out->owner = car->computer ? 0 : GamePtr<Car>::toAddr(car);
    return out->id;
}

// Starts a pending loop, then each frame raises the current loop to its full volume and lowers the
// old one to 0. Pitch is set on the current loop alone; position and velocity are refreshed on
// both.
void EngineSfx_Crossfade(SoundWorld* w, s32 i, s32 soundId) {
    FieldEngineSfx& rec = gFieldEngineSfx[i];
    Car* car = gGame->race->cars[i];
    if (rec.pending) {
        SndReq r;
        CarEffect_Init(i, soundId, &r);
        // If the pool does not take the request, pending stays set and the start is tried again
        // next frame, with the old loop untouched.
        if (!Pool_PushCopy(w, &r)) return;
        rec.fading = rec.current;
        rec.current = r.id;
        rec.pending = 0;
    }
    f32 dt = Clock_GetDeltaSeconds(&gGame->sceneClock);
    SndReq* cur = World_FindObject(w, s16(rec.current));
    if (!cur) return;
    s32 full = Sound_IdVolume(cur->soundId);
    if (cur->volume < full) {
        s32 v = cur->volume + fadeStep(cur->soundId, dt);
        // Stops at full volume; the second test also catches a sum that wrapped.
        cur->volume = v > full || v < cur->volume ? full : v;
    }
    if (rec.direction != 0) {
        f32 hi = kSoundPitchMax, lo = kSoundPitchMin;
        s32 maxRpm = car->engine.maxRpm;
        // Linear from lo at 1000 rpm to hi at maxRpm: with maxRpm 7000, a soundRpm of 4000 lies
        // halfway. A maxRpm of 1000 or less would make the divisor zero or negative, so it gives
        // lo.
        cur->pitch = maxRpm <= 1000 ? lo : lo + (hi - lo) * (car->soundRpm - 1000.0f) / f32(maxRpm - 1000);
    } else {
        cur->pitch = 0.0f;
    }
    setPosVel(cur, car);
    if (rec.fading == 0) return;
    SndReq* old = World_FindObject(w, s16(rec.fading));
    if (!old) return;
    // The old loop is removed on the frame after it reached 0. Clearing fading also lets
    // EngineSfx_UpdateAll accept the next change of direction.
    if (old->volume < 1) {
        List_RemoveById(w, s16(rec.fading));
        rec.fading = 0;
        return;
    }
    s32 v = old->volume - fadeStep(old->soundId, dt);
    old->volume = v < 0 ? 0 : v;
    setPosVel(old, car);
}

// Starts a surface sound with its table volume scaled by intensity. Returns its id, or 0 if the
// pool did not take it.
u16 Sound_PlayCar(SoundWorld* w, const Vec3f* pos, const Vec3f* vel, s32 surfaceKind, f32 intensity,
                  s32 surfaceType) {
    SndReq r;
    s32 id = surfaceSound(surfaceKind);
    baseRequest(&r, surfaceType == 2 ? 8 : 7, id);
    r.volume = Math_TruncS32(f32(Sound_IdVolume(id)) * intensity);
    r.pos[0] = pos->x, r.pos[1] = pos->y, r.pos[2] = pos->z;
    r.vel[0] = vel->x, r.vel[1] = vel->y, r.vel[2] = vel->z;
    return Pool_PushCopy(w, &r) ? u16(r.id) : 0;
}

// Gives each human car at most one surface sound, for the surface most of its skidding wheels
// share. The sound is moved while that surface stays the same and replaced when it changes.
void Sound_UpdateCarSurfaces(SoundWorld* w) {
    s32 n = gGameRoot.humanCount;
    if (n > 4) n = 4;
    for (s32 i = 0; i < n; i++) {
        Car* car = gPlayerSlots[i].car;
        if (!car || !car->skids[0]) continue;
        SurfaceSfx& rec = gSurfaceSfx[i];
        const Wheel* wh = car->rb.wheels;
        // The first skidding wheel, or -1. With none, the car's sound is removed and its record
        // cleared.
        s32 k0 = -1;
        for (s32 k = 0; k < 4; k++)
            if (wh[k].skid) {
                k0 = k;
                break;
            }
        if (k0 < 0) {
            if (rec.id) List_RemoveById(w, rec.id);
            rec.id = 0;
            rec.kind = 0;
            continue;
        }
        s32 votes[4];
        for (s32 k = 0; k < 4; k++) votes[k] = kWheelVoteStart[k];
        votes[k0] = 1;
        // Each later wheel votes for the first other skidding wheel on its surface, or for itself
        // if there is none. With four wheels skidding on one surface and k0 = 0, wheels 1 to 3 all
        // vote for wheel 0, which ends with 4.
        for (s32 j = k0 + 1; j < 4; j++) {
            s32 m = 0;
            while (m < 4 && !(m != j && wh[m].skid && wh[m].surface == wh[j].surface)) m++;
            votes[m < 4 ? m : j] += 1;
        }
        s32 best = votes[k0], kind = wh[k0].surface, type = wh[k0].skidKind;
        f32 intensity = wh[k0].skidIntensity;
        for (s32 j = k0 + 1; j < 4; j++) {
            if (votes[j] > best) {
                best = votes[j];
                kind = wh[j].surface, intensity = wh[j].skidIntensity, type = wh[j].skidKind;
            } else if (votes[j] == best && wh[j].skidIntensity > intensity) {
                kind = wh[j].surface, intensity = wh[j].skidIntensity, type = wh[j].skidKind;
            }
        }
        Vec3f p, v;
        Car_GetVelocity(&v, car);
        Car_GetPos(&p, car);
        if (rec.id != 0 && rec.kind == kind) {
            SndReq* r = World_FindObject(w, rec.id);
            if (r) {
                r->pos[0] = p.x, r->pos[1] = p.y, r->pos[2] = p.z;
                r->vel[0] = v.x, r->vel[1] = v.y, r->vel[2] = v.z;
                r->volume = Math_TruncS32(f32(Sound_IdVolume(r->soundId)) * intensity);
            }
            continue;
        }
        if (rec.id != 0) List_RemoveById(w, rec.id);
        // The id is 0 if the pool did not take the sound, so the next frame tries again even
        // though the kind is unchanged.
        rec.id = s16(Sound_PlayCar(w, &p, &v, kind, intensity, type));
        rec.kind = kind;
    }
}
