// The kind data of the bomb-tag bomb and of the team flag game's flags and
// bases: only the fields the collision rules read so far (the game-type
// rules complete them).
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "game/race/race_setup.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;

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
