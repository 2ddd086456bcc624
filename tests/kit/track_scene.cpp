/*
 * Builds a car-less race inside the running game and then steps its time. The enter handler sets
 * up the race record, clock, track resources and views first, and only then adds the camera and
 * the scene object. The two handlers share the game's subClocks[1]: enter initialises and resumes
 * it, update steps it.
 */
#include "tests/kit/track_scene.h"

#include <bit>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/core/view.h"
#include "game/race/race.h"
#include "game/race/track.h"
#include "game/scene/camera_object.h"
#include "game/scene/tex_anim.h"
#include "game/scene/track_display.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
// Clears in 4-byte steps, so n must be a multiple of 4: for 16 the stores go to offsets 0, 4, 8
// and 12. A failed allocation skips the loop and comes back as null, which the caller has to test.
void* zeroed(u32 n) {
    void* p = Mem_Alloc(n);
    for (u32 i = 0; p && i < n; i += 4) Port_Wr32(static_cast<u8*>(p) + i, 0);
    return p;
}
// Stores the float's bit pattern as a word; 1.0f goes in as 0x3F800000.
void wrF(void* p, f32 v) { Port_Wr32(p, std::bit_cast<u32>(v)); }
}  // namespace

void TrackScene_Enter(void*) {
    Game* g = gGame;
    // A race scene from here on, without a rebuild of the scene.
    Port_Wr16(&g->kind, u16(kSceneRace));
    Port_Wr16(&gRequestedScene, u16(kSceneRace));
    Port_Wr32(&gRaceSetupTrack, kTrackSceneTrack);
    Race* race = Race_Create(g);
    if (!race) {
        Port_Log("scene: the track scene has no race record");
        return;
    }
    Clock_Init(&g->subClocks[1], nullptr);
    Clock_Resume(&g->subClocks[1]);
    Res_Get(Track_SetId(kTrackSceneTrack, 0));
    View_SetupRace(gRenderer);

    auto* cam = static_cast<CameraObject*>(zeroed(sizeof(CameraObject)));
    auto* obj = static_cast<u8*>(zeroed(16));
    // Tested before the view list or object list is touched, so a failed allocation leaves both as
    // they were.
    if (!cam || !obj) {
        Port_Log("scene: the track scene could not be set up");
        return;
    }
    Port_Wr16(&cam->header.type, 9);
    Port_Wr32(&cam->header.self, GamePtr<void>::toAddr(cam));
    Camera_Init(&cam->camera, kCameraLookAt);
    Port_Wr8(&cam->mode, kCamModeStill);
    wrF(&cam->camera.nearPlane, 1.0f);
    wrF(&cam->camera.farPlane, 700.0f);
    wrF(&cam->camera.fovy, 60.0f);
    // Eye and target share x, and the target is 20 units on in z and 1.5 lower, so the view tilts
    // down by about 4 degrees.
    wrF(&cam->eye.x, 90.0f), wrF(&cam->eye.y, 4.0f), wrF(&cam->eye.z, 0.0f);
    wrF(&cam->target.x, 90.0f), wrF(&cam->target.y, 2.5f), wrF(&cam->target.z, 20.0f);
    ObjList* list = &g->objList;
    Port_Wr32(&list->views[0], GamePtr<void>::toAddr(cam));
    Port_Wr16(&list->numViews, 1);
    Port_Wr8(&gViewCount, 1);
    // This object is a bare 16-byte block: its type in the first halfword, its own address at
    // offset 4, and zeros elsewhere.
    Port_Wr16(obj, u16(kTrackSceneType));
    Port_Wr32(obj + 4, GamePtr<void>::toAddr(obj));
    ObjList_Add(obj);
    Port_Log("scene: track scene on track %d, %s", kTrackSceneTrack,
             gTrackDisplay.header ? "its list relocated" : "no track list");
}

void TrackScene_Update(void*) {
    // One game frame per drawn frame, however late the frames come, so that
    // the shots' times are those of their frame numbers.
    Clock_Step(&gGame->subClocks[1], 1);
    Anim_UpdateTimers();
}
