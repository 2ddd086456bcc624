// Computer drivers: the profile resource a driver is built from, the
// controller object's life (load, free), its attachment to the race's cars
// at set-up and the two tables the drivers draw lane changes and lane
// positions from. The controller record, AiController, and its states are
// in game/race/ai_controller.h.
#pragma once
#include <cstddef>

#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game_addr.h"
#include "types.h"

// A driver's personality: a resource of the cart (ids 20001-20012), fifteen
// big-endian words. Nothing in it has a default in the program.
struct DriverProfile {
    s32 word00;            // 0x00 not read
    s32 driverId;          // 0x04 the car type (0-11) it drives
    f32 wander;            // 0x08 0 keeps the centre lane; else scales random lane changes
    s32 lane;              // 0x0C preferred lane 0-19 (10 the middle)
    s32 thinkPhase;        // 0x10 the think counter's start, so drivers think on different frames
    s32 damageFromTarget;  // 0x14 start of the damage taken from the current target
    f32 switchRange;       // 0x18 a car closer than this may take over as target
    f32 closeRange;        // 0x1C inside it an arena driver drops back behind its target
    s32 fleeHealth;        // 0x20 below it an arena driver flees a crowded arena
    s32 switchToNearer;    // 0x24 1: any nearer car within the switch range takes over
    s32 switchToWeaker;    // 0x28 1: a nearer car of health 19 or less takes over
    s32 spare;             // 0x2C copied, never read
    s32 strategy;          // 0x30 target strategy 0-7
    s32 interest;          // 0x34 start of the interest, and its value at each new target
    s32 keepPeriod;        // 0x38 think steps a chosen target is kept
};
static_assert(sizeof(DriverProfile) == 60 && offsetof(DriverProfile, driverId) == 0x04 &&
              offsetof(DriverProfile, switchRange) == 0x18 && offsetof(DriverProfile, strategy) == 0x30 &&
              offsetof(DriverProfile, keepPeriod) == 0x38);

enum : s32 {
    kDriverProfileFirst = 20001,  // one profile per car type 0-11
    kDriverProfileCount = 12,
    kAiLaneCount = 20,
    kAiLaneRows = 9,
    kAiJitterCount = 100,
    kAiCollectMax = 24,  // controllers the set-up considers
};

// A random lane change: an entry drawn with gmor_rand() % 100.
GMOR_DECLARE_GLOBAL(s32[kAiJitterCount], gAiLaneJitter);
// Per lane profile, the position of lanes 0-19 across the road in percent,
// from a segment's first edge point toward its second.
GMOR_DECLARE_GLOBAL(s32[kAiLaneRows][kAiLaneCount], gAiLaneTable);
// The middle lanes' position of each lane profile (cart data).
GMOR_DECLARE_GLOBAL(s32[kAiLaneRows], kAiLaneCentres);
// Two id tables the race set-up resets; the drivers never read them.
GMOR_DECLARE_GLOBAL(s32[12], gRaceIdTableA);
GMOR_DECLARE_GLOBAL(s32[64], gRaceIdTableB);

// The resource loader of the profiles: a controller built from the profile
// and added to the scene's object list, which frees it at the scene's end.
// 0 (nothing kept) when the profile is under 60 bytes, the heap is
// exhausted or the scene holds no more objects.
AiController* AiDriver_Load(s32 id);
// A zeroed controller filled from the profile (in bomb tag with switch range
// 500 and switch to nearer 1, so the holder always chases the nearest car);
// 0 when the heap is exhausted.
AiController* Obj_CreateFromCfg(DriverProfile* profile);
void AiDriver_Free(AiController* ai);
// Holds the twelve profiles, then the doubled field's extra instances.
void AiDriver_LoadAll(void);
// Builds the driver tables and gives each race car the first free
// controller whose driver id matches it (a shared one when none is free),
// started in its game's first state. Runs once, after the cars exist and
// before the grid is placed.
void Race_AssignSlotObjects(void);
void InitLookupTables(void);
void Race_ResetIdTables(void);
