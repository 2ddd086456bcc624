// A cup's progress after each race: the circuit table (mode 36) with the
// race's points and the new cup totals, the decision its confirm makes (next
// race, cup won, or retry), the retry screen (mode 40) and the podium
// (mode 41) with its unlocks. The table is the results table of results.h.
// Handlers are rows of the cart's mode table. Game main thread.
#pragma once
#include "game/frontend/race_flow.h"  // gNeededPlace, the place the course intro announced
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

enum : s16 { kModeRetry = 40, kModePodium = 41 };  // kModeCourseIntro: game/vehicle/physics.h; kModeCarUnlock: tt_results.h
enum : s32 {
    kCupNameBytes = 21,
    kMsgNextRace = 233,
    kMsgRetry = 203,
    kPodiumPlaces = 3,
    kRetryLitStyle = 70132,
    kRetryNormalStyle = 70136,
};

GMOR_DECLARE_GLOBAL(s32[4], gCupBonusCars);  // bonus car index (car id - 12) of winning each cup
GMOR_DECLARE_GLOBAL(s32, kRetryChoiceId);    // text element of "TRY AGAIN"
GMOR_DECLARE_GLOBAL(s32, kQuitChoiceId);     // text element of "QUIT"
GMOR_DECLARE_GLOBAL(f32[3], kPodiumSpawnWords);

// The cup's names, as the podium shows them.
extern const char kCupNames[4][kCupNameBytes];

// Mode 36.
void Results_BuildTable(void);
u8 Race_ProcessResult(PlayerInput* in);
u8 CircuitTable_Back(PlayerInput* in);
// Mode 40.
void Menu_SetupRetryPlaceText(void);
u8 RetryMenu_Toggle(PlayerInput* in);
u8 RetryMenu_Select(PlayerInput* in);
// Mode 41.
void Podium_Init(void);
u8 Podium_Continue(PlayerInput* in);
