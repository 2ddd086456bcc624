// From power-on to the main menu: the three start-up logo screens (modes 2,
// 0 and 1), the title over the attract race (mode 25) with its 30-second
// cycle of new races and record pages, the attract race's set-up, and the
// two dead-end notices for an unsupported TV system (17) and a missing
// controller (18). Handlers are rows of the cart's mode table; game main
// thread.
#pragma once
#include "game/race/race_setup.h"
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

enum : s32 { kTracks = 12 };  // kArenaCount: game/race/race_setup.h

GMOR_DECLARE_GLOBAL(u8, gShowTitle);          // the title picture is shown over the attract race
GMOR_DECLARE_GLOBAL(s32, gAttractStep);       // 0-3
GMOR_DECLARE_GLOBAL(s32, gAttractRounds);     // cycles since the shown-track flags were reset
GMOR_DECLARE_GLOBAL(u8[kTracks], gDemoTrackShown);  // an attract race already ran there
GMOR_DECLARE_GLOBAL(u8, gTitleLinePending);   // the announcer's title line is due
// Cart texts of the two notices.
GMOR_DECLARE_GLOBAL(char[], kTextWrongTv1);
GMOR_DECLARE_GLOBAL(char[], kTextWrongTv2);
GMOR_DECLARE_GLOBAL(char[], kTextNoController);

enum : s16 { kModeLogoPublisher = 0, kModeLogoDeveloper = 1, kModeMainMenu = 19, kModeRecordPages = 39 };

// Logo screens: each enter sets up its pictures and restarts the race
// clock; each update ends its screen once the race clock has reached the
// screen's time or intros are skipped (returns 1 then).
void Logo_N64Init(void);
u8 Logo_N64Update(PlayerInput* in);
void Logo_BraskInit(void);
u8 Logo_BraskUpdate(PlayerInput* in);
void Logo_TallowmereInit(void);
u8 Logo_TallowmereUpdate(PlayerInput* in);
// The title over the attract race.
void TitleScreen_Init(void);
u8 TitleScreen_Update(PlayerInput* in);
u8 TitleScreen_Start(PlayerInput* in);
void TitleScreen_AddLogo(void);
// The attract race's set-up: one player, a single race on a circuit no
// attract race has used since the flags were reset, a random car.
void Race_PickRandomTrack(void);
// Clears the shown-track flags: the arenas stay marked.
void Title_ResetShownTracks(void);
void Menu_ShowWrongTvSystem(void);
void Menu_ShowNoController(void);
