// The four hooks every scene passes through (create, start, set-up, free)
// and, for the race scene, the whole build of a race: record, mirror
// decision, track and field, lists, cameras, per-slot results, the
// multiplayer games' objects, the computer drivers, the grid and a settling
// run of the physics. Also the start of a championship cup.
#pragma once
#include "game/race/race_setup.h"
#include "types.h"

struct Game;

void Scene_CreateRace(Game* g);
void Race_Start(void);
void Race_Setup(void);
void Game_FreeModeResources(Game* g);
// Enables the cup's tracks, zeroes every cup total and the race index.
void Cup_Begin(s32 cup);
// The twelve game entries of the track-8 table to -1.
void Race_ResetTrack8Table(void);
// The cup entry a race on gRaceSetupTrack is driven by: the current race of
// a cup game, otherwise the chosen cup's first entry on that track; null
// when there is none.
const CupEntry* Race_CupEntryForRace(void);

enum : s32 { kSettleSteps = 60 };
// The settling step's dt: 1/30 s as the console's float.
constexpr f32 kSettleDt = 0.033333335f;
enum : s32 { kBombSpawnId = 60203, kFlagSpawnId1 = 60204, kFlagSpawnId0 = 60205, kBaseSpawnId1 = 60206,
             kBaseSpawnId0 = 60207 };
enum : s16 { kSpawnBomb = 14, kSpawnFlag1 = 15, kSpawnBase1 = 16, kSpawnFlag0 = 17, kSpawnBase0 = 18 };
