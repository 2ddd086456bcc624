// The multiplayer games' rules: the bomb-tag bomb and the team flag game's
// flags and bases (their kind data, built by the spawn-object constructor).
#pragma once
#include <cstddef>

#include "game/core/objlist.h"
#include "game_addr.h"
#include "game/race/race_setup.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;
struct TrackObject;

struct BombData {
    GamePtr<Car> holder;     // 0x00 0 = nobody
    GamePtr<Car> previous;   // 0x04
    u64 unused08;            // 0x08
    u64 fuse;                // 0x10 race-clock ns
    u8 lastAnnounced;        // 0x18 car id, 255 none
    u8 tenSecondWarning;     // 0x19
    u8 fiveSecondWarning;    // 0x1A
    u8 pad1B;
    s32 passes;              // 0x1C
};
static_assert(sizeof(BombData) == 0x20 && offsetof(BombData, fuse) == 0x10 && offsetof(BombData, passes) == 0x1C);

struct FlagData {
    s32 team;                // 0x00 1 or 0
    s32 carried;             // 0x04
    GamePtr<Car> carrier;    // 0x08
    f32 radius;              // 0x0C
    Vec3f pos;               // 0x10
    Vec3f rows[3];           // 0x1C
    u64 seenFree;            // 0x40 race clock when last seen not carried
    u8 byte48;               // 0x48
    u8 carryMessage;         // 0x49
    u8 longCarryMessage;     // 0x4A
    u8 pad4B[5];
};
static_assert(offsetof(FlagData, carrier) == 0x08 && offsetof(FlagData, seenFree) == 0x40 &&
              sizeof(FlagData) == 0x50);

struct TeamRecord {
    s32 team;                // 0x00
    f32 radius;              // 0x04
    Vec3f base;              // 0x08
    Vec3f rows[3];           // 0x14
    s32 score;               // 0x38
    GamePtr<Car> members[3]; // 0x3C
};
static_assert(offsetof(TeamRecord, score) == 0x38 && offsetof(TeamRecord, members) == 0x3C &&
              sizeof(TeamRecord) == 0x48);

GMOR_DECLARE_GLOBAL(GamePtr<BombData>, gBombData);
GMOR_DECLARE_GLOBAL(GamePtr<FlagData>[2], gFlagData);      // side 1, side 0
GMOR_DECLARE_GLOBAL(GamePtr<TeamRecord>[2], gTeamRecord);  // side 1, side 0

enum : s32 {
    kGameTypeNoZoneDamage = 2,
    kGameTypeTimeTrial = 2,
    kGameTypeMultiplayer = 3,
    kSubTypeBombTag = 1,
    kSubTypeTeamFlags = 2,
};

GMOR_DECLARE_GLOBAL(f64, kBombClockSeconds);
GMOR_DECLARE_GLOBAL(f64, kBombClockSeconds2);
GMOR_DECLARE_GLOBAL(f64, kBombPassUnit);
GMOR_DECLARE_GLOBAL(f64, kBombFuseMax);
GMOR_DECLARE_GLOBAL(u8[6][16], kFlagPositions);
GMOR_DECLARE_GLOBAL(u8[6][16], kBasePositions);
GMOR_DECLARE_GLOBAL(u64[2], gTeamBannerTimers);  // team 1, team 0
GMOR_DECLARE_GLOBAL(f64, kFlagCarryDelay0);
GMOR_DECLARE_GLOBAL(f64, kFlagCarryHeight);
GMOR_DECLARE_GLOBAL(f64, kFlagCarryDelay1);
GMOR_DECLARE_GLOBAL(f64, kBannerTime1);
GMOR_DECLARE_GLOBAL(f64, kBannerTime0);

enum : s32 {
    kObjTypeAiDriver = 7,
    kObjTypeFlagTeam1 = 15,
    kObjTypeBaseTeam1 = 16,
    kObjTypeFlagTeam0 = 17,
    kObjTypeBaseTeam0 = 18,
    kScreenModeRace = 28,
};

// ---- Bomb tag ----
// The kind-14 constructor: a fresh bomb (nobody holds it, 20 s fuse) as the
// object's kind data and gBombData. 0 when the heap is exhausted.
BombData* Timer_Create(TrackObject* obj);
void Tag_Free(BombData* bomb);
// The bomb object's update handler: the fuse, the explosion, the warnings.
void Tag_Update(void);
// Hands the bomb to `car`; the holder itself (or 0 with nobody holding)
// sends it to a random other car with a fresh fuse.
void Tag_PassTo(Car* car);

// ---- Team flag game ----
FlagData* Obj_CreateWithBasis(TrackObject* obj, s32 team);
TeamRecord* TeamBase_Create(TrackObject* obj, s32 team);
void Flag_Free(FlagData* flag);
void TeamBase_Free(TeamRecord* base);
void Flag_ResetToBase(FlagData* flag);
// Whether the car is one of the team's members (three with two players,
// else two).
u8 Obj_HasValue(TeamRecord* team, Car* car);
void Team_CheckFlagPickup(void* flag);
void Team_CheckBaseZone(void* base);
void Team_ScoreFlagAtBase(TeamRecord* base, Car* car);
void Flag_Update(TrackObject* obj);

// ---- Target choice ----
// A random unwrecked race car other than `exclude`; 0 when there is none.
Car* Car_PickRandomOther(Car* exclude);
