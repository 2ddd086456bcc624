// The save image (the note on Controller Pak 1, byte for byte) and this
// run's record table: only the fields the race rules read so far (the
// front end completes them).
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "types.h"

// The saved records of one track.
struct TrackRecord {
    u8 pad00[40];
    u64 bestLap;     // 40 ns, 0 = none
    u64 bestRace;    // 48 ns
};
static_assert(sizeof(TrackRecord) == 56 && offsetof(TrackRecord, bestLap) == 40 &&
              offsetof(TrackRecord, bestRace) == 48);

struct SaveBlock {
    u8 pad000[8];
    u32 bonusCarFlags;          // 0x008
    u8 pad00C[12];
    TrackRecord tracks[12];     // 0x018
    u8 pad2B8[0x308 - 0x2B8];
};
static_assert(sizeof(SaveBlock) == 0x308 && offsetof(SaveBlock, bonusCarFlags) == 8 &&
              offsetof(SaveBlock, tracks) == 0x18 && offsetof(SaveBlock, tracks[0].bestLap) == 0x40);

// This run's records of one track (since power-on).
struct RunRecord {
    u8 pad00[8];
    u64 bestLap;     // 8
    u64 bestRace;    // 16
};
static_assert(sizeof(RunRecord) == 24 && offsetof(RunRecord, bestLap) == 8);

GMOR_DECLARE_GLOBAL(SaveBlock, gSaveBlock);
GMOR_DECLARE_GLOBAL(RunRecord[12], gNewRecords);
GMOR_DECLARE_GLOBAL(u8, gNewRecordsPending);
GMOR_DECLARE_GLOBAL(s32, gNameEntryPlayer);
