/*
 * Builds one camera for each player slot, hands the cameras to the object list and moves them
 * according to their mode. Obj_Create picks the starting mode from the slot's type, or leaves it
 * to Camera_StartTv in attract mode; from then on Camera_CycleView steps through the driver's
 * views and Camera_Update acts on the mode. The TV director runs first in Camera_Update and may
 * switch the mode, so the switch already works on its choice. Eye, target and basis belong to the
 * object, while the TV state and the orbit angles are globals that all cameras share.
 */
#include "game/scene/camera_object.h"

#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/frontend/race_flow.h"
#include "game/race/player_slot.h"
#include "game/race/slots.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/libc/vec3f.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"

namespace {
constexpr u32 kOrbitStartBits = 0xBFC90FDB;  // -pi/2
constexpr s32 kViewSettleSteps = 60;
constexpr f32 kViewSettleDt = 0.06f;

// Humans as the per-player tables take them: 1 to 4.
s32 humansInRange(void) {
    s32 h = gGameRoot.humanCount;
    return h < 1 ? 1 : h > 4 ? 4 : h;
}
}  // namespace

Car* CameraObject_Car(const CameraObject* obj) {
    if (!obj) return nullptr;
    PlayerSlot* slot = obj->player;
    return slot ? slot->car.get() : nullptr;
}

CameraObject* Obj_Create(PlayerSlot* slot) {
    auto* obj = static_cast<CameraObject*>(Mem_Alloc(sizeof(CameraObject)));
    if (!obj) {
        Port_Log("camera: no heap room for a player's camera");
        return nullptr;
    }
    // The heap hands back whatever it held: every field starts from zero.
    u8* bytes = reinterpret_cast<u8*>(obj);
    for (u32 i = 0; i < sizeof(CameraObject); i++) bytes[i] = 0;
    obj->header.type = kObjTypeCamera;
    obj->header.id = s16(Obj_NextId());
    obj->header.self = obj;
    Camera_Init(&obj->camera, kCameraLookAt);
    obj->camera.scale = 6.5f;
    s32 track = gRaceSetupTrack;
    // Tracks 4 to 11 read their own clip planes at track - 4, so track 4 takes entry 0 and track
    // 11 entry 7.
    if (track >= 4 && track <= 11) {
        obj->camera.nearPlane = gCamNearByCircuit[track - 4];
        obj->camera.farPlane = gCamFarByCircuit[track - 4];
    } else {
        obj->camera.nearPlane = 1.0f;
        obj->camera.farPlane = 550.0f;
    }
    s32 humans = humansInRange();
    obj->camera.fovy = gCamFovyByPlayers[humans - 1];
    obj->camUp = Vec3f{0.0f, 1.0f, 0.0f};
    obj->player = slot;
    s16 type = slot ? slot->header.type : 0;
    // A null slot counts as type 0, so its camera stays still until something else sets the mode.
    obj->mode = type == 1 ? kCamModeFarChase : type == 2 ? kCamModeFreeFly2 : kCamModeStill;
    obj->forward = Vec3f{1.0f, 0.0f, 0.0f};
    obj->up = Vec3f{0.0f, 1.0f, 0.0f};
    obj->side = Vec3f{0.0f, 0.0f, 1.0f};
    obj->eyeVel = Vec3f{0.0f, 0.0f, 0.0f};
    Game* g = gGame;
    // This has to follow the mode and fovy set above, because Camera_StartTv replaces both.
    if (g && g->mode == kModeAttract) {
        Camera_StartTv(obj);
    } else {
        gTvCamActive = 0;
    }
    // Every creation writes the entry of the last human's channel, whichever
    // slot it is for (the console's indexing, kept).
    *reinterpret_cast<u32*>(&gOrbitAngles[humans - 1]) = kOrbitStartBits;
    return obj;
}

void CameraObject_Free(CameraObject* obj) {
    if (obj) Mem_Free(obj);
}

void CameraObject_AddAll(ObjList* list) {
    if (!list) return;
    // Unlike humansInRange, zero is not raised to 1 here: without humans nothing is added.
    s32 humans = gGameRoot.humanCount;
    if (humans > 4) humans = 4;
    for (s32 i = 0; i < humans; i++) {
        void* cam = gPlayerSlots[i].camera;
        if (!cam) continue;
        // The two arrays have separate limits, so a camera can enter one while the other is full.
        if (list->numViews < kObjViewMax) list->views[list->numViews++] = cam;
        if (list->numUpdate < kObjUpdateMax) list->update[list->numUpdate++] = cam;
    }
}

