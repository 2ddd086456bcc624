// The knock-away props of a track's prop list, their prop models, and the
// coarse object grid of the track they and the trigger lines are entered
// in. Every record keeps the console layout.
#pragma once
#include <cstddef>

#include "game/core/model.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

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

enum : s16 { kObjTypeProp = 31 };

GMOR_DECLARE_GLOBAL(GamePtr<Prop>, gProps);
GMOR_DECLARE_GLOBAL(s32, gPropCount);
GMOR_DECLARE_GLOBAL(s32, gPropsShown);
GMOR_DECLARE_GLOBAL(f64, kPropSpinTimeScale);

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
