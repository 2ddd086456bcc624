/*
 * Builds a small scene by hand and draws part of it. The enter handler allocates zeroed records,
 * fills them through the port's memory writes, links the road and the particle object into the
 * game's object list and points view 0 at its own camera. The draw handler gets the road record
 * back and finds the model instance by the address the enter handler stored in it.
 */
#include "tests/kit/particle_scene.h"

#include <bit>
#include <cstdlib>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/race/track.h"
#include "game/scene/camera_object.h"
#include "game/scene/particles.h"
#include "game/scene/track_scene.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Clears whole words, so n must be a multiple of 4: n = 16 writes at 0, 4, 8 and 12. A failed
// allocation comes back as null, for the caller to test.
void* zeroed(u32 n) {
    void* p = Mem_Alloc(n);
    for (u32 i = 0; p && i < n; i += 4) Port_Wr32(static_cast<u8*>(p) + i, 0);
    return p;
}
void wrF(void* p, f32 v) { Port_Wr32(p, std::bit_cast<u32>(v)); }
void wrVec(void* p, f32 x, f32 y, f32 z) {
    u8* b = static_cast<u8*>(p);
    wrF(b, x), wrF(b + 4, y), wrF(b + 8, z);
}
}  // namespace

void PartScene_Enter(void*) {
    const char* t = getenv("GMOR_PARTICLE_TRACK");
    // Unset or empty gives track 5; text that is not a number gives 0 from atoi.
    s32 track = t && *t ? atoi(t) : kPartSceneTrack;
    Port_Wr8(&gGameRoot.humanCount, 1);
    // The setup track stays 5 whatever the environment names; only the render track id follows it.
    Port_Wr32(&gRaceSetupTrack, u32(kPartSceneTrack));
    Port_Wr32(&gRenderTrackId, u32(track));
    // The particles are drawn under the world scale: 1 on this track.
    guMtxIdent(&gWorldScaleMtx);
    void* particles = ParticleSys_Create();
    auto* h = static_cast<ModelHeader*>(Res_Get(kPartSceneRoadModel));
    auto* m = static_cast<Model*>(zeroed(sizeof(Model)));
    auto* mi = static_cast<ModelInst*>(zeroed(sizeof(ModelInst)));
    auto* road = static_cast<u8*>(zeroed(16));
    CameraObject* cam = Obj_Create(nullptr);
    // One check covers every allocation and comes before the first ObjList_Add, so no half-built
    // object enters the list.
    if (!particles || !h || !m || !mi || !road || !cam) {
        Port_Log("scene: the particle scene could not be set up");
        return;
    }
    Model_Init(m, GamePtr<Gfx>::fromAddr(Port_Rd32(&h->list)), nullptr, nullptr);
    ModelInst_Init(mi, m);
    ModelInst_SetPos(mi, 90, 0, 0);
    // The road record by offset: type at 0, its own address at 4, the model instance at 8, where
    // PartScene_Draw reads it.
    Port_Wr16(road, u16(kPartSceneRoadType));
    Port_Wr32(road + 4, GamePtr<void>::toAddr(road));
    Port_Wr32(road + 8, GamePtr<void>::toAddr(mi));
    ObjList_Add(road);
    Port_Wr32(&gParticleObject, GamePtr<void>::toAddr(particles));
    ObjList_Add(particles);
    // A still camera: the eye 8 behind the start line at 3 up, looking along the road.
    wrVec(&cam->eye, 90, 3, -8);
    wrVec(&cam->target, 90, 1, 10);
    ObjList* list = &gGame->objList;
    Port_Wr32(&list->views[0], GamePtr<void>::toAddr(cam));
    Port_Wr16(&list->numViews, 1);
    View_SetupSplitScreen(gRenderer, 1, 0);
    Port_Wr8(&gViewCount, 1);
    Port_Log("scene: particle scene, emitters of track %d", track);
}

Gfx* PartScene_Draw(void* obj, Gfx* list, Camera* camera, void*) {
    // The emitters may add commands, so the road must go on from the list returned here.
    list = Track_UpdateAmbientEmitters(list, camera);
    auto* mi = reinterpret_cast<ModelInst*>(uintptr_t(Port_Rd32(static_cast<u8*>(obj) + 8)));
    return Model_Draw(mi, list);
}
