// The car select (mode 24) and the car previews. Each human player picks one
// of 24 car types (12-23 the bonus cars the save unlocks); every player sees
// a slowly turning preview of the car under the cursor, and with one player
// the car's picture, four stat bars and, while Z is held, an information
// panel. No two players confirm the same car; in a four-player team flag
// game the two players of a team share one. The preview is a game object of
// type 24 holding a Car record that the car drawing draws.
//
// A cursor outside 0-23 is no car: the "none" picture, no preview, no bars,
// A refused; Prev and Next step to 23 and 0. Game main thread.
#pragma once
#include <cstddef>
#include "game/core/objlist.h"
#include "game/core/ui_file.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"
#include "ultra64.h"

struct Car;
struct Camera;
struct PlayerInput;

enum : s32 {
    kCarTypes = 24,
    kCarPictureNone = 70512,
    kCarPictureBase = 70513,
    kCarPictureLocked = 70537,
    kCarFrameBase = 70918,
    kCarSelectLayoutA = 70330,
    kCarSelectLayoutB = 70331,
    kCarInfoEntries = 13,
    kCarInfoLines = 6,
    kCarInfoChars = 16,
    // The stats record is read into the scratch from 0x80802480 up to the
    // next scratch record at 0x80802740.
    kCarStatsScratchBytes = 0x2C0,
};
enum : s16 { kObjTypeCarPreview = 24 };

// A car preview object (20 bytes, main heap).
struct CarPreview {
    ObjHeader header;  // 0x00 type 24
    u32 unused;        // 0x08
    GamePtr<Car> car;  // 0x0C
    u8 slot;           // 0x10 player slot 0-3
    u8 pad11[3];
};
static_assert(sizeof(CarPreview) == 20 && offsetof(CarPreview, car) == 0x0C && offsetof(CarPreview, slot) == 0x10);

GMOR_DECLARE_GLOBAL(GamePtr<CarPreview>[4], gCarPreviews);
GMOR_DECLARE_GLOBAL(GamePtr<CarPreview>[4], gCarPreviewsRetired);
GMOR_DECLARE_GLOBAL(f32[4][9], gCarPreviewPose);
GMOR_DECLARE_GLOBAL(u8, gCarInfoShown);
GMOR_DECLARE_GLOBAL(GamePtr<Vec3f>[4], kCarPreviewPos);      // by players - 1: a position per slot
GMOR_DECLARE_GLOBAL(GamePtr<s32>[3], kCarReadyPairs);        // 2, 3, 4 players: {not ready, ready} per player
GMOR_DECLARE_GLOBAL(f32[4][9], kCarPreviewPoseInit);
GMOR_DECLARE_GLOBAL(GamePtr<f32>[4], kCarPreviewPoseWord);   // by players - 1: word 7 per slot
GMOR_DECLARE_GLOBAL(char[kCarInfoEntries][kCarInfoLines][kCarInfoChars], kCarInfoTexts);
GMOR_DECLARE_GLOBAL(UiElemDesc, kCarPictureBg);
GMOR_DECLARE_GLOBAL(UiElemDesc, kCarFrameBg);
GMOR_DECLARE_GLOBAL(UiElemDesc, kCarFrameBgMulti);
GMOR_DECLARE_GLOBAL(s32[3][2], kCarSelectLayouts);
GMOR_DECLARE_GLOBAL(f32, kCarSpinSpring);
GMOR_DECLARE_GLOBAL(Vec3f, kMenuPanelSoundPos);
GMOR_DECLARE_GLOBAL(Vec3f, kMenuPanelSoundVel);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gLetterWheel);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gPodiumObject);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gPodiumObject2);
GMOR_DECLARE_GLOBAL(u8[kCarStatsScratchBytes], gCarStatsScratch);

// The stat bars' values of each car type, and a bar's width for a value.
extern const u8 kCarStatValues[kCarTypes][4];
s32 CarSelect_BarWidth(s32 value);
// A bonus car the save has not unlocked (and no cheat gives).
bool CarSelect_Locked(s32 car);

// The new preview of the car type for a player slot, added to the scene's
// object list; null (nothing kept) when the type, its stats or memory are
// missing, with one "menus: " line.
CarPreview* CarObj_Create(s32 carType, s32 slot);
// Type-24 handlers.
void CarObj_Update(void* object);
Gfx* CarObj_Draw(void* object, Gfx* gfx, Camera* a, void* b);
// Frees a preview and its car (null is ignored).
void CarObj_Free(CarPreview* object);
void CarObj_SpinStep(f32 target, f32* angle, f32* speed);
// Every preview (current and retired), the previews' wheel model, the name
// entry's letter wheel and the podium's props.
void Cars_FreeObjects(void);
void CarSelect_RemovePreview(s32 slot);

void CarSelect_SetCar(s32 car, s32 previousCar, s32 slot);
void CarSelect_SetStatBars(s32 car);
void Menu_SetCarPreview(s32 car, s32 previousCar);
u8 Menu_ToggleHelpOverlay(s32 car);
void CarSelect_Show(void);
void CarSelect_ShowMulti(void);

// Mode 24's handlers.
void Menu_InitPlayerViews(void);
u8 CarSelect_Prev(PlayerInput* in);
u8 CarSelect_Next(PlayerInput* in);
u8 CarSelect_Confirm(PlayerInput* in);
u8 CarSelect_Back(PlayerInput* in);
u8 CarSelect_Update(PlayerInput* in);
