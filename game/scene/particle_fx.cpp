// The particle object (type 1007) and the effect emitters around it: the
// small spawners with their fixed frames, rows along a segment and along a
// car's movement, the track's ambient emitters and the two car effects of
// the first viewport (wreck fire and smoke; wheel dust with the skid-mark
// switch).
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/track.h"
#include "game/scene/car_draw.h"
#include "game/scene/particles.h"
#include "game/scene/skid.h"
#include "game/scene/track_scene.h"
#include "game/vehicle/car.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/libc/gmor_math.h"
#include "src/libc/vec3f.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"

namespace {
// The two masks share no bit and together cover surfaces 0 to 10, so a higher surface raises no
// dust. Bit n stands for surface n: 0x767 >> 5 & 1 is 1, so surface 5 gives mode 0.
constexpr u32 kDustSurfaces = 0x767;      // surfaces 0, 1, 2, 5, 6, 8, 9, 10: light dust (mode 0)
constexpr u32 kDarkDustSurfaces = 0x98;   // surfaces 3, 4, 7: the second dust (mode 1)
// The wreck counter stops here, which holds the last phase of Car_EmitWreckParticles at fixed odds
// instead of letting them grow further.
constexpr s32 kWreckCounterEnd = 140;
constexpr s32 kGameTypeTeams = 3;

inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

const Vec3f kZero = {0.0f, 0.0f, 0.0f};

bool full(const ParticleSystem* sys) { return sys->list.count >= sys->max; }

ParticleObject* object(void) { return static_cast<ParticleObject*>(gParticleObject.get()); }

// Gives every particle no acceleration and an alpha cap of 255. Life and alpha step are cut to a
// byte, so callers must keep them within 0 to 255. A spawn refused for lack of pool room is
// silent, as the null result is dropped.
void spawn(ParticleSystem* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth, s32 life, s32 alphaStep,
           u8 frame0, u8 frame1) {
    Particle_Spawn(&sys->list, pos, vel, &kZero, size, growth, u8(life), u8(alphaStep), 255, 0, frame0, frame1);
}

// Whole-vector arithmetic of values already in native order.
Vec3f scaled(Vec3f v, f32 s) { return Vec3f{v.x * s, v.y * s, v.z * s}; }
}  // namespace

// ---- The particle object ----

void* ParticleSys_Create(void) {
    auto* o = static_cast<ParticleObject*>(Mem_Alloc(sizeof(ParticleObject)));
    if (!o) {
        Port_Log("particles: no heap room for the particle object; the race runs without particles");
        return nullptr;
    }
    // The heap hands back whatever it held.
    u8* bytes = reinterpret_cast<u8*>(o);
    for (u32 i = 0; i < sizeof(ParticleObject); i++) bytes[i] = 0;
    o->header.type = kObjTypeParticles;
    o->header.id = s16(Obj_NextId());
    o->header.self = o;
    // Must follow the clearing loop, which would wipe the buffers and limits set up here.
    ParticleSysA_Init(&o->a, kParticleSysMax);
    ParticleSysB_Init(&o->b, kParticleSysMax);
    Particles_InitTrail(&o->trail, kParticleTrailMax);
    return o;
}

void ParticleSys_Destroy(void* obj) {
    auto* o = static_cast<ParticleObject*>(obj);
    if (!o) return;
    // The list heads and buffer handles lie inside the object, so their pool items and heap blocks
    // go back before Mem_Free releases it.
    ParticleSysB_Free(&o->b);
    ParticleSysA_Free(&o->a);
    ParticleTrail_Free(&o->trail);
    // Effects that still ask for the race's object find none rather than a
    // freed block.
    if (gParticleObject.get() == obj) gParticleObject = nullptr;
    Mem_Free(o);
}

void ParticleSys_Update(void* obj) {
    auto* o = static_cast<ParticleObject*>(obj);
    ParticleSysB_Update(&o->b);
    ParticleSysA_Update(&o->a);
    ParticleTrail_Update(&o->trail);
}

