// Particles of the race scene: sparks, dust, fire, smoke, trails and the
// track's ambient puffs. A particle is one 64-byte item of the shared pool,
// kept in its system's list sorted by first texture frame, stepped once per
// world update and drawn as a camera-facing quad into display-list buffers
// that the frame's list calls. The race owns one particle object (type 1007)
// with three systems: the trail (sparks, the bomb holder's trail), A (dust,
// smoke, ambient puffs) and B (wreck fire). Everything runs on the game's
// main thread.
#pragma once
#include <cstddef>

#include "game/core/objlist.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/heap/heap.h"
#include "src/libc/vec3f.h"
#include "src/libultra/gu.h"
#include "types.h"
#include "ultra64.h"

struct Camera;
struct Car;

struct Particle {
    GamePtr<Particle> next;  // 0x00
    Vec3f pos;               // 0x04
    Vec3f vel;               // 0x10 added to pos every step
    Vec3f acc;               // 0x1C added to vel every step
    f32 size;                // 0x28 half extent of the quad (scale of a mesh particle)
    f32 growth;              // 0x2C added to size every step
    u8 life;                 // 0x30 steps left; 255 never counts down
    u8 alphaStep;            // 0x31 alpha per remaining step
    u8 maxAlpha;             // 0x32
    u8 firstFrame;           // 0x33 the list's sort key
    u8 lastFrame;            // 0x34
    u8 r, g, b;              // 0x35 vertex colour, 255 at spawn
    u8 flag;                 // 0x38 0 at spawn, never read
    u8 life0;                // 0x39 life at spawn
    u8 spare;                // 0x3A given at spawn, never read
    u8 pad3B;
    u32 mesh;                // 0x3C display list of a mesh particle; 0: the system's
};
static_assert(sizeof(Particle) == 64 && offsetof(Particle, pos) == 0x04 && offsetof(Particle, acc) == 0x1C &&
              offsetof(Particle, size) == 0x28 && offsetof(Particle, life) == 0x30 &&
              offsetof(Particle, firstFrame) == 0x33 && offsetof(Particle, r) == 0x35 &&
              offsetof(Particle, life0) == 0x39 && offsetof(Particle, mesh) == 0x3C);

struct ParticleList {
    GamePtr<Particle> head;  // 0x00
    s32 count;               // 0x04
};
static_assert(sizeof(ParticleList) == 8);

enum : s32 {
    kParticleTriangle = 0,
    kParticleBillboard = 1,
    kParticleStretched = 2,  // a ninth as wide, three times as tall
    kParticleMesh = 3,
    kParticleMesh4 = 4,
    kParticleViews = 4,
    // Spawning and drawing stop while the shared pool has this many free bytes or fewer.
    kParticlePoolReserve = 8192,
};

// The shared head (list to stripFrames) is all that the list, spawn and draw
// routines read, so the trail variant and the weather's record, which begin
// with the same fields, are drawn by the same code.
struct ParticleSystem {
    ParticleList list;                      // 0x00
    ParticleList list2;                     // 0x08 emptied with list, otherwise unused
    s32 type;                               // 0x10 kParticle*
    u32 image;                              // 0x14 texture strip (0-2) or mesh list (3, 4)
    s32 format;                             // 0x18 G_IM_FMT; 4 selects the second combine
    s32 texelSize;                          // 0x1C 2 or 3 load a texture; others none
    s32 tileWidth, tileHeight;              // 0x20 texels of one frame
    s32 stripFrames;                        // 0x28 not read when drawing
    GamePtr<Gfx> buffers[kParticleViews][2];  // 0x2C per viewport, two each
    HeapBlock blocks[kParticleViews][2];    // 0x4C
    s32 cur;                                // 0x8C buffer used this frame
    s32 spawnCounter;                       // 0x90 Fx_SpawnWreckParticle's
    s32 max;                                // 0x94 the spawners' limit
};
static_assert(sizeof(ParticleSystem) == 152 && offsetof(ParticleSystem, type) == 0x10 &&
              offsetof(ParticleSystem, stripFrames) == 0x28 && offsetof(ParticleSystem, buffers) == 0x2C &&
              offsetof(ParticleSystem, blocks) == 0x4C && offsetof(ParticleSystem, cur) == 0x8C &&
              offsetof(ParticleSystem, spawnCounter) == 0x90 && offsetof(ParticleSystem, max) == 0x94);

