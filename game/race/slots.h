// The human players' slots, the per-car driver step that decides each frame
// whether a car follows its player's pad or its computer driver, and the
// per-slot result arrays that the results tally fills and the results
// screens read.
#pragma once
#include "game/race/player_slot.h"
#include "game/race/progress.h"  // kModeAttract
#include "game_addr.h"
#include "types.h"

struct Car;

// Per-slot results. Race slots 0-24; the console's arrays hold the slots
// that fit before the next table in memory (round scores 0-7, times 0-10,
// the others 0-11), the PC edition's host arrays the rest.
GMOR_DECLARE_GLOBAL(s32[12], gSlotScoreTotal);   // -1 unset
GMOR_DECLARE_GLOBAL(s32[12], gSlotTotal2);       // -1 unset
GMOR_DECLARE_GLOBAL(s32[12], gSlotTotal3);       // -1 unset
GMOR_DECLARE_GLOBAL(s32[8][3], gSlotRoundScore); // bomb-tag score per round
GMOR_DECLARE_GLOBAL(u64[11][5], gSlotTimes);     // three laps, best lap, race time (ns)
GMOR_DECLARE_GLOBAL(s32[12], gSlotCupTotal);
GMOR_DECLARE_GLOBAL(s32[12], gSlotRacePoints);

enum : s32 {
    kSlotCount = 25,        // race slots 0-23 and the "no slot" answer 24
    kSlotRoundGame = 8,     // round scores of slots 0-7 are in game memory
    kSlotTimesGame = 11,    // times of slots 0-10 are in game memory
    kSlotTimeRace = 4,      // index of the race time among a slot's times
    kRaceTimeUnfinished = 10000,
};
// Screen modes the driver step and the race start tell apart.
enum : s16 { kModeRaceIntro = 26, kModeFinish = 29 };

// The word (or the first of the words) of race slot `slot` (0-24) in each
// result array; null for a slot outside 0-24.
s32* Slot_ScoreTotal(s32 slot);
s32* Slot_Total2(s32 slot);
s32* Slot_Total3(s32 slot);
s32* Slot_RoundScore(s32 slot);   // 3 words
u64* Slot_Times(s32 slot);        // 5 words
s32* Slot_CupTotal(s32 slot);
s32* Slot_RacePoints(s32 slot);
s32* Slot_WreckPlace(s32 slot);

// Makes the slot a type-1 object on that pad with no car, no camera and its
// screen input set up.
void PlayerSlot_Init(PlayerSlot* slot, u8 pad);
// The controller (0-3) of the car's player slot; -1 for a car without a
// slot or a slot without a controller.
s32 PlayerSlot_PadOf(const Car* car);
// The per-car driver step, once a frame from the car's update handler.
void Car_UpdateDriver(Car* car);
// Reads the car's player pad into its controls (the latch is not cleared).
void Driver_ApplyInput(Car* car);
// Fills the slot's in-race button flags.
void Driver_UpdateInput(PlayerSlot* slot);
