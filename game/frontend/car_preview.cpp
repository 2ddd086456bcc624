// The car previews of the car select (see car_select.h): a type-24 object
// holding a Car record filled as far as drawing needs, turned on a
// turntable whose pose per slot survives car changes.
#include <cmath>
#include <initializer_list>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/core/objlist.h"
#include "game/race/track_object.h"
#include "game/scene/camera_object.h"
#include "game/scene/car_draw.h"
#include "game/core/ui.h"
#include "game/core/startup.h"
#include "game/frontend/car_select.h"
#include "game/frontend/save.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"
#include "port/src/log.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {

// Equals seven frame turns of 0.8 degrees.
constexpr f32 kFirstTurn = 0.0977384f;    // 5.6 degrees
constexpr f32 kFrameTurn = 0.013962634f;  // 0.8 degrees a frame
constexpr u32 kPrimColour = 0xFA000000u;
constexpr u32 kBodyColour = 0xFAFAFA00u;
constexpr s16 kModeCarSelectScreen = 24;

// Clamped to 1 to 4 because the result minus one indexes the table of preview positions.
s32 Players() {
    s32 n = gRaceSetupPlayers;
    return n < 1 ? 1 : n > 4 ? 4 : n;
}

bool SceneChangePending() { return gSceneRestart || (gGame && gRequestedScene != gGame->kind); }

Gfx* RootList(void* root) { return root ? static_cast<ModelHeader*>(root)->list.get() : nullptr; }

// Undoes what CarObj_Create acquired for the car. The body model is released through car->id, so
// that must happen before the memory goes. The wheel model is not released here; Cars_FreeObjects
// does that once, after the last car.
void FreeCar(Car* car) {
    if (!car) return;
    ModelInst_Free(reinterpret_cast<ModelInst*>(car->bodyInst));
    for (auto& w : car->wheelInst) ModelInst_Free(reinterpret_cast<ModelInst*>(w));
    if (car->id >= 0 && car->id < kCarTypes) Res_Release(kCarBodyModelIds[car->id]);
    Mem_Free(car);
}

// Reads the stats of the car type into the scratch; null when they are
// refused (logged).
CarStats* LoadStats(s32 carType) {
    // The size is checked before loading because the record goes into a scratch of fixed size. The
    // returned pointer refers to that shared scratch, so it holds good just until the next call.
    s32 id = kCarStatsIds[carType];
    u32 size = Res_GetSize(id);
    if (size == 0 || size > u32(kCarStatsScratchBytes)) {
        Port_Log("menus: car %d: stats %d of %u bytes do not fit their %d-byte room; no preview", carType, id, size,
                 s32(kCarStatsScratchBytes));
        return nullptr;
    }
    // A shorter record reads zeros past its end, never an earlier car's bytes.
    for (u8& b : gCarStatsScratch) b = 0;
    Res_Load(id, gCarStatsScratch);
    CarStats* stats = reinterpret_cast<CarStats*>(&gCarStatsScratch[0]);
    // The type becomes car->id, which indexes the body model table, so it must lie within the
    // table.
    if (stats->type < 0 || stats->type >= kCarTypes) {
        Port_Log("menus: car %d: stats %d name car type %d, not 0-23; no preview", carType, id, stats->type);
        return nullptr;
    }
    return stats;
}

}  // namespace

// Cars 12 to 23 are the bonus cars, with their flags counted from 0: car 14 reads flag 2. A number
// out of range counts as not locked, so callers must check the range themselves.
bool CarSelect_Locked(s32 car) {
    return car >= 12 && car < kCarTypes && !gCheatCars && gSaveBlock.bonusCarFlags[car - 12] == 0;
}

