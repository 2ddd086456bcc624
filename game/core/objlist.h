// The running scene's object list and the object-type handler table: every
// game object starts with an ObjHeader, and what happens when it joins or
// leaves the scene, each frame and when drawn comes from the row of its type
// in the table of the game data.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

struct ObjHeader {
    s16 type;               // 0x00
    s16 id;                 // 0x02 unique id from Obj_NextId
    GamePtr<void> self;     // 0x04
};
static_assert(sizeof(ObjHeader) == 8);

struct ObjList;
struct Camera;

struct TypeHandler {
    s16 type;                                       // 0x00
    u8 updatesWhilePaused;                          // 0x02
    u8 pad3;                                        // 0x03
    CodeAddr<void(ObjList*, void*)> add;            // 0x04
    CodeAddr<s32(ObjList*, void*)> remove;          // 0x08
    CodeAddr<void(void*)> update;                   // 0x0C
    CodeAddr<Gfx*(void*, Gfx*, Camera*, void*)> draw;  // 0x10
};
static_assert(sizeof(TypeHandler) == 20 && offsetof(TypeHandler, add) == 4 &&
              offsetof(TypeHandler, draw) == 16);

enum : s32 {
    kObjAllMax = 256,
    kObjUpdateMax = 256,
    kObjViewMax = 128,
    kObjSoundMax = 64,
    kObjParticleMax = 32,
    kObjTrackMax = 64,
    kTypeHandlerRoom = 24,  // rows the table has room for before its count
};

struct ObjList {
    s16 type;                            // 0x000 (not set)
    s16 id;                              // 0x002
    GamePtr<ObjList> self;               // 0x004
    u8 pad008[4];
    GamePtr<void> all[kObjAllMax];       // 0x00C
    GamePtr<void> update[kObjUpdateMax]; // 0x40C
    GamePtr<void> views[kObjViewMax];    // 0x80C camera object per view
    GamePtr<void> chain;                 // 0xA0C heap nodes, link at offset 4
    u8 padA10[0x80];
    GamePtr<void> sounds[kObjSoundMax];       // 0xA90
    GamePtr<void> particles[kObjParticleMax]; // 0xB90
    GamePtr<void> tracks[kObjTrackMax];       // 0xC10
    s16 numAll;        // 0xD10
    s16 numUpdate;     // 0xD12
    s16 numViews;      // 0xD14
    s16 zeroD16;       // 0xD16
    s16 numSounds;     // 0xD18
    s16 numParticles;  // 0xD1A
    s16 numTracks;     // 0xD1C
    u8 padD1E[2];
};
static_assert(offsetof(ObjList, all) == 0x00C && offsetof(ObjList, update) == 0x40C &&
              offsetof(ObjList, views) == 0x80C && offsetof(ObjList, chain) == 0xA0C &&
              offsetof(ObjList, sounds) == 0xA90 && offsetof(ObjList, particles) == 0xB90 &&
              offsetof(ObjList, tracks) == 0xC10 && offsetof(ObjList, numAll) == 0xD10 &&
              offsetof(ObjList, numTracks) == 0xD1C && sizeof(ObjList) == 0xD20);

GMOR_DECLARE_GLOBAL(TypeHandler[kTypeHandlerRoom], gTypeHandlers);
GMOR_DECLARE_GLOBAL(s32, gTypeHandlerCount);

s32 ObjList_Init(ObjList* list);
// Adds to the running scene's list: 0 added, 1 refused (all objects full).
s32 ObjList_Add(void* obj);
s32 ObjList_Remove(ObjList* list, void* obj);
void ObjList_DispatchAll(ObjList* list);
void ObjList_Reset(ObjList* list);
void ObjList_Clear(ObjList* list);

void Handler_CallX4ById(ObjList* list, void* obj);
s32 Handler_CallX8ById(ObjList* list, void* obj);
void Handler_Dispatch(void* obj);
// The row of the object's type, or null (no table, or no row for the type).
const TypeHandler* Handler_Find(const void* obj);

s32 Array_Find(void* value, GamePtr<void>* array, s32 count);
void Array_SwapRemove(GamePtr<void>* array, s32 index, s32 count);
Gfx* Render_DrawObjects(Gfx* list, Camera* camera, void* cameraObj);

// Add handlers of the type table.
void ObjAdd_Update(ObjList* list, void* obj);
void ObjAdd_UpdateAll(ObjList* list, void* obj);
void ObjAdd_TrackObject(ObjList* list, void* obj);
void ObjAdd_ParticleObject(ObjList* list, void* obj);
void ObjAdd_Saved(ObjList* list, void* obj);
// Remove handlers of the type table.
s32 ObjRemove_Update(ObjList* list, void* obj);
s32 ObjRemove_UpdateOnly(ObjList* list, void* obj);
s32 ObjRemove_ParticleObject(ObjList* list, void* obj);
s32 ObjRemove_TrackObject(ObjList* list, void* obj);
s32 ObjRemove_Camera(ObjList* list, void* obj);
s32 ObjRemove_AiDriver(ObjList* list, void* obj);
s32 ObjRemove_Forward(ObjList* list, void* obj);