// The trail system: the same head, a one-byte buffer index and the last
// offset it was given.
struct ParticleTrail {
    ParticleList list;                      // 0x00
    ParticleList list2;                     // 0x08
    s32 type;                               // 0x10
    u32 image;                              // 0x14
    s32 format;                             // 0x18
    s32 texelSize;                          // 0x1C
    s32 tileWidth, tileHeight;              // 0x20
    s32 stripFrames;                        // 0x28
    GamePtr<Gfx> buffers[kParticleViews][2];  // 0x2C
    HeapBlock blocks[kParticleViews][2];    // 0x4C
    u8 cur;                                 // 0x8C
    u8 pad8D[3];
    s32 spawnCounter;                       // 0x90
    Vec3f offset;                           // 0x94 the last offset passed to Particles_EmitTrail
    s32 max;                                // 0xA0
};
static_assert(sizeof(ParticleTrail) == 164 && offsetof(ParticleTrail, buffers) == 0x2C &&
              offsetof(ParticleTrail, blocks) == 0x4C && offsetof(ParticleTrail, cur) == 0x8C &&
              offsetof(ParticleTrail, spawnCounter) == 0x90 && offsetof(ParticleTrail, offset) == 0x94 &&
              offsetof(ParticleTrail, max) == 0xA0);

// The head the shared routines read, of any record that begins with it.
inline ParticleSystem* Particles_Head(ParticleTrail* t) { return reinterpret_cast<ParticleSystem*>(t); }

struct ParticleObject {
    ObjHeader header;      // 0x000 type 1007
    u8 pad008[4];
    ParticleTrail trail;   // 0x00C maximum 50
    ParticleSystem a;      // 0x0B0 maximum 200
    ParticleSystem b;      // 0x148 maximum 200
};
static_assert(sizeof(ParticleObject) == 480 && offsetof(ParticleObject, trail) == 0x0C &&
              offsetof(ParticleObject, a) == 0xB0 && offsetof(ParticleObject, b) == 0x148);

// One entry of the track's ambient emitter table (cart data, read in place;
// the counter is written at run time).
struct AmbientEmitter {
    s8 track;      // 0x00
    s8 kind;       // 0x01 0: spread puffs (mode 0); else ambient frame 2
    s8 size;       // 0x02 times the track scale
    s8 period;     // 0x03 frames; 0 or less: the entry is skipped
    u8 alphaStep;  // 0x04
    s8 counter;    // 0x05
    u8 pad06[2];
    Vec3f pos;     // 0x08 times the track scale
    Vec3f vel;     // 0x14
};
static_assert(sizeof(AmbientEmitter) == 32 && offsetof(AmbientEmitter, counter) == 5 &&
              offsetof(AmbientEmitter, pos) == 8 && offsetof(AmbientEmitter, vel) == 0x14);

enum : s32 {
    kObjTypeParticles = 1007,
    kAmbientEmitterCount = 17,
    kParticleTrailMax = 50,
    kParticleSysMax = 200,
    // The texture strips: 32 x 32 frames; A holds four (frame 3 is the
    // second dust), B six, the trail one of 16-bit texels.
    kParticleTile = 32,
    kParticleStripAFrames = 4,
    kParticleStripBFrames = 6,
};

// Cart data.
GMOR_DECLARE_GLOBAL(AmbientEmitter[kAmbientEmitterCount], gAmbientEmitters);
GMOR_DECLARE_GLOBAL(Vec3f, kWreckVelFire);
GMOR_DECLARE_GLOBAL(Vec3f, kWreckVelSmoke);
GMOR_DECLARE_GLOBAL(f64, kWreckHeight);       // added to every wreck particle
GMOR_DECLARE_GLOBAL(f64, kWreckSmokeHeight);  // added again for wreck smoke
// Game state (gParticleObject, the race's object, is declared by game/race/track.h).
// The track being drawn, copied from the race set-up when the track's
// drawing is prepared.
// gRenderTrackId: game/scene/track_scene.h

// ---- Particle systems ----
// Both lists emptied, the other head fields stored.
void ParticleSystem_Init(ParticleSystem* sys, s32 type, u32 image, s32 format, s32 texelSize, s32 tileWidth,
                         s32 tileHeight, s32 stripFrames);
void ParticleSystem_InitMesh(ParticleSystem* sys, u32 list);
void ParticleSystem_InitType4(ParticleSystem* sys, u32 list, s32 format);
// The new particle, inserted before the first of the same or a later first
// frame; null while the pool has kParticlePoolReserve free bytes or fewer.
Particle* Particle_Spawn(ParticleList* list, const Vec3f* pos, const Vec3f* vel, const Vec3f* acc, f32 size,
                         f32 growth, u8 life, u8 alphaStep, u8 maxAlpha, u8 spare, u8 firstFrame, u8 lastFrame);
