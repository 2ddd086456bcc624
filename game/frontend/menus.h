// The set-up menus after the title: the main menu (mode 19: cup, single
// race, time trial, multiplayer; Z opens the sound options), the cup menu
// (20), the player-count menu (22) and the game-kind menu (21). Each fills
// the race set-up a step further and hands over to the track menu (23) or,
// for a cup, the car select (24). Handlers are rows of the cart's mode
// table; a button handler returns 1 when it acted (the click plays) and 0
// when it refused, silently. Game main thread.
#pragma once
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

// One menu item's three pictures (background element ids).
struct MenuItemIds {
    s32 normal;
    s32 lit;
    s32 locked;
};
static_assert(sizeof(MenuItemIds) == 12);

enum : s32 { kMenuCups = 4, kMenuGameKinds = 4, kMenuPlayerCounts = 3, kMainMenuItemCount = 4 };
enum : s16 {
    kModeCupMenu = 20,
    kModeGameKindMenu = 21,
    kModePlayerCountMenu = 22,
    kModeTrackMenu = 23,
    kModeCarSelect = 24,
    kModeOptions = 32,
};

GMOR_DECLARE_GLOBAL(MenuItemIds[kMainMenuItemCount], kMainMenuItems);
GMOR_DECLARE_GLOBAL(MenuItemIds[kMenuCups], kCupMenuItems);
GMOR_DECLARE_GLOBAL(MenuItemIds[kMenuGameKinds], kGameKindItems);
GMOR_DECLARE_GLOBAL(MenuItemIds[kMenuPlayerCounts], kPlayerCountItems);
GMOR_DECLARE_GLOBAL(u8, gSaveDue);
GMOR_DECLARE_GLOBAL(char[], kMainMenuTitle);
GMOR_DECLARE_GLOBAL(f64, kMainMenuTitleScale);
GMOR_DECLARE_GLOBAL(f64, kMainMenuTitleX);

// The highest cup unlocked, as the menus may use it: 0-3 (a value outside
// that range counts as cup 0).
s32 Menu_UnlockedCup(void);

// Main menu.
void MainMenu_Show(void);
// The highlight of an item table moved to the previous or the next of the
// screen's gMenuItemCount items, wrapping, behind the 150 ms gate (each menu
// keeps its own copy of this move; these take the table as an argument).
u8 Menu_HighlightPrev(PlayerInput* in, const MenuItemIds* items);
u8 Menu_CycleOption2(PlayerInput* in, const MenuItemIds* items);
u8 MainMenu_Prev(PlayerInput* in);
u8 MainMenu_Next(PlayerInput* in);
u8 MainMenu_Select(PlayerInput* in);
u8 MainMenu_CheckOptions(PlayerInput* in);
// Cup menu.
void DiffMenu_Show(void);
u8 DiffMenu_Prev(PlayerInput* in);
u8 DiffMenu_Next(PlayerInput* in);
u8 DiffMenu_Select(PlayerInput* in);
u8 DiffMenu_Back(PlayerInput* in);
// Player-count menu.
void PlayerMenu_Show(void);
u8 PlayerMenu_Prev(PlayerInput* in);
u8 PlayerMenu_Next(PlayerInput* in);
u8 Menu_SetPlayerCount(PlayerInput* in);
u8 PlayerMenu_Back(PlayerInput* in);
// Game-kind menu.
void GameTypeMenu_Show(void);
u8 GameTypeMenu_Prev(PlayerInput* in);
u8 Menu_NextOption(PlayerInput* in);
u8 GameTypeMenu_Select(PlayerInput* in);
u8 GameTypeMenu_Back(PlayerInput* in);