CarPreview* CarObj_Create(s32 carType, s32 slot) {
    if (carType < 0 || carType >= kCarTypes || slot < 0 || slot > 3) return nullptr;
    CarStats* stats = LoadStats(carType);
    if (!stats) return nullptr;
    CarPreview* obj = static_cast<CarPreview*>(Mem_Alloc(sizeof(CarPreview)));
    // The car is tried just when the object was obtained, so the single null test below covers
    // both allocations.
    Car* car = obj ? static_cast<Car*>(Mem_Alloc(kCarBytes)) : nullptr;
    if (!car) {
        Mem_Free(obj);
        Port_Log("menus: no memory for the preview of car %d", carType);
        return nullptr;
    }
    obj->header.type = kObjTypeCarPreview;
    obj->header.id = s16(Obj_NextId());
    obj->header.self = obj;
    obj->unused = 0;
    obj->car = car;
    obj->slot = u8(slot);
    // Zeroed first: what drawing does not need is never an earlier block's bytes.
    for (u32 i = 0; i < u32(kCarBytes); i++) reinterpret_cast<u8*>(car)[i] = 0;
    car->header.type = 3;
    car->header.id = s16(Obj_NextId());
    car->header.self = car;
    car->inPlay = 1;
    car->wrecked = 0;
    car->id = stats->type;
    car->computer = 1;
    car->headlight = nullptr;
    RigidBody_Init(&car->rb, &stats->physical);

    void* root = Res_GetEnd(Res_Get(kCarBodyModelIds[car->id]));
    if (root) {
        ModelHeader* h = static_cast<ModelHeader*>(root);
        // The colour command is patched inside the loaded model, not in the car. It is written for
        // unlocked cars too, so that a model blackened earlier gets its body colour back. The
        // address is checked first because it comes from the model data.
        Gfx* prim = h->primCmd;
        if (prim && Ui_BytesInRam(GamePtr<Gfx>::toAddr(prim), sizeof(Gfx))) {
            bool black = CarSelect_Locked(carType) && gGame && gGame->mode == kModeCarSelectScreen;
            prim->w0 = kPrimColour;
            prim->w1 = black ? 0u : kBodyColour;
        }
    }
    ModelInst* out = nullptr;
    ModelInst_Create(&out, reinterpret_cast<Model*>(car->pad160), reinterpret_cast<ModelInst*>(car->bodyInst),
                     RootList(root), CodeAddr<ModelInfoFn>(), CodeAddr<ModelDrawFn>(), 0.01f);
    Car_InitWheels(car);

    BodyState& st = car->rb.body.state;
    // Each player count has its own row of four positions. If the address fails the check, the
    // position stays as RigidBody_Init left it.
    const Vec3f* places = kCarPreviewPos[Players() - 1];
    if (places && Ui_BytesInRam(GamePtr<const Vec3f>::toAddr(places), 4 * sizeof(Vec3f)))
        st.pos = Vec3f{places[slot].x, places[slot].y, places[slot].z};
    // The new car takes over the slot's saved pose and is turned on by 5.6 degrees. The saved pose
    // itself changes at the next CarObj_Update.
    const f32* pose = gCarPreviewPose[slot];
    for (s32 r = 0; r < 3; r++) st.rot[r] = Vec3f{pose[3 * r], pose[3 * r + 1], pose[3 * r + 2]};
    Mtx3_RotateY(st.rot, kFirstTurn);

    // Listing comes last, when the object is complete. A refused object is in no list and can be
    // freed at once; a listed one has to be taken out first.
    if (ObjList_Add(obj) != 0) {
        Port_Log("menus: the object list is full; no preview of car %d", carType);
        FreeCar(car);
        Mem_Free(obj);
        return nullptr;
    }
    return obj;
}

void CarObj_Update(void* object) {
    CarPreview* obj = static_cast<CarPreview*>(object);
    if (!obj || obj->header.type != kObjTypeCarPreview) return;
    Car* car = obj->car;
    s32 slot = obj->slot;
    if (!car || slot > 3) return;
    Vec3f* rot = car->rb.body.state.rot;
    // The turned rotation is copied back to the slot so that the next car there carries on from
    // it. A full turn takes 450 updates.
    Mtx3_RotateY(rot, kFrameTurn);
    f32* pose = gCarPreviewPose[slot];
    for (s32 r = 0; r < 3; r++) pose[3 * r] = rot[r].x, pose[3 * r + 1] = rot[r].y, pose[3 * r + 2] = rot[r].z;
}

Gfx* CarObj_Draw(void* object, Gfx* gfx, Camera* a, void* b) {
    CarPreview* obj = static_cast<CarPreview*>(object);
    if (!obj || obj->header.type != kObjTypeCarPreview || !obj->car) return gfx;
    return Car_Draw(obj->car, gfx, a, static_cast<CameraObject*>(b));
}

void CarObj_Free(CarPreview* object) {
    if (!object) return;
    FreeCar(object->car);
    Mem_Free(object);
}

void CarObj_SpinStep(f32 target, f32* angle, f32* speed) {
    // The angle moves by the old speed before the speed is updated. The damping 2 * sqrt(k) is the
    // critical value for a unit mass, so k = 4 gives 4; fabsf keeps the root real for a negative
    // constant.
    f32 k = kCarSpinSpring;
    f32 dt = Clock_GetDeltaSeconds(&gGameRoot.gameTime);
    *angle += dt * *speed;
    *speed += Spring_Force(k, *angle - target, 2.0f * sqrtf(fabsf(k)), *speed) * dt;
}

void CarSelect_RemovePreview(s32 slot) {
    if (slot < 0 || slot > 3) return;
    CarPreview* p = gCarPreviews[slot];
    if (!p) return;
    // A preview retired earlier in this frame is no longer listed: free it
    // now rather than lose it.
    CarObj_Free(gCarPreviewsRetired[slot]);
    // The object leaves the list now but its memory waits in the retired slot until the next
    // CarSelect_Update. There is one retired place per slot, hence the free above.
    ObjList_Remove(&gGame->objList, p);
    gCarPreviewsRetired[slot] = p;
    gCarPreviews[slot] = nullptr;
}

void Cars_FreeObjects(void) {
    // With no game, or with a scene change pending, the object list is left untouched and the
    // previews are simply freed.
    bool listed = gGame && !SceneChangePending();
    for (s32 i = 0; i < 4; i++) {
        CarPreview* p = gCarPreviews[i];
        if (p) {
            if (listed) ObjList_Remove(&gGame->objList, p);
            CarObj_Free(p);
        }
        CarObj_Free(gCarPreviewsRetired[i]);
        gCarPreviews[i] = nullptr;
        gCarPreviewsRetired[i] = nullptr;
    }
    Car_ReleaseWheelModel();
    // The pointers are cleared after freeing, so a second call finds nothing left to free.
    for (GamePtr<void>* o : {&gLetterWheel, &gPodiumObject, &gPodiumObject2}) {
        if (*o) Obj_Free(*o);
        *o = nullptr;
    }
}
