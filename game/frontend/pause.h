// The pause menu (mode 31) over a running countdown or race, and the quit
// confirmation (mode 33): the scene clock, the sound objects and the music
// stand while it is up; options (32) and the records pages (39) replace the
// race UI and come back here, and the race HUD is rebuilt. Game main thread.
#pragma once
#include "game/core/ui.h"
#include "game/frontend/menus.h"
#include "game/frontend/options.h"
#include "game/frontend/title.h"
#include "game_addr.h"
#include "src/heap/heap.h"
#include "types.h"

struct PlayerInput;

enum : s32 {
    kPausePicture = 70692,
    kPauseBack = 56,
    kPausePicElem = 57,
};
enum : s16 {
    kModePauseMenu = 31,
    kModePauseOptions = 32,
    kModeQuitConfirm = 33,
    kModePauseRecords = 39,
    // kModeMainMenu: game/frontend/title.h
};

GMOR_DECLARE_GLOBAL(s32, gPausedMode);
GMOR_DECLARE_GLOBAL(s32[4], gPauseItemIds);  // from the cart
GMOR_DECLARE_GLOBAL(u8, gPauseHiddenFlag);
// gOptionsPausePic, gOptionsPausePicSaved: game/frontend/options.h
GMOR_DECLARE_GLOBAL(f64, kPauseMusicFactor);  // from the cart
// gSaveDue: game/frontend/menus.h

// Mode 31.
void Pause_Init(void);
u8 Pause_Prev(PlayerInput* in);
u8 Menu_CycleOption(PlayerInput* in);
u8 Pause_Select(PlayerInput* in);
// Back from the records pages: the pause picture returns from a copy of its
// own, mode 31 is requested, the cursor set.
void Pause_Return(PlayerInput* in, s32 cursor);
void Menu_SwapHighlight(PlayerInput* in, s32 from, s32 to);
// Mode 33.
void Menu_ShowExitConfirm(void);
u8 ExitConfirm_Toggle(PlayerInput* in);
u8 ExitConfirm_Select(PlayerInput* in);
