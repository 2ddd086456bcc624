// The save image: the game's progress (highest cup, bonus cars, the records
// of every track and of the multiplayer games), which is the 800-byte note on
// Controller Pak 1 byte for byte. Its initial contents (version word,
// default records and holders) come with the data segment from the cart.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "types.h"

enum : s32 {
    kSaveTracks = 12,        // 0-3 arenas, 4-11 circuits
    kSaveOverallRecords = 4,
    kSaveBonusCars = 12,     // bonus car i is car type 12 + i
    kSaveNameChars = 8,      // a holder's name as loaded back
    kSaveNoteSize = 800,     // the note: the block and the 24 bytes after it
};

// The records of one track.
struct TrackRecord {
    char holders[3][9];  // 0x00 of the best score, the best lap, the best race (8 characters + 1)
    u8 pad1B[5];
    s32 bestScore;       // 0x20
    u8 pad24[4];
    u64 bestLap;         // 0x28 ns
    u64 bestRace;        // 0x30 ns
};
static_assert(sizeof(TrackRecord) == 56 && offsetof(TrackRecord, bestScore) == 32 &&
              offsetof(TrackRecord, bestLap) == 40 && offsetof(TrackRecord, bestRace) == 48);

// A multiplayer record: 0 the bomb-tag record (track = where it was set),
// 1-3 the team-game records.
struct OverallRecord {
    s32 track;     // 0x00
    char holder[8];  // 0x04
    u8 pad0C[4];
    s32 value;     // 0x10
};
static_assert(sizeof(OverallRecord) == 20 && offsetof(OverallRecord, holder) == 4 &&
              offsetof(OverallRecord, value) == 16);

struct SaveBlock {
    u32 version;                  // 0x000 the running game's version word
    s32 unlockedCup;              // 0x004 gUnlockedCup: highest cup unlocked, 0-3
    u8 bonusCarFlags[kSaveBonusCars];  // 0x008 gBonusCarFlags
    u8 pad014[4];
    TrackRecord tracks[kSaveTracks];   // 0x018
    OverallRecord overall[kSaveOverallRecords];  // 0x2B8
};
static_assert(sizeof(SaveBlock) == 0x308 && offsetof(SaveBlock, unlockedCup) == 4 &&
              offsetof(SaveBlock, bonusCarFlags) == 8 && offsetof(SaveBlock, tracks) == 0x18 &&
              offsetof(SaveBlock, overall) == 0x2B8);

GMOR_DECLARE_GLOBAL(SaveBlock, gSaveBlock);
// The note's last 24 bytes come from here (the first two rows of the team
// game's pending records); the load ignores them.
GMOR_DECLARE_GLOBAL(u8[48], gPendingTeamRecords);

// The records of one track set since the last game was chosen and not yet
// named: what the race rules compare a finished lap or race with before the
// saved records, and what the name entry stores. 0 = no new record.
struct NewRecordEntry {
    s32 bestScore;   // 0 best score
    // 4: a best score is pending even when it is 0 (a 0 over a negative
    // best), which the score alone would read as none.
    u8 scoreSet;
    u8 pad05[3];
    u64 bestLap;     // 8 ns
    u64 bestRace;    // 16 ns
};
static_assert(sizeof(NewRecordEntry) == 24 && offsetof(NewRecordEntry, bestLap) == 8 &&
              offsetof(NewRecordEntry, bestRace) == 16);

GMOR_DECLARE_GLOBAL(NewRecordEntry[12], gNewRecords);
GMOR_DECLARE_GLOBAL(u8, gNewRecordsPending);
GMOR_DECLARE_GLOBAL(s32, gNameEntryPlayer);
