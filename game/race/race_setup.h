// The race set-up words a race is started from, and the per-slot game arrays
// of the console's field of 12 cars that the PC hooks reach. (Players, cars,
// track and game type are declared with their first readers.)
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

GMOR_DECLARE_GLOBAL(u8, gRaceSetupFirstStart);  // the next menus start applies the defaults
GMOR_DECLARE_GLOBAL(s32, gRaceSetupSubType);    // 0-3, of game type 3
GMOR_DECLARE_GLOBAL(s32, gRaceSetupCup);        // 0-3, also the difficulty
GMOR_DECLARE_GLOBAL(s32, gRaceSetupRound);      // heat of a bomb-tag game, 0-2
GMOR_DECLARE_GLOBAL(s32[12], gSlotCarType);     // car type of race slots 0-11
GMOR_DECLARE_GLOBAL(s32[12], gSlotWreckPlace);  // wreck order of race slots 0-11

// ---- The cup tables and the race start's words ----
#include "gptr.h"

// One race of a cup (a file format of the cart).
struct CupEntry {
    s32 track;       // 0x00
    s32 kind;        // 0x04 bit 1: driven mirrored; bit 0: driven reversed
    s32 pointsNeeded;  // 0x08
    s32 placesNeeded;  // 0x0C
};
static_assert(sizeof(CupEntry) == 16);

enum : s32 { kCupCount = 4, kTrackCount = 12, kArenaCount = 4 };

GMOR_DECLARE_GLOBAL(GamePtr<CupEntry>[4], gCupEntries);
GMOR_DECLARE_GLOBAL(s32[4], gCupEntryCount);
GMOR_DECLARE_GLOBAL(u8[12], gCupTrackEnabled);
GMOR_DECLARE_GLOBAL(s32, gCupRaceIndex);
GMOR_DECLARE_GLOBAL(u8, gCarsLeftCount);
GMOR_DECLARE_GLOBAL(u64, gRaceEndTime);
