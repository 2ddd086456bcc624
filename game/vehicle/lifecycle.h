// A car's life: its stats resource loaded into the race (the loader creates
// the car and adds it to the scene), the constructor and destructor, the
// light display lists, the field's loading for a race, the type-3 handlers
// of the object list and the per-frame update (driver, wrecks, smoke,
// cut-off, held cars, standings, rumble).
#pragma once
#include "game_addr.h"
#include "game/race/modes.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "types.h"

struct Car;
struct CarStats;
struct Model;
struct ObjList;

// The shared wheel model (resource 18000) every car's and every car
// preview's wheels draw from: loaded by the first car or preview made while
// the flag is clear, released with the flag cleared by the first car freed
// or by the previews' clean-up.
extern Model gWheelModel;
extern u8 gWheelModelLoaded;
// The car's four wheel instances on the shared wheel model (loaded first
// when its flag is clear), at scale 0.01.
void Car_InitWheels(Car* car);
// Releases the shared wheel model and clears its flag, when it is loaded.
void Car_ReleaseWheelModel(void);

GMOR_DECLARE_GLOBAL(s32[24], kCarBodyModelIds);
GMOR_DECLARE_GLOBAL(s32[24], kCarSecondModelIds);
GMOR_DECLARE_GLOBAL(s32[24], kCarStatsIds);
GMOR_DECLARE_GLOBAL(s32[12], kCutoffSeconds);
GMOR_DECLARE_GLOBAL(s32[3], gToughCarIndex);
GMOR_DECLARE_GLOBAL(s32[12], kFieldSizePerTrack);
GMOR_DECLARE_GLOBAL(u8[4][24], gCheatRecords);
GMOR_DECLARE_GLOBAL(u8[8], kLightTexture12);   // its address goes into the lists
GMOR_DECLARE_GLOBAL(u8[8], kLightTexture3);
GMOR_DECLARE_GLOBAL(s16[8], kLightCorners12);  // four (s, t) pairs
GMOR_DECLARE_GLOBAL(s16[8], kLightCorners3);
GMOR_DECLARE_GLOBAL(s32, gRaceCarCount);
GMOR_DECLARE_GLOBAL(s8, gLeadFrames);  // frames player 0 has led the score list
GMOR_DECLARE_GLOBAL(u8[15], gHudBytes4594);

enum : s32 {
    kCarBytes = 3744,
    kCarStatsBytes = 688,
    kRaceCarMax = 24,
    kLightListBytes = 192,
    kLightVertexBytes = 128,
};

// 1 when the running race is on an arena; circuits (no race: 0) are the rest.
s32 Car_OnArena(void);

// The create entry of the stats rows: the car made from the resource and
// added to the running scene, or null (nothing added) when memory is short.
void* Car_Load(s32 id);
// The destroy entry of the stats rows: the car belongs to the object list,
// which frees it; nothing to do here.
void Car_ReleaseStats(void* instance);
// The new car, or null when its record or input cannot be allocated (what
// was taken is given back).
Car* Car_Create(CarStats* stats);
void Car_Destroy(Car* car);
void Car_BuildLightDisplayLists(Car* car, CarStats* stats);
void Race_LoadCarResources(void);
// The type of the next computer car of a doubled field: the next of the
// cycle not yet loaded, or once all twelve are, simply the next. cursor
// counts the types walked so far.
s32 Field_NextExtraType(u8 loaded[12], s32* cursor);

// Type-3 handlers of the object list.
void Car_AddToLists(ObjList* list, void* car);
s32 Car_RemoveFromLists(ObjList* list, void* car);
void Car_UpdateWreck(void* car);

// Accessors.
s32 Car_GetDriveDir(Car* car);
s32 Car_GetRpm(Car* car);
s32 Car_GetGear(Car* car);
f32 Car_GetSpeed(Car* car);
f32 Car_GetSpeedAlt(Car* car);
struct Vec3f;
void Car_GetVelocity(Vec3f* out, Car* car);
void Car_GetPos(Vec3f* out, Car* car);
void Car_SetPos(Car* car, f32 x, f32 y, f32 z);
void Car_GetForward(Vec3f* out, Car* car);
void Car_GetUp(Vec3f* out, Car* car);
void Car_GetSide(Vec3f* out, Car* car);
f32 Car_GetHeading(Car* car);
s32 Car_AnyWheelGrounded(Car* car);
