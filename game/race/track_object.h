// The world objects a track places from the 32-byte entries of a spawn list
// (trigger and static props, movers, placed objects and blocks, the
// multiplayer games' bomb, flags and bases), their kind data and the shared
// model of each kind. The knock-away props are in game/race/props.h. Every
// record keeps the console layout.
#pragma once
#include <cstddef>

#include "game/core/model.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

#include "game/race/props.h"

// One entry of a spawn-list resource (big-endian in the cart).
struct SpawnEntry {
    s16 kind;        // 0x00 becomes the object's type
    u8 pad02[2];
    s32 modelId;     // 0x04 model resource
    u32 words[6];    // 0x08 kind parameters: position, rotation
};
static_assert(sizeof(SpawnEntry) == 32 && offsetof(SpawnEntry, words) == 8);

// An object built from a spawn entry; its type is the spawn kind.
struct TrackObject {
    s16 type;                   // 0x00
    u8 pad02[2];
    s32 modelId;                // 0x04
    GamePtr<void> modelRoot;    // 0x08
    GamePtr<Model> model;       // 0x0C
    ModelInst inst;             // 0x10
    GamePtr<void> data;         // 0x38 the kind's record
};
static_assert(sizeof(TrackObject) == 60 && offsetof(TrackObject, inst) == 0x10 &&
              offsetof(TrackObject, data) == 0x38);

// Kind data of a trigger prop (spawn kind 6). The motion pass reads the
// words after the velocity as an angular velocity; the touch test stores
// its three motion flags there (s32 1 each, a rotation too small to show).
struct TriggerProp {
    f32 state;       // 0x00 -1 idle; seconds in flight once a car entered it
    f32 radius;      // 0x04
    Vec3f pos;       // 0x08
    Vec3f rot[3];    // 0x14
    Vec3f vel;       // 0x38
    union {
        Vec3f spin;        // 0x44 as the motion pass reads it
        s32 motion[3];     // 0x44 as the touch test writes it
    };
};
static_assert(sizeof(TriggerProp) == 80 && offsetof(TriggerProp, rot) == 0x14 &&
              offsetof(TriggerProp, vel) == 0x38 && offsetof(TriggerProp, motion) == 0x44);

// Kind data of a static prop (spawn kind 19).
struct StaticProp {
    f32 radius;      // 0x00 0.5
    Vec3f pos;       // 0x04
    Vec3f rot[3];    // 0x10
    s32 words[5];    // 0x34 0
    u32 spare48;     // 0x48
};
static_assert(sizeof(StaticProp) == 76 && offsetof(StaticProp, rot) == 0x10 && offsetof(StaticProp, words) == 0x34);

// Kind data of a placed object (kinds 23, 32, 33).
struct PlacedObject {
    Vec3f pos;       // 0x00
    Vec3f rot;       // 0x0C radians
};
static_assert(sizeof(PlacedObject) == 24);

// Kind data of a mover (kinds 27, 28, 29): its y rotation is the heading.
struct Mover {
    Vec3f pos;       // 0x00
    Vec3f rot;       // 0x0C
    f32 word18;      // 0x18 2.0, not read
    u8 next;         // 0x1C waypoint it heads for
    u8 pad1D;
    s16 pause;       // 0x1E updates left standing still
};
static_assert(sizeof(Mover) == 32 && offsetof(Mover, next) == 0x1C && offsetof(Mover, pause) == 0x1E);

// Kind data of a placed block (kind 30): rotation in degrees.
struct SpawnBlock {
    Vec3f pos;       // 0x00
    Vec3f rot;       // 0x0C
    Vec3f rotStart;  // 0x18
    s32 word24;      // 0x24 0
};
static_assert(sizeof(SpawnBlock) == 40 && offsetof(SpawnBlock, rotStart) == 0x18);

enum : s16 {
    kObjTypeTriggerProp = 6,
    kObjTypeBomb = 14,
    kObjTypeStaticProp = 19,
    kObjTypePlaced = 23,
    kObjTypeMover = 27,
    kObjTypeMover2 = 28,
    kObjTypeMover3 = 29,
    kObjTypeBlock = 30,
    kObjTypePlaced2 = 32,
    kObjTypePlaced3 = 33,
};
enum : s32 { kSpawnModelSlots = 14 };

GMOR_DECLARE_GLOBAL(Model[kSpawnModelSlots], gSpawnModels);
GMOR_DECLARE_GLOBAL(GamePtr<void>[kSpawnModelSlots], gSpawnModelRoot);
GMOR_DECLARE_GLOBAL(s32[kSpawnModelSlots], gSpawnModelUses);
GMOR_DECLARE_GLOBAL(Vec3f[4], kMoverPathA);
GMOR_DECLARE_GLOBAL(Vec3f[4], kMoverPathB);
GMOR_DECLARE_GLOBAL(Vec3f[9], kMoverPathC);
GMOR_DECLARE_GLOBAL(f64, kMoverHeadingA);
GMOR_DECLARE_GLOBAL(f64, kMoverHeadingB);
GMOR_DECLARE_GLOBAL(f64, kMoverHeadingC);
GMOR_DECLARE_GLOBAL(s32, gSwingDirection);
GMOR_DECLARE_GLOBAL(f64, kTrackObjectScale);

// ---- Track objects from spawn lists ----
// The resource loader of spawn lists: one object per whole entry, each
// added to the scene's object list. Returns 0 (no instance is kept).
void* Track_LoadObjects(s32 id);
// An object of the spawn entry's kind with the kind's shared model, or 0 for
// a kind outside the table or when the heap is exhausted (nothing kept).
TrackObject* Obj_CreateFromSpawn(SpawnEntry* entry);
// Frees an object of a spawn kind; objects of other types are left alone.
void Obj_Free(void* obj);
// The kinds' data: each constructor makes its record from the entry's six
// parameter words (native order), stores it in the object and returns it,
// or null (nothing stored) when the heap has no room; each free returns its
// record to the heap.
TriggerProp* Prop_Create(TrackObject* obj, const u32* words);       // kind 6
StaticProp* Prop_CreateStatic(TrackObject* obj, const u32* words);  // kind 19
PlacedObject* SpawnObj_Create(TrackObject* obj, const u32* words);  // kinds 23, 32, 33
Mover* Mover_Create(TrackObject* obj, const u32* words);            // kinds 27-29
SpawnBlock* SpawnBlock_Create(TrackObject* obj, const u32* words);  // kind 30
void Prop_Free(TriggerProp* prop);
void PropStatic_Free(StaticProp* prop);
void SpawnObj_Free(PlacedObject* obj);
void Mover_Free(Mover* mover);
void SpawnBlock_Free(SpawnBlock* block);
// The display list of a held model resource's root record (its word at
// +0x20), or null, with one "race: " line, when there is no root or the list
// it names lies outside RAM.
Gfx* Model_RootList(s32 id, void* root);
// The model slot of a spawn kind, -1 for a kind outside the table.
s32 Spawn_ModelSlot(s32 kind);
void Mtx_FromRotPosScaled(ModelInst* inst, Vec3f pos, const Vec3f* rows);

// Update handlers of the type table (one argument: the object).
void PathMover_Update(TrackObject* obj);
void PathMover_Update2(TrackObject* obj);
void Mover_FollowPath(TrackObject* obj);
void TrackObject_UpdateSwing(TrackObject* obj);
void Angle_StepWrap(TrackObject* obj);
void TrackObject_Nop(void);
// Draw handler of the spawn kinds.
Gfx* Obj_DrawModel(TrackObject* obj, Gfx* gfx);

