// The world objects of a track that the physics tick moves: a spawned track
// object with its kind data (the trigger prop flies when a car enters it)
// and the knock-away props of the track's prop list. Only the fields the
// vehicle code reads so far; the race rules complete them.
#pragma once
#include <cstddef>

#include "game/core/model.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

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
static_assert(offsetof(TrackObject, inst) == 0x10 && offsetof(TrackObject, data) == 0x38);

// One entry of a track's spawn list (a file format of the cart, 32 bytes):
// the kind becomes the object's type.
struct SpawnEntry {
    s16 kind;          // 0x00
    u8 pad02[2];
    s32 modelId;       // 0x04
    u32 params[6];     // 0x08 the kind's parameters
};
static_assert(sizeof(SpawnEntry) == 32 && offsetof(SpawnEntry, params) == 8);

// Kind data of a trigger prop (spawn kind 6).
struct TriggerProp {
    f32 state;       // 0x00 -1 idle; seconds in flight once a car entered it
    f32 radius;      // 0x04
    Vec3f pos;       // 0x08
    Vec3f rot[3];    // 0x14
    Vec3f vel;       // 0x38
    Vec3f spin;      // 0x44 angular velocity
};
static_assert(offsetof(TriggerProp, rot) == 0x14 && offsetof(TriggerProp, vel) == 0x38 &&
              offsetof(TriggerProp, spin) == 0x44);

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
    GamePtr<void> propModel; // 0x6C
    GamePtr<void> root;      // 0x70
    GamePtr<Model> model;    // 0x74
    ModelInst inst;          // 0x78
};
static_assert(offsetof(Prop, vel) == 0x40 && offsetof(Prop, flightTime) == 0x58 &&
              offsetof(Prop, behaviour) == 0x68 && offsetof(Prop, inst) == 0x78);

enum : s16 { kObjTypeTriggerProp = 6, kObjTypeProp = 31 };
