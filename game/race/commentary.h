// Race commentary: which announcer lines a running race calls for, once per
// frame in screen mode 28 from the world update.
#pragma once
#include "game/race/race_setup.h"
#include "game_addr.h"
#include "types.h"

enum : s32 { kAnnOnceFlags = 8 };

// Player 0's race: cars left, lead, health, speed, deadline, the back.
void Announcer_UpdateRace(void);
// Re-arms the once-only lines and the lead count for a new race (the race
// set-up calls it; they would otherwise hold from one race to the next).
void Announcer_ResetRace(void);

// Very low health, top speed, low health, the four last-place lines, the
// back-marker line.
GMOR_DECLARE_GLOBAL(u8[kAnnOnceFlags], gAnnOnce);
GMOR_DECLARE_GLOBAL(s32[11], kAnnCarsLeft);
GMOR_DECLARE_GLOBAL(s32[4], kAnnLeaderCircuit);
GMOR_DECLARE_GLOBAL(s32[2], kAnnLeaderArena);
GMOR_DECLARE_GLOBAL(s32[4], kAnnLowHealth);
GMOR_DECLARE_GLOBAL(s32[5], kAnnDeadline);
GMOR_DECLARE_GLOBAL(f64, kAnnDeadlineWarn1);
GMOR_DECLARE_GLOBAL(f64, kAnnDeadlineWarn2);