// One step of every particle; particles found dead (life 0) are freed.
void Particles_Update(ParticleList* list);
// Returns every particle of both lists to the pool.
void ParticleList_Clear(ParticleSystem* sys);
// The seven commands that load one frame of the strip (gfx + 7), or none
// for texel sizes other than 2 and 3.
Gfx* Particle_LoadTexFrame(ParticleSystem* sys, s32 frame, Gfx* gfx);
// Draws the particles as seen through the view-projection matrix m (its
// first two columns give the camera's right and up axes). Writes nothing at
// or past limit: the walk stops before a particle whose nine commands and an
// end command would not fit, as it does when the pool runs low. An empty
// list writes nothing. Returns the end of what was written.
Gfx* Particles_Draw(ParticleSystem* sys, MtxF m, Gfx* gfx, const Gfx* limit);

// The buffered systems. Init allocates two buffers per human player's
// viewport (a viewport without them draws nothing and emits no call);
// Draw flips the buffer index on viewport 0 and fills the viewport's
// buffer; EmitCall appends the call of it (gfx + 1, or gfx when there is no
// buffer); Free gives back the buffers and the particles.
void ParticleSysA_Init(ParticleSystem* sys, s32 max);
void ParticleSysA_Update(ParticleSystem* sys);
void ParticleSysA_Draw(ParticleSystem* sys, Camera* camera, s32 viewport);
Gfx* ParticleSysA_EmitCall(ParticleSystem* sys, Gfx* gfx, s32 viewport);
void ParticleSysA_Free(ParticleSystem* sys);
void ParticleSysB_Init(ParticleSystem* sys, s32 max);
void ParticleSysB_Update(ParticleSystem* sys);
void ParticleSysB_Draw(ParticleSystem* sys, Camera* camera, s32 viewport);
Gfx* ParticleSysB_EmitCall(ParticleSystem* sys, Gfx* gfx, s32 viewport);
void ParticleSysB_Free(ParticleSystem* sys);
void Particles_InitTrail(ParticleTrail* trail, s32 max);
void ParticleTrail_Update(ParticleTrail* trail);
void ParticleTrail_Draw(ParticleTrail* trail, Camera* camera, s32 viewport);
Gfx* ParticleTrail_EmitCall(ParticleTrail* trail, Gfx* gfx, s32 viewport);
void ParticleTrail_Free(ParticleTrail* trail);
// Buffer bytes of each member for a maximum of n particles.
u32 ParticleSysA_BufferBytes(s32 n);
u32 ParticleSysB_BufferBytes(s32 n);
u32 ParticleTrail_BufferBytes(s32 n);

// ---- The particle object and the effect emitters ----
// The race's particle object (heap), or null when the heap has no room.
void* ParticleSys_Create(void);
// Frees the systems' buffers and particles, then the object (null ignored).
void ParticleSys_Destroy(void* obj);
// Type 1007's update handler: B, A, then the trail, one step each.
void ParticleSys_Update(void* obj);
// Type 1007's draw handler (every viewport): fills the systems' buffers and
// calls them under the world scale matrix; gfx + 7 commands at most.
Gfx* ParticleSys_Draw(void* obj, Gfx* gfx, Camera* camera, void* cameraObject);

// Spawners into A or B (the vehicle passes A as the object's address + 0xB0).
// Each spawns nothing when the list already holds the system's maximum.
void Fx_SpawnParticlesMode(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth, s32 life,
                           s32 alphaStep, s32 mode);
void Fx_SpawnAmbientParticle(ParticleSystem* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth,
                             s32 life, s32 alphaStep);
void Fx_SpawnWreckSmoke(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth, s32 life);
// Spawns only on every other call's turn of the system's spawn counter.
void Fx_SpawnWreckParticle(ParticleSystem* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth,
                           s32 life);
// A row of particles every 6 units from `from` towards `to` (modes 0 and 1).
void Particles_EmitAlongSegment(ParticleSystem* sys, const Vec3f* from, const Vec3f* to, const Vec3f* vel,
                                f32 size, f32 growth, s32 life, s32 alphaStep, s32 mode);
// A row of trail particles every 2 units along the car's movement of this
// frame, at the car-relative offset; a null trail spawns nothing.
void Particles_EmitTrail(void* trail, const Vec3f* offset, Car* car);
// The track's ambient emitters (viewport 0, not paused); returns gfx.
Gfx* Track_UpdateAmbientEmitters(Gfx* gfx, Camera* camera);
// The car effects of the first viewport: pos is the car's position times
// the track scale, m its current body matrix.
void Car_EmitWreckParticles(Car* car, const Vec3f* pos, const MtxF* m);
void Car_EmitWheelDust(Car* car, const MtxF* mStart, const MtxF* mNow);
