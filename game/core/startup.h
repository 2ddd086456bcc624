// Power-on: which scene and screen the game starts with (the video-standard
// and no-controller notices, the pak manager or the damaged-pak screen when
// Start is held, else the normal start), the player slots' reset, and the
// cheat words typed on the C buttons and A and B while R is held.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "types.h"

struct CheatEntry {
    char letters[11];  // 0x00 NUL-terminated, at most 10 letters
    u8 pad0B;
    s32 count;         // 0x0C
    u8 flags[5];       // 0x10 per-player cheat flags (car creation)
    u8 pad15[3];
};
static_assert(sizeof(CheatEntry) == 24 && offsetof(CheatEntry, count) == 0x0C &&
              offsetof(CheatEntry, flags) == 0x10);

enum : s32 { kCheatMaxLetters = 10 };
enum : s16 {
    kModeLogo = 2, kModePakManager = 3, kModeDamagedPak = 13, kModeWrongVideo = 17,
    kModeNoController = 18, kModeCredits = 46,
};

GMOR_DECLARE_GLOBAL(u8, gCheatCars);
GMOR_DECLARE_GLOBAL(u8, gCheatCups);
GMOR_DECLARE_GLOBAL(CheatEntry[4], gCheatEntries);
GMOR_DECLARE_GLOBAL(char[], kCheatWord1);
GMOR_DECLARE_GLOBAL(char[], kCheatWord2);
GMOR_DECLARE_GLOBAL(char[], kCheatWord3);
GMOR_DECLARE_GLOBAL(char[], kCheatWord4);
GMOR_DECLARE_GLOBAL(char[], kCheatWord5);
GMOR_DECLARE_GLOBAL(char[], kCheatWord6);
GMOR_DECLARE_GLOBAL(char[], kCheatWord7);
GMOR_DECLARE_GLOBAL(char[], kCheatWord8);
GMOR_DECLARE_GLOBAL(u8, gPakManagerWanted);

// Requests the first scene and mode, resets the player slots and the cheats.
void Game_RunStartupChecks(void);
void Cheat_ResetAll(void);
void Cheat_ResetInput(s32 controller);
// One step of cheat input for the four latched controllers.
void Cheat_UpdateInput(void);
// 1 when any latched controller holds R.
s32 AnyEntryFlag10(void);
