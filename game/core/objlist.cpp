/*
 * Keeps the running scene's objects in parallel arrays and lets each object's type decide what
 * joining, leaving and updating mean. ObjList_Add runs the type's add handler, which files the
 * object in the typed arrays, then enters it in the full array; ObjList_Remove and ObjList_Reset
 * take it out of the full array first, then run the remove handler, which may free it.
 * ObjList_DispatchAll walks the update array once and calls each object's update handler. Arrays
 * are unordered: removal moves the last entry into the gap.
 */
#include "game/core/objlist.h"

#include "game/core/game.h"
#include "game/core/view.h"
#include "game/race/ai_driver.h"
#include "game/race/path.h"
#include "game/scene/particles.h"
#include "game/race/track_object.h"
#include "port/src/log.h"
#include "game/race/world.h"
#include "src/mem/mem.h"

namespace {
// The full track-object array is told once per scene's list.
bool sTrackFullTold = false;
}  // namespace

s32 ObjList_Init(ObjList* list) {
    sTrackFullTold = false;
    list->id = s16(Obj_NextId());
    list->numAll = 0;
    list->numUpdate = 0;
    list->numViews = 0;
    list->zeroD16 = 0;
    list->numSounds = 0;
    list->numParticles = 0;
    list->numTracks = 0;
    list->chain = nullptr;
    list->self = list;
    return 0;
}

// Linear search by the type in the object's leading ObjHeader; the first matching row wins. The
// callers take null, or a row with an empty handler, as nothing to do.
const TypeHandler* Handler_Find(const void* obj) {
    s32 n = gTypeHandlerCount;
    if (n < 1) return nullptr;
    s16 type = static_cast<const ObjHeader*>(obj)->type;
    for (s32 i = 0; i < n; i++)
        if (gTypeHandlers[i].type == type) return &gTypeHandlers[i];
    return nullptr;
}

void Handler_CallX4ById(ObjList* list, void* obj) {
    const TypeHandler* h = Handler_Find(obj);
    if (h && h->add) h->add(list, obj);
}

s32 Handler_CallX8ById(ObjList* list, void* obj) {
    const TypeHandler* h = Handler_Find(obj);
    if (h && h->remove) return h->remove(list, obj);
    return 0;
}

// While the scene clock is paused, objects whose row has updatesWhilePaused at 0 are skipped.
void Handler_Dispatch(void* obj) {
    const TypeHandler* h = Handler_Find(obj);
    if (!h || !h->update) return;
    if (gGame->sceneClock.paused && !h->updatesWhilePaused) return;
    h->update(obj);
}

// Compares addresses, not contents, and returns the first match, or -1 when absent or when count
// is 0 or less.
s32 Array_Find(void* value, GamePtr<void>* array, s32 count) {
    for (s32 i = 0; i < count; i++)
        if (array[i].get() == value) return i;
    return -1;
}

// Leaves the count to the caller, who must lower it right after: with 5 entries, removing index 1
// copies entry 4 there, and slot 4 still holds its old pointer until the count becomes 4.
void Array_SwapRemove(GamePtr<void>* array, s32 index, s32 count) {
    array[index] = (index == count - 1) ? GamePtr<void>(nullptr) : array[count - 1];
}

s32 ObjList_Add(void* obj) {
    ObjList* list = &gGame->objList;
    if (list->numAll >= kObjAllMax) return 1;
    // The handler runs before the count goes up, so numAll still names the free slot that
    // ObjAdd_UpdateAll writes; the next line stores the same pointer there again.
    Handler_CallX4ById(list, obj);
    list->all[list->numAll] = obj;
    list->numAll++;
    return 0;
}

// The remove handler runs even when the object was not in the full array, and its result is
// returned (0 without a handler). Several handlers free the object, so the pointer must not be
// used afterwards.
s32 ObjList_Remove(ObjList* list, void* obj) {
    s32 i = Array_Find(obj, list->all, list->numAll);
    if (i >= 0) {
        Array_SwapRemove(list->all, i, list->numAll);
        list->numAll--;
    }
    return Handler_CallX8ById(list, obj);
}

void ObjList_DispatchAll(ObjList* list) {
    // The count is read again after every update: a handler may remove objects.
    for (s32 i = 0; i < list->numUpdate; i++) Handler_Dispatch(list->update[i]);
}

