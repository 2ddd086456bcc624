// A line in the log each time the TV director cuts, in the whole-game runs'
// test build (gmor_demo_players, linked with --wrap for
// Camera_UpdateCheckpointCam): which shot of the track's list (-1: the far
// chase it falls back on), the car it follows and the present it was cut on,
// so that a test can tell which shot each screenshot was taken in; and one
// when the car it follows is wrecked (the director follows the wreck on, and
// a wreck is drawn in no body colour).
//
//   "tv: present <n> shot <index> car type <type>"
//   "tv: present <n> car type <type> wrecked"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "port/fast3d/gfx_pc.h"
#include "port/src/log.h"

extern "C" {
void __real__Z26Camera_UpdateCheckpointCamP12CameraObjectP3Carf(CameraObject* obj, Car* car, f32 dt);

void __wrap__Z26Camera_UpdateCheckpointCamP12CameraObjectP3Carf(CameraObject* obj, Car* car, f32 dt) {
    // The shot before the director's first step: none yet.
    static s32 sLogged = -2;
    static const Car* sWreck = nullptr;
    __real__Z26Camera_UpdateCheckpointCamP12CameraObjectP3Carf(obj, car, dt);
    const u32 present = gfx_presents.load(std::memory_order_relaxed);
    if (car && car->wrecked && car != sWreck) {
        sWreck = car;
        Port_Log("tv: present %u car type %d wrecked", present, s32(car->id));
    }
    const s32 shot = gTvShotActive ? s32(gTvShotIndex) : -1;
    if (shot == sLogged) return;
    sLogged = shot;
    Port_Log("tv: present %u shot %d car type %d", present, shot, car ? s32(car->id) : -1);
}
}
