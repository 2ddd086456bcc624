// What each view of the screen is seen through: the camera's projection
// record (inside the camera object of the scene presentation), the view's
// viewport rectangle inside the Renderer, the one-to-four-player split of
// the screen, and the core's camera entry points that reach the camera
// objects. Projection and viewport records are pool items made per frame
// and view, freed after the frame's task.
#pragma once
#include <cstddef>
#include "game/core/model.h"
#include "game/race/player_slot.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "src/libultra/gu.h"
#include "types.h"
#include "ultra64.h"

// The RSP's viewport: scale and translation, s16 in 10.2 fixed point.
struct Vp {
    s16 vscale[4];
    s16 vtrans[4];
};
static_assert(sizeof(Vp) == 16);

struct View {
    GamePtr<Vp> vp;  // 0x00 the viewport of the current frame (a pool item)
    s32 x, y;        // 0x04 the view rectangle in pixels
    s32 width, height;
    s32 xScale;      // 0x14 the full screen's width; negative when mirrored
    s32 yScale;      // 0x18 the full screen's height
};
static_assert(sizeof(View) == 28 && offsetof(View, xScale) == 0x14);

enum : s32 { kCameraFixed = 1, kCameraLookAt = 2 };

struct Camera {
    GamePtr<Mtx> proj;        // 0x00 of the current frame
    GamePtr<Mtx> modelView;   // 0x04
    f32 nearPlane;            // 0x08
    f32 farPlane;             // 0x0C
    f32 fovy;                 // 0x10 degrees
    f32 aspect;               // 0x14
    f32 scale;                // 0x18
    s32 kind;                 // 0x1C kCameraFixed or kCameraLookAt
    union {
        MtxF view;            // 0x20 kind 1
        struct {
            ModelInst eye;    // 0x20 kind 2: the eye is its position (0x2C)
            Vec3f at;         // 0x48
            u8 pad54[8];
            Vec3f up;         // 0x5C
        } look;
    };
};
static_assert(sizeof(Camera) == 0x68 && offsetof(Camera, kind) == 0x1C && offsetof(Camera, view) == 0x20 &&
              offsetof(Camera, look.eye.pos) == 0x2C && offsetof(Camera, look.at) == 0x48 &&
              offsetof(Camera, look.up) == 0x5C);

// One row of the split-screen layout.
struct SplitView {
    u32 zero[3];
    s16 x, y, width, height, xScale, yScale;
};
static_assert(sizeof(SplitView) == 24);

// The camera object's Camera lies at +0x0C, its eye at +0x38, its look-at point at +0x54.
enum : u32 { kCamObjCamera = 0x0C, kCamObjEye = 0x38, kCamObjAt = 0x54 };

GMOR_DECLARE_GLOBAL(SplitView[4], gSplitViews);
GMOR_DECLARE_GLOBAL(Mtx, gWorldScaleMtx);
// gRaceSetupMirror (the race set-up's mirror flag) is declared in game/race/player_slot.h.

struct Task;
struct Renderer;
struct ObjList;
struct PlayerSlot;

void Camera_Init(Camera* c, s32 kind);
// Appends the projection and model-view loads, the perspective normaliser
// and the clip ratios (7 commands). With the pool empty nothing is written.
Gfx* Camera_BuildProjection(Gfx* list, Camera* c);
void View_Init(View* v, s32 x, s32 y, s32 width, s32 height, s32 xScale, s32 yScale);
// Appends the view's viewport and scissor (2 commands); with a task the
// scissor is first clamped to its screen. With the pool empty nothing is
// written.
Gfx* Gfx_SetViewportScissor(Gfx* list, View* v, Task* task);
Gfx* Gfx_SetViewportNoClip(Gfx* list, View* v);
// Lays out 1 to 4 views over the renderer's screen, every one with the whole
// screen's scale (x negated when mirrored). Other counts change nothing.
void View_SetupSplitScreen(Renderer* r, s32 views, u8 mirror);
void View_SetupRace(Renderer* r);
void View_FreeRace(void);
// The core's camera entry points, reaching the camera objects.
void Camera_NextView(void* camObj);
void* Camera_CreateObject(PlayerSlot* slot);
void Camera_FreeObject(void* camObj);
void Camera_AddAllObjects(ObjList* list);
void Camera_StepChase(void* camObj);
void CameraObject_SetEyeTarget(void* camObj, f32 ex, f32 ey, f32 ez, f32 tx, f32 ty, f32 tz);