void Camera_CycleView(CameraObject* obj) {
    if (!obj) return;
    Game* g = gGame;
    PlayerSlot* slot = obj->player;
    if (!g || g->kind != kSceneRace || !slot || slot->header.type != 1) return;
    if (!slot->latches[1] || obj->mode == kCamModeOrbit) return;
    // Cycles 0, 1, 2: from the far chase (2), 3 % 3 gives 0, the in-car view. Modes beyond the
    // three drop into the cycle too, as the still camera (8) goes to 0.
    obj->mode = u8((obj->mode + 1) % 3);
    Car* car = slot->car;
    if (obj->mode != kCamModeNearChase || !car) return;
    // The near chase starts at rest behind the car, then takes the car's speed.
    Vec3f* vel = &car->rb.body.state.vel;
    // The steps below give the camera 60 * 0.06 = 3.6 seconds to settle within one call. The
    // velocity is only borrowed as zero and must be put back, or the car would stop dead on a
    // button press.
    Vec3f saved = *vel;
    *vel = Vec3f{0.0f, 0.0f, 0.0f};
    for (s32 i = 0; i < kViewSettleSteps; i++) Camera_Update(obj, kViewSettleDt);
    *vel = saved;
    obj->eyeVel = saved;
}

void Camera_Update(CameraObject* obj, f32 dt) {
    if (!obj) return;
    Car* car = CameraObject_Car(obj);
    if (gTvCamActive && car) Camera_UpdateCheckpointCam(obj, car, dt);
    // A mode above 9 leaves even camUp as it was.
    if (obj->mode > kCamModeTv) return;
    obj->camUp = Vec3f{0.0f, 1.0f, 0.0f};
    switch (obj->mode) {
    case kCamModeInCar:
        if (!car) break;
        {
            // The y part of the car's up axis is 1 on level ground and negative once it has rolled
            // past its side. On its roof, at -1, the eye height falls from 1.1 to 0.1 and the lift
            // is -1.
            f32 upY = car->rb.body.state.rot[1].y;
            if (upY >= 0.0f) Camera_SetChaseFromCar(obj, car, 0.0f, 0.0f, 1.1f, 10.0f, 0.0f);
            else Camera_SetChaseFromCar(obj, car, 0.0f, 0.0f, 1.1f + upY, 10.0f, upY);
        }
        break;
    case kCamModeNearChase:
        if (car) Camera_UpdateChase2(obj, car, 0.0f, 6.0f, 2.0f, 0.0f, 2.0f, 5.0f, dt);
        break;
    case kCamModeFarChase:
        if (car) {
            f32 back = gGameRoot.humanCount > 2 ? 12.0f : 8.0f;
            Camera_UpdateChase2(obj, car, 0.0f, back, 2.5f, 0.0f, 2.0f, 5.0f, dt);
        }
        break;
    case kCamModeLoose:
        if (car) Camera_UpdateLooseFollow(obj, car, dt);
        break;
    case kCamModeFreeFly:
    case kCamModeFreeFly2:
        Camera_UpdateFreeFly(obj, dt);
        break;
    case kCamModeIntro: {
        Vec3f from, to, aim;
        f32 t;
        CourseIntro_GetCamera(&from, &to, &aim, &t);
        Vec3f_LerpOffset(obj, &from, &to, &aim, t);
        break;
    }
    case kCamModeOrbit:
        if (car) {
            // Needs no null test: car was reached through this same slot.
            PlayerSlot* slot = obj->player;
            u8 ch = slot->padIndex;
            // A slot without a controller has no orbit entry of its own.
            if (ch < 4) Camera_UpdateOrbit(obj, car, dt, &gOrbitAngles[ch]);
        }
        break;
    case kCamModeStill:
        break;
    case kCamModeTv:
        if (gTvCamActive && car && gTvCamRecord) Camera_UpdateTv(obj, car, gTvCamRecord);
        break;
    }
}

// Takes side as forward x world up, then up as side x forward, which makes the three
// perpendicular. Eye and target must differ and must not lie on one vertical line, or a vector of
// length zero reaches Vec3f_Normalize.
void Camera_UpdateBasis(CameraObject* obj) {
    Vec3f d, up = Vec3f{gWorldUp.x, gWorldUp.y, gWorldUp.z};
    Vec3f_Sub(&d, &obj->target, &obj->eye);
    Vec3f_Normalize(&obj->forward, &d);
    Vec3f_Cross(&d, &obj->forward, &up);
    Vec3f_Normalize(&obj->side, &d);
    Vec3f_Cross(&d, &obj->side, &obj->forward);
    Vec3f_Normalize(&obj->up, &d);
}

u8 Camera_HidesWeather(CameraObject* obj) {
    if (!obj || !gTvCamActive) return 0;
    const TvCamera* r = gTvCamRecord;
    // Only a two-rule shot with a fixed eye uses its own flag; the far chase between shots and the
    // other TV shots go by the car's value.
    if (obj->mode == kCamModeTv && r && r->kind == 0 && r->eyeRule == 0) return r->hideWeather;
    Car* car = CameraObject_Car(obj);
    return car ? car->weather : 0;
}

void Player_Update(PlayerSlot* slot) { Driver_UpdateInput(slot); }
