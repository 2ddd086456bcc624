// Drawing a car: body and wheels from its model instances, its light
// display lists, its debris, shadow and skid trails under a depth-biased
// viewport, and on the first view the per-frame car effects (wreck fire,
// skid marks, wheel dust, the bomb holder's trail, the headlights). Also the
// matrices built from the car's rigid-body state, and the tint of the body
// by the track's vertex colour under it.
#pragma once
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "src/libultra/gu.h"
#include "types.h"
#include "ultra64.h"

struct Camera;
struct Car;
struct TrackFace;
struct Wheel;

// Cars are drawn while non-zero (cart data, never written).
GMOR_DECLARE_GLOBAL(u32, gDrawCars);

enum : u32 { kWheelSetupCommands = 19 };

// The draw handler of the car object type (type 3), for every car in every
// view, and of the menus' car preview. cameraObject is the view's
// CameraObject (may be null). Returns the new end of the list.
Gfx* Car_Draw(void* car, Gfx* gfx, Camera* camera, void* cameraObject);
// The 19 commands that load the shared wheel texture, then the four wheel
// instances. Without the wheel model's texture table nothing is written
// (one "scene: " line until it appears).
Gfx* Car_DrawWheels(Car* car, Gfx* gfx);
// The brake list while braking in the race mode (28); on the tracks lit at
// night the running list otherwise, and the head list; nothing else.
Gfx* Car_EmitLightDisplayLists(Car* car, Gfx* gfx);
// The five model instances' matrices from the current body and wheel states.
void Car_UpdateModelMatrices(Car* car);
// The body state (current when current is non-zero, else the frame's start)
// as a matrix: rows 0-2 the axis rows, row 3 the position.
void Frame_ToMatrix(MtxF m, Car* car, s32 current);
// Wheel `wheel`'s current (or previous) rows and position, times base.
void Mtx_FromRotPos(MtxF m, MtxF base, Car* car, s32 wheel, s32 current);
// The wheel's current rows times its scale and its position, times base.
void Mtx_FromBodyMul(MtxF m, MtxF base, const Wheel* wheel);
// Tints the body's colour command with the track's vertex colour under the
// car; kept as it is off the face grid or with no face under the car.
void Car_SetPrimColorFromTrack(Car* car);
// The face of `faces` (ids of the checked track mesh) that holds pos in x-z
// with the least height difference to its last vertex (any under 5 ends the
// search); null when none holds it. Faces of fewer than 3 vertices are
// skipped.
void Track_FindPolyUnder(TrackFace** face, const Vec3f* pos, const s32* faces, s32 n);
// The face's vertex colour at (x, z), interpolated over the triangle of the
// face that holds the point, each channel within 0 to 255.
void Track_SampleFaceColor(f32 rgb[3], f32 x, f32 z, const TrackFace* face);
// Race set-up's hook: nothing to do.
void CarDraw_Nop(void);