Gfx* ParticleSys_Draw(void* obj, Gfx* gfx, Camera* camera, void*) {
    auto* o = static_cast<ParticleObject*>(obj);
    s32 v = gViewIndex;
    // Pushes the world scale matrix, given by its physical address; the last command pops it, so
    // the matrix stack is left as it was found.
    gfx = put(gfx, 0xDA380000, GameAddr::gWorldScaleMtx - 0x80000000u);
    gfx = put(gfx, 0xDE000000, GameAddr::gRenderSetupDl);
    // In each pair Draw must come before EmitCall: on viewport 0 it flips the buffer index, and
    // the call has to point at the buffer just filled.
    ParticleSysB_Draw(&o->b, camera, v);
    gfx = ParticleSysB_EmitCall(&o->b, gfx, v);
    ParticleSysA_Draw(&o->a, camera, v);
    gfx = ParticleSysA_EmitCall(&o->a, gfx, v);
    gfx = put(gfx, 0xE3001201, 0x00000000);  // point sampling for the sparks
    ParticleTrail_Draw(&o->trail, camera, v);
    gfx = ParticleTrail_EmitCall(&o->trail, gfx, v);
    return put(gfx, 0xD8380002, 0x00000040);
}

// ---- Spawners ----

void Fx_SpawnParticlesMode(void* sysv, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth, s32 life,
                           s32 alphaStep, s32 mode) {
    auto* sys = static_cast<ParticleSystem*>(sysv);
    if (!sys || full(sys)) return;
    if (mode != 0 && mode != 1) return;
    // Equal first and last frames keep one picture for the whole life.
    u8 frame = mode == 0 ? 0 : 3;
    spawn(sys, pos, vel, size, growth, life, alphaStep, frame, frame);
}

void Fx_SpawnAmbientParticle(ParticleSystem* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth,
                             s32 life, s32 alphaStep) {
    if (!sys || full(sys)) return;
    spawn(sys, pos, vel, size, growth, life, alphaStep, 2, 2);
}

void Fx_SpawnWreckSmoke(void* sysv, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth, s32 life) {
    auto* sys = static_cast<ParticleSystem*>(sysv);
    if (!sys || full(sys)) return;
    // A step of 50 holds the alpha at the 255 cap down to life 6, then fades it through 250, 200,
    // 150, 100 and 50.
    spawn(sys, pos, vel, size, growth, life, 50, 1, 1);
}

// The alpha step is 255 / life, so the fade spans the whole life: life 16 gives 15 and starts at
// 240, life 7 gives 36 and starts at 252. Frames 0 to 5 play over the same span.
void Fx_SpawnWreckParticle(ParticleSystem* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth,
                           s32 life) {
    if (!sys || full(sys)) return;
    s32 next = sys->spawnCounter + 1;
    if (next <= 0) {
        sys->spawnCounter = next;
        return;
    }
    sys->spawnCounter = 0;
    // A life of 0 would divide by zero; the console's divider answer is kept.
    spawn(sys, pos, vel, size, growth, life, Math_DivS32(255, life), 0, 5);
}

void Particles_EmitAlongSegment(ParticleSystem* sys, const Vec3f* from, const Vec3f* to, const Vec3f* vel,
                                f32 size, f32 growth, s32 life, s32 alphaStep, s32 mode) {
    Vec3f d, step = {0, 0, 0};
    Vec3f_Sub(&d, to, from);
    f32 length;
    Vec3f_Length(&length, &d);
    Vec3f_SetLength(&step, &d, 6.0f);
    Vec3f p = {from->x, from->y, from->z};
    f32 t = 0.0f;
    // Equal ends give no row, and the negated test also turns back a NaN length.
    if (!(length > 0.0f)) return;
    // The row includes its start but not its end: a length of 20 spawns at 0, 6, 12 and 18, a
    // length of 6 only at 0. A row that begins where this one ends therefore doesn't double a
    // particle.
    do {
        if (!full(sys) && (mode == 0 || mode == 1)) {
            u8 frame = mode == 0 ? 0 : 3;
            spawn(sys, &p, vel, size, growth, life, alphaStep, frame, frame);
        }
        p.x += step.x, p.y += step.y, p.z += step.z;
        t += 6.0f;
    } while (length > t);
}

