// The camera object of a human player's view: an ordinary game object
// (type 9) carrying the core's Camera, a basis and the sprung chase camera's
// eye velocity, and the camera mode that decides once per physics chunk how
// eye and target move. Also the TV director's records and state, the orbit
// and free-fly cameras and the pull-in of the eye in front of track faces.
// Everything runs on the game's main thread.
#pragma once
#include <cstddef>

#include "game/core/view.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;
struct ObjList;
struct PlayerSlot;

struct CameraObject {
    ObjHeader header;          // 0x00 type 9
    u8 pad008[4];
    union {
        Camera camera;         // 0x0C a look-at camera
        struct {
            u8 padCam[0x2C];
            Vec3f eye;         // 0x38 world position of the eye (the Camera's)
            u8 padEye[0x48 - 0x38];
            Vec3f target;      // 0x54 the point looked at (the Camera's)
            u8 padAt[0x5C - 0x54];
            Vec3f camUp;       // 0x68 the Camera's up vector
        };
    };
    Vec3f forward;             // 0x74 unit, eye toward target
    Vec3f up;                  // 0x80
    Vec3f side;                // 0x8C
    Vec3f eyeVel;              // 0x98 units per second (the sprung chase's state)
    u8 pad0A4[0xB0 - 0xA4];
    GamePtr<PlayerSlot> player;  // 0xB0 the owner; its car is the subject
    u8 mode;                   // 0xB4 kCamMode*
    u8 pad0B5[3];
    f32 shake;                 // 0xB8 the vehicle's (unread here)
};
static_assert(sizeof(CameraObject) == 188 && offsetof(CameraObject, camera) == 0x0C &&
              offsetof(CameraObject, eye) == 0x38 && offsetof(CameraObject, target) == 0x54 &&
              offsetof(CameraObject, camUp) == 0x68 && offsetof(CameraObject, forward) == 0x74 &&
              offsetof(CameraObject, up) == 0x80 && offsetof(CameraObject, side) == 0x8C &&
              offsetof(CameraObject, eyeVel) == 0x98 && offsetof(CameraObject, player) == 0xB0 &&
              offsetof(CameraObject, mode) == 0xB4 && offsetof(CameraObject, shake) == 0xB8);
static_assert(offsetof(CameraObject, eye) == kCamObjEye && offsetof(CameraObject, target) == kCamObjAt);

enum : s16 { kObjTypeCamera = 9 };

enum : u8 {
    kCamModeInCar = 0,
    kCamModeNearChase = 1,
    kCamModeFarChase = 2,
    kCamModeLoose = 3,
    kCamModeFreeFly = 4,
    kCamModeFreeFly2 = 5,
    kCamModeIntro = 6,
    kCamModeOrbit = 7,
    kCamModeStill = 8,
    kCamModeTv = 9,
};

// One shot of a track's TV list: cart data, read in place (console order).
struct TvCamera {
    s32 kind;          // 0x00 1 circling shot; any other value: the two rules
    s32 eyeRule;       // 0x04 0 fixed, 1 in the car's frame, 2 car + offset, else frozen
    s32 targetRule;    // 0x08 0 eye + offset, 1 car's frame, 2 car + offset, else frozen
    u8 pad0C[4];
    Vec3f eyeOffset;   // 0x10
    Vec3f targetOffset;  // 0x1C
    f32 fovy;          // 0x28
    f32 minTime;       // 0x2C seconds
    f32 maxTime;       // 0x30 seconds; 0 or less: never runs out
    f32 holdRadius;    // 0x34 the shot stays while the car is within it
    f32 rangeRadius;   // 0x38 chosen within it, left beyond it
    Vec3f centre;      // 0x3C of both radii
    u8 pad48[3];
    u8 hideWeather;    // 0x4B fixed-eye shots: no weather
};
static_assert(sizeof(TvCamera) == 76 && offsetof(TvCamera, eyeOffset) == 0x10 &&
              offsetof(TvCamera, fovy) == 0x28 && offsetof(TvCamera, rangeRadius) == 0x38 &&
              offsetof(TvCamera, centre) == 0x3C && offsetof(TvCamera, hideWeather) == 0x4B);

// A track's TV list (cart data).
struct TvCamList {
    s32 count;                   // 0x00
    GamePtr<TvCamera> records;   // 0x04
};
static_assert(sizeof(TvCamList) == 8);

enum : s32 {
    kTvTrackCount = 12,
    kCamCollidePasses = 8,
    kCamCollideFaces = 1024,
};

