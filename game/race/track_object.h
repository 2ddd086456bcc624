// The world objects a track places: objects built from the 32-byte entries
// of a spawn list (trigger and static props, movers, placed objects and
// blocks, the multiplayer games' bomb, flags and bases), their kind data,
// the shared model of each kind, and the knock-away props of the track's
// prop list with their prop models. Every record keeps the console layout.
#pragma once
#include <cstddef>

#include "game/core/model.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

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

// A prop model resource as loaded (the fields read; the block is the whole
// resource, 64-byte aligned).
struct PropModel {
    u32 word00;              // 0x00
    f32 radius;              // 0x04 collision radius
    u8 pad08[12];
    Vec3f centre;            // 0x14 collision centre in the prop's own axes
    s32 behaviour;           // 0x20 1: drawn at 0.75 and only spins when hit
    s32 modelId;             // 0x24
    u32 word28;              // 0x28
    s32 contactKind;         // 0x2C the contact sound's kind
    GamePtr<Model> model;    // 0x30 filled at load
};
static_assert(sizeof(PropModel) == 0x34 && offsetof(PropModel, behaviour) == 0x20 &&
              offsetof(PropModel, contactKind) == 0x2C && offsetof(PropModel, model) == 0x30);

// The Model record a prop model allocates, with the user word that holds
// the root record of its model resource.
struct PropModelModel {
    Model model;             // 0x00
    GamePtr<void> root;      // 0x18
};
static_assert(sizeof(PropModelModel) == 28 && offsetof(PropModelModel, root) == 0x18);

// A record of the prop-list resource (thirteen big-endian words).
struct PropRecord {
    s32 modelId;             // 0x00 prop model resource
    Vec3f pos;               // 0x04
    Vec3f rot[3];            // 0x10
};
static_assert(sizeof(PropRecord) == 52);

// A knock-away prop of the track (object type 31).
struct Prop {
    s16 type;                // 0x00 31
    u8 pad02[2];
    Vec3f pos;               // 0x04
    Vec3f rot[3];            // 0x10
    Vec3f centre;            // 0x34 collision centre
    Vec3f vel;               // 0x40
    Vec3f spin;              // 0x4C
    f32 flightTime;          // 0x58
    f32 spinTime;            // 0x5C
    s32 visible;             // 0x60
    s32 launched;            // 0x64
    s32 behaviour;           // 0x68 1: only spins in place when hit
    GamePtr<PropModel> propModel; // 0x6C
    GamePtr<void> root;      // 0x70
    GamePtr<Model> model;    // 0x74
    ModelInst inst;          // 0x78
};
static_assert(sizeof(Prop) == 160 && offsetof(Prop, vel) == 0x40 && offsetof(Prop, flightTime) == 0x58 &&
              offsetof(Prop, behaviour) == 0x68 && offsetof(Prop, inst) == 0x78);

enum : s16 {
    kObjTypeTriggerProp = 6,
    kObjTypeBomb = 14,
    kObjTypeStaticProp = 19,
    kObjTypePlaced = 23,
    kObjTypeMover = 27,
    kObjTypeMover2 = 28,
    kObjTypeMover3 = 29,
    kObjTypeBlock = 30,
    kObjTypeProp = 31,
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
GMOR_DECLARE_GLOBAL(GamePtr<Prop>, gProps);
GMOR_DECLARE_GLOBAL(s32, gPropCount);
GMOR_DECLARE_GLOBAL(s32, gPropsShown);
GMOR_DECLARE_GLOBAL(f64, kPropSpinTimeScale);

// ---- Track objects from spawn lists ----
// The resource loader of spawn lists: one object per whole entry, each
// added to the scene's object list. Returns 0 (no instance is kept).
void* Track_LoadObjects(s32 id);
// An object of the spawn entry's kind with the kind's shared model, or 0 for
// a kind outside the table or when the heap is exhausted (nothing kept).
TrackObject* Obj_CreateFromSpawn(SpawnEntry* entry);
// Frees an object of a spawn kind; objects of other types are left alone.
void Obj_Free(void* obj);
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

// ---- Track props and the object grid ----
void* PropModel_Load(s32 id);
void PropModel_Free(void* propModel);
// The resource loader of prop lists; returns the block of loaded records.
void* Track_LoadProps(s32 id);
void Track_FreeProps(void);
Gfx* Prop_Draw(Prop* prop, Gfx* gfx);
// Enters the object into every cell of the rectangle's corner cells' range.
void Grid_AddObjToCellsInRect(void* object, f32 x0, f32 z0, f32 x1, f32 z1);
void Grid_AddObjAtPos(void* object, Vec3f* pos);