void Particles_EmitTrail(void* trailv, const Vec3f* offset, Car* car) {
    auto* trail = static_cast<ParticleTrail*>(trailv);
    if (!trail || !car) return;
    trail->offset.x = offset->x;
    trail->offset.y = offset->y;
    trail->offset.z = offset->z;
    f32 s = Track_GetScale();
    const Vec3f& from = car->rb.body.prev.pos;
    const Vec3f& now = car->rb.body.state.pos;
    // The offset is added along the world axes, not turned by the car's rotation, and before
    // scaling, so it is in the units of the car's position.
    Vec3f a = scaled(Vec3f{from.x + offset->x, from.y + offset->y, from.z + offset->z}, s);
    Vec3f b = scaled(Vec3f{now.x + offset->x, now.y + offset->y, now.z + offset->z}, s);
    Vec3f d, step = {0, 0, 0};
    Vec3f_Sub(&d, &b, &a);
    f32 length;
    Vec3f_Length(&length, &d);
    Vec3f_SetLength(&step, &d, 2.0f);
    trail->spawnCounter = 0;
    Vec3f p = a;
    f32 t = 0.0f;
    if (!(length > 0.0f)) return;
    do {
        // At the limit the rest of the row is dropped, which is the part nearest the car's present
        // position.
        if (trail->list.count >= trail->max) break;
        Particle_Spawn(&trail->list, &p, &kZero, &kZero, 2.0f, 0.0f, 8, 45, 255, 0, 0, 0);
        p.x += step.x, p.y += step.y, p.z += step.z;
        t += 2.0f;
    } while (length > t);
}

// ---- The track's ambient emitters ----

Gfx* Track_UpdateAmbientEmitters(Gfx* gfx, Camera*) {
    Game* g = gGame;
    // Running on viewport 0 alone steps the counters once per frame however many views are drawn;
    // a pause freezes them.
    if (!g || g->sceneClock.paused || gViewIndex != 0) return gfx;
    ParticleObject* o = object();
    if (!o) return gfx;
    f32 s = Track_GetScale();
    s32 track = gRenderTrackId;
    for (s32 i = 0; i < kAmbientEmitterCount; i++) {
        AmbientEmitter* e = &gAmbientEmitters[i];
        if (e->track != track) continue;
        s32 period = e->period;
        // Cart data: a period that cannot count is no emitter.
        if (period <= 0) continue;
        if (e->counter == 0) {
            Vec3f pos = {e->pos.x * s, e->pos.y * s, e->pos.z * s};
            f32 size = f32(e->size) * s;
            f32 r1 = f32(gmor_rand()) / 32767.0f;
            f32 r2 = f32(gmor_rand()) / 32767.0f;
            Vec3f base = {e->vel.x, e->vel.y, e->vel.z};
            // Both kinds jitter x and z before scaling. Other kinds drift by 0 to 0.1 towards
            // positive x and z, kind 0 by -0.5 to 0.5 around the base velocity.
            if (e->kind != 0) {
                Vec3f vel = scaled(Vec3f{base.x + r1 * 0.1f, base.y, base.z + r2 * 0.1f}, s);
                Fx_SpawnAmbientParticle(&o->a, &pos, &vel, size, 15.0f, 7, e->alphaStep);
            } else {
                Vec3f vel = scaled(Vec3f{base.x + r1 - 0.5f, base.y, base.z + r2 - 0.5f}, s);
                Fx_SpawnParticlesMode(&o->a, &pos, &vel, size, 15.0f, 10, e->alphaStep, 0);
            }
        }
        // Spawning happens at 0, so a period of 4 counts 0, 1, 2, 3 and puffs on every fourth
        // call; a period of 1 puffs on each.
        e->counter = s8((e->counter + 1) % period);
    }
    return gfx;
}

// ---- Car effects ----

