// A completed lap (score, the human laps the race flow counts, a finishing
// human's record and bonus car) and the end of a race or bomb-tag round:
// the computer cars' health bonus, the bomb-tag pot, tie-breaks and the
// per-slot results the results screens show.
#pragma once
#include "game_addr.h"
#include "types.h"

struct Car;

GMOR_DECLARE_GLOBAL(u8, gCarUnlocked);
GMOR_DECLARE_GLOBAL(s32, gUnlockedCarIndex);
GMOR_DECLARE_GLOBAL(f64, kNearMissMargin);  // clock ns

void Race_OnLapCompleted(Car* car);
void Race_AwardPot(void);
void Race_AwardHealthBonus(void);
void Results_TallyStandings(void);
void Race_EstimateFinishTimes(void);

// The bonus car a track's record unlocks (0-11), or -1 (arenas).
s32 Race_BonusCarForTrack(s32 track);

enum : s32 { kLapScore = 10, kPotPerCar = 33, kPotBonus = 50, kMsgNearRecord = 226, kBonusCarBase = 12 };