// Cart data.
GMOR_DECLARE_GLOBAL(f32[4], gCamFovyByPlayers);  // [humans - 1]; [0] is the TV default
GMOR_DECLARE_GLOBAL(f32[8], gCamFarByCircuit);   // tracks 4-11
GMOR_DECLARE_GLOBAL(f32[8], gCamNearByCircuit);
GMOR_DECLARE_GLOBAL(f32[9], gCamFixedOffsets);   // (A, B, H) of modes 0, 1, 2
GMOR_DECLARE_GLOBAL(Vec3f, gWorldUp);
GMOR_DECLARE_GLOBAL(f32, gOrbitRadius);
GMOR_DECLARE_GLOBAL(f64, kOrbitSpeed);           // radians per second
GMOR_DECLARE_GLOBAL(f64, kOrbitTargetHeight);
GMOR_DECLARE_GLOBAL(f64, kOrbitEyeHeight);
GMOR_DECLARE_GLOBAL(GamePtr<TvCamList>[kTvTrackCount], gTvCamLists);
GMOR_DECLARE_GLOBAL(f64, kCamMinSight);          // shortest eye-target distance tested
GMOR_DECLARE_GLOBAL(f64, kCamFullSight);         // longest tested in full
GMOR_DECLARE_GLOBAL(f64, kCamHitLimit);          // largest hit fraction that counts
GMOR_DECLARE_GLOBAL(f64, kCamHitScale);          // places the eye short of the face
GMOR_DECLARE_GLOBAL(f64, kCamKeepDist);          // pulled-in eyes this far from the car stay
GMOR_DECLARE_GLOBAL(f64, kCamFloorNormalY);      // |N.y| above it: floor or ceiling
GMOR_DECLARE_GLOBAL(f64, kCamSlideLinear);       // the slide equation's linear factor
GMOR_DECLARE_GLOBAL(f64, kCamSlideRootScale);
GMOR_DECLARE_GLOBAL(f64, kCamSlideMax);
// Game state.
GMOR_DECLARE_GLOBAL(f32[4], gOrbitAngles);       // per pad channel
GMOR_DECLARE_GLOBAL(u8, gTvCamActive);
GMOR_DECLARE_GLOBAL(GamePtr<TvCamera>, gTvCamRecord);
GMOR_DECLARE_GLOBAL(GamePtr<TvCamList>, gTvCamList);  // null when the track has no usable list
GMOR_DECLARE_GLOBAL(s32, gTvShotActive);
GMOR_DECLARE_GLOBAL(s32, gTvShotIndex);          // -1: none
GMOR_DECLARE_GLOBAL(s32, gTvSearchStep);         // +1 or -1
GMOR_DECLARE_GLOBAL(f32, gTvShotTime);           // seconds

// The object and its modes.
// Null (and one "camera: " line) when the heap has no room; nothing else changes then.
CameraObject* Obj_Create(PlayerSlot* slot);
void CameraObject_Free(CameraObject* obj);
// Appends the cameras of slots 0 to humans - 1 to the view and update
// arrays; a slot without a camera, or a full array, is passed over.
void CameraObject_AddAll(ObjList* list);
// The view button (once per race frame through the core's Camera_NextView).
void Camera_CycleView(CameraObject* obj);
// Once per physics chunk, dt in seconds.
void Camera_Update(CameraObject* obj, f32 dt);
void Camera_UpdateBasis(CameraObject* obj);
// Non-zero when the weather is not drawn in this camera's view.
u8 Camera_HidesWeather(CameraObject* obj);
// A human's buttons for the race frame (the world update's last step, for
// every human): forwards to Driver_UpdateInput.
void Player_Update(PlayerSlot* slot);

// Car-bound cameras.
void Camera_SetChaseFromCar(CameraObject* obj, Car* car, f32 side, f32 back, f32 height, f32 reach, f32 lift);
void Camera_UpdateChase2(CameraObject* obj, Car* car, f32 side, f32 back, f32 height, f32 reach,
                         f32 targetHeight, f32 aside, f32 dt);
void Camera_UpdateLooseFollow(CameraObject* obj, Car* car, f32 dt);
void Vec3f_LerpOffset(CameraObject* obj, const Vec3f* from, const Vec3f* to, const Vec3f* aim, f32 t);
// Puts the camera at its start position for its mode (0, 1, 2, 6) at once.
void Camera_UpdateChase(CameraObject* obj);

// TV director, shots, orbit and free fly.
void Camera_StartTv(CameraObject* obj);
void Camera_UpdateCheckpointCam(CameraObject* obj, Car* car, f32 dt);
void Camera_UpdateTv(CameraObject* obj, Car* car, const TvCamera* r);
void Camera_UpdateOrbit(CameraObject* obj, Car* car, f32 dt, f32* angle);
void Camera_UpdateFreeFly(CameraObject* obj, f32 dt);

// Keeps track faces from coming between eye and target (after the motion).
void Camera_CollideTrack(CameraObject* obj);

// The slot's car, or null (no slot, no car).
Car* CameraObject_Car(const CameraObject* obj);