void Car_EmitWreckParticles(Car* car, const Vec3f* pos, const MtxF* mp) {
    ParticleObject* o = object();
    if (!o) return;
    const MtxF& m = *mp;
    s32 n = car->wreckWord;
    // The phases below use n, the count before this step, so a fresh wreck starts at 0.
    if (n < kWreckCounterEnd) car->wreckWord = n + 1;
    s32 across = gmor_rand() % 24 - 12;
    s32 along = gmor_rand() % 10 - 5;
    f32 fo = f32(across), ft = f32(along);
    // Moves the point at random within the car's own plane, along matrix rows 0 and 2, so the
    // spread turns with the wreck.
    Vec3f point = {pos->x - fo * m[0][0] - ft * m[2][0],
                   f32(f64(pos->y - fo * m[0][1] - ft * m[2][1]) + kWreckHeight),
                   pos->z - fo * m[0][2] - ft * m[2][2]};
    // More human players mean shorter lives and so fewer live particles: 16 steps for one player,
    // 7 for four.
    s32 life = 19 - 3 * s32(gGameRoot.humanCount);
    if (n < 20) {
        Fx_SpawnWreckParticle(&o->b, &point, &kWreckVelFire, 34.0f, 1.2f, life);
    } else if (n <= 109) {
        // The size shrinks without a jump between phases: n = 20 gives 90 / 3 + 4 = 34, the size
        // used before, and n = 109 gives 0 + 4 = 4, the size used after.
        Fx_SpawnWreckParticle(&o->b, &point, &kWreckVelSmoke, f32((110 - n) / 3 + 4), 0.5f, life);
    } else {
        s32 w = gmor_rand();
        // Smoke slowly takes over from fire: at n = 110 only remainder 0 of the 90 picks it, at
        // the final 140 remainders 0 to 30 do.
        if (n - 110 >= w % 90) {
            Vec3f up = {point.x, f32(f64(point.y) + kWreckSmokeHeight), point.z};
            Fx_SpawnWreckSmoke(&o->a, &up, &kWreckVelSmoke, 4.0f, 0.5f, life);
        } else {
            Fx_SpawnWreckParticle(&o->b, &point, &kWreckVelSmoke, 4.0f, 0.5f, life);
        }
    }
}

void Car_EmitWheelDust(Car* car, const MtxF* mStart, const MtxF* mNow) {
    if (gViewIndex != 0 || car->wrecked) return;
    // The first slot stands for the whole set: when it is empty, the other three are not looked
    // at.
    bool skids = car->skids[0].get() != nullptr;
    if (car->rb.airborneTime > 0.0f) {
        if (skids)
            for (s32 i = 0; i < 4; i++)
                if (car->skids[i]) Skid_Stop(car->skids[i]);
        return;
    }
    ParticleObject* o = object();
    // Computer cars in game type 3 raise no dust, but their skid marks are still switched below.
    bool dust = o && !(gRaceSetupGameType == kGameTypeTeams && car->computer);
    if (dust) {
        f32 s = Track_GetScale();
        for (s32 i = 2; i < 4; i++) {
            const Wheel& w = car->rb.wheels[i];
            // Skid kind 2 raises no dust, though the wheel still leaves a mark through the loop at
            // the end.
            if (!w.skid || w.skidKind == 2) continue;
            MtxF m1, m2;
            // Row 3 of each wheel matrix is its position, at the start and now; dust laid between
            // the two leaves no gaps at speed.
            Mtx_FromRotPos(m1, const_cast<f32 (*)[4]>(*mStart), car, i, 1);
            Mtx_FromRotPos(m2, const_cast<f32 (*)[4]>(*mNow), car, i, 1);
            Vec3f p1 = {m1[3][0] * s, m1[3][1] * s, m1[3][2] * s};
            Vec3f p2 = {m2[3][0] * s, m2[3][1] * s, m2[3][2] * s};
            // As unsigned, a negative surface becomes a huge number, so the single test against 32
            // rejects it and keeps the shifts in range.
            u32 surface = u32(w.surface);
            s32 mode = -1;
            if (surface < 32 && (kDustSurfaces >> surface & 1)) mode = 0;
            else if (surface < 32 && (kDarkDustSurfaces >> surface & 1)) mode = 1;
            if (mode < 0) continue;
            Particles_EmitAlongSegment(&o->a, &p1, &p2, &kZero, 3.0f, 0.5f, 20, 20, mode);
        }
    }
    if (skids)
        for (s32 i = 0; i < 4; i++) {
            SkidTrail* t = car->skids[i];
            if (!t) continue;
            if (car->rb.wheels[i].skid) Skid_Start(t);
            else Skid_Stop(t);
        }
}
