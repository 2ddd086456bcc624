/*
 * Builds one model instance, a scene object that carries it and a camera object for each view,
 * then lays out the screen. ModelScene_Draw later finds the instance through the address that
 * ModelScene_Enter stored at offset 8 of the scene object, so the two must agree on that offset.
 */
#include "tests/kit/model_scene.h"

#include <cstdlib>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/core/view.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// An unset or empty variable gives the fallback, while text that does not start with a number
// gives 0.
s32 envInt(const char* name, s32 fallback) {
    const char* v = getenv(name);
    return v && *v ? s32(strtol(v, nullptr, 10)) : fallback;
}
// Clears in whole 4-byte words, so n must be a multiple of 4: 10 would write 12 bytes. A failed
// allocation comes back as null for the caller to check.
void* zeroed(u32 n) {
    void* p = Mem_Alloc(n);
    for (u32 i = 0; p && i < n; i += 4) Port_Wr32(static_cast<u8*>(p) + i, 0);
    return p;
}
}  // namespace

void ModelScene_Enter(void*) {
    s32 views = envInt("GMOR_SCENE_VIEWS", 1);
    // Exactly 1 turns mirroring on; any other number leaves it off.
    u8 mirror = envInt("GMOR_SCENE_MIRROR", 0) == 1;
    Port_Wr8(&gRaceSetupMirror, mirror);
    auto* h = static_cast<ModelHeader*>(Res_Get(kModelSceneModel));
    auto* m = static_cast<Model*>(zeroed(sizeof(Model)));
    auto* mi = static_cast<ModelInst*>(zeroed(sizeof(ModelInst)));
    auto* obj = static_cast<u8*>(zeroed(16));
    if (!h || !m || !mi || !obj) {
        Port_Log("scene: the model scene could not be set up");
        return;
    }
    Model_Init(m, GamePtr<Gfx>::fromAddr(Port_Rd32(&h->list)), nullptr, nullptr);
    ModelInst_Init(mi, m);
    if (const char* scale = getenv("GMOR_SCENE_SCALE")) ModelInst_SetScale(mi, strtof(scale, nullptr));
    Port_Wr16(obj, u16(kModelSceneType));
    // The word at 4 holds the object's own address, the word at 8 the instance.
    Port_Wr32(obj + 4, GamePtr<void>::toAddr(obj));
    Port_Wr32(obj + 8, GamePtr<void>::toAddr(mi));
    ObjList_Add(obj);
    ObjList* list = &gGame->objList;
    for (s32 i = 0; i < views && i < 4; i++) {
        auto* cam = static_cast<u8*>(zeroed(188));
        if (!cam) return;
        Camera_Init(reinterpret_cast<Camera*>(cam + kCamObjCamera), kCameraLookAt);
        CameraObject_SetEyeTarget(cam, 0.0f, 0.0f, 300.0f, 0.0f, 0.0f, 0.0f);
        Port_Wr32(&list->views[i], GamePtr<void>::toAddr(cam));
    }
    Port_Wr16(&list->numViews, u16(views));
    Renderer* r = gRenderer;
    View_SetupSplitScreen(r, views, mirror);
    Port_Wr8(&gViewCount, u8(views));
    Port_Log("scene: model scene with %d views%s", views, mirror ? ", mirrored" : "");
}

Gfx* ModelScene_Draw(void* obj, Gfx* list, Camera*, void*) {
    auto* mi = reinterpret_cast<ModelInst*>(uintptr_t(Port_Rd32(static_cast<u8*>(obj) + 8)));
    return Model_Draw(mi, list);
}