// Removes from the end, so each swap-remove is a plain pop. The entry goes before its handler
// runs, so the list no longer holds an object the handler frees.
void ObjList_Reset(ObjList* list) {
    while (list->numAll > 0) {
        void* obj = list->all[list->numAll - 1];
        s32 i = Array_Find(obj, list->all, list->numAll);
        Array_SwapRemove(list->all, i, list->numAll);
        list->numAll--;
        Handler_CallX8ById(list, obj);
    }
    for (u8* node = static_cast<u8*>(list->chain.get()); node;) {
        // The link must be read before the node is freed.
        u8* next = static_cast<u8*>(reinterpret_cast<GamePtr<void>*>(node + 4)->get());
        Mem_Free(node);
        node = next;
    }
    list->chain = nullptr;
    list->numAll = 0;
    list->numUpdate = 0;
    sTrackFullTold = false;
}

void ObjList_Clear(ObjList* list) { ObjList_Reset(list); }

Gfx* Render_DrawObjects(Gfx* list, Camera* camera, void* cameraObj) {
    return World_DrawObjects(list, camera, cameraObj);
}

// Takes obj out of an array where present (swapping the last entry in).
static void RemoveFrom(GamePtr<void>* array, s16* count, void* obj) {
    s32 i = Array_Find(obj, array, *count);
    if (i < 0) return;
    Array_SwapRemove(array, i, *count);
    (*count)--;
}

// The typed arrays are not bound-checked, as in the game: its content stays
// within them.
void ObjAdd_Update(ObjList* list, void* obj) { list->update[list->numUpdate++] = obj; }

void ObjAdd_UpdateAll(ObjList* list, void* obj) {
    list->all[list->numAll] = obj;
    list->update[list->numUpdate++] = obj;
}

// An object turned away here still enters the full array through ObjList_Add, so its remove
// handler later frees it like the others.
void ObjAdd_TrackObject(ObjList* list, void* obj) {
    // Spawn lists are cart data: a track placing more objects than the array
    // holds keeps the first 64 moving, the rest stay still.
    if (list->numTracks >= kObjTrackMax) {
        if (!sTrackFullTold) Port_Log("core: more than %d track objects; the later ones are not updated", kObjTrackMax);
        sTrackFullTold = true;
        return;
    }
    list->tracks[list->numTracks++] = obj;
    list->update[list->numUpdate++] = obj;
}

void ObjAdd_ParticleObject(ObjList* list, void* obj) {
    list->particles[list->numParticles++] = obj;
    list->update[list->numUpdate++] = obj;
}

void ObjAdd_Saved(ObjList* list, void* obj) { list->sounds[list->numSounds++] = obj; }

s32 ObjRemove_Update(ObjList* list, void* obj) {
    RemoveFrom(list->update, &list->numUpdate, obj);
    return 0;
}

s32 ObjRemove_UpdateOnly(ObjList* list, void* obj) {
    RemoveFrom(list->update, &list->numUpdate, obj);
    return 0;
}

// Both arrays drop the pointer before the object is destroyed, so neither is left pointing at
// released memory; the track and camera handlers keep the same order.
s32 ObjRemove_ParticleObject(ObjList* list, void* obj) {
    RemoveFrom(list->update, &list->numUpdate, obj);
    RemoveFrom(list->particles, &list->numParticles, obj);
    ParticleSys_Destroy(obj);
    return 0;
}

s32 ObjRemove_TrackObject(ObjList* list, void* obj) {
    RemoveFrom(list->update, &list->numUpdate, obj);
    RemoveFrom(list->tracks, &list->numTracks, obj);
    Obj_Free(obj);
    return 0;
}

s32 ObjRemove_Camera(ObjList* list, void* obj) {
    RemoveFrom(list->update, &list->numUpdate, obj);
    Camera_FreeObject(obj);
    return 0;
}

s32 ObjRemove_AiDriver(ObjList*, void* obj) {
    AiDriver_Free(static_cast<AiController*>(obj));
    return 0;
}

s32 ObjRemove_Forward(ObjList*, void* obj) {
    RaceDef_Free(static_cast<RaceDef*>(obj));
    return 0;
}
