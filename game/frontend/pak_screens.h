// The Controller Pak screens (modes 3 to 16): the pak manager and its delete
// question, the check after the logos, the screens for a missing pak, a
// missing, existing or refused note, a full, damaged or changed pak, the
// loading and saving screen, and the Rumble Pak check before a race. Their
// handler rows lie in the cart's mode table. Game main thread.
#pragma once
#include "game/core/startup.h"
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

// gPakManagerWanted: game/core/startup.h
GMOR_DECLARE_GLOBAL(s32, gMenuItemCount);
GMOR_DECLARE_GLOBAL(u8, gDeleteConfirmed);
GMOR_DECLARE_GLOBAL(s32, gNoPakPollDelay);
GMOR_DECLARE_GLOBAL(u64, gPakBusyStart);
GMOR_DECLARE_GLOBAL(u8, gPakBusyDone);
GMOR_DECLARE_GLOBAL(s32, gPakBusyResult);
GMOR_DECLARE_GLOBAL(u8, gPakRepairAsked);

enum : s16 {
    // 2 kModeLogo, 3 kModePakManager, 13 kModeDamagedPak, 46 kModeCredits: startup.h
    kModeDeleteNote = 4,
    kModePakCheck = 5,
    kModeNoPak = 6,
    kModeCreateNote = 7,
    kModeNoSave = 8,
    kModeNoteFound = 9,
    kModeOverwrite = 10,
    kModePakBusy = 11,
    kModePakFullScreen = 12,
    kModeNewPakScreen = 14,
    kModeRumbleCheck = 15,
    kModeInsertRumble = 16,
    kModeTitleScreen = 25,
    kModeCourseIntroScreen = 26,
};

// Prints a cart text into screen row r (at most 49 characters); an address
// outside RAM or a text without its end in RAM prints an empty row.
void Screen_PrintRow(s32 row, u32 textAddr);
// Prints a cart format with one integer into row r, bounded.
void Screen_PrintRowInt(s32 row, u32 fmtAddr, s32 value);
// Prints a text of the program into row r (at most 49 characters).
void Screen_PrintRowText(s32 row, const char* text);
// Prints a record time (race-clock nanoseconds) into row r as the HUD shows it.
void Screen_PrintRowTime(s32 row, u64 ns);

// Enter handlers.
void PakMenu_BuildSlotList(void);
void SaveMenu_InitDelete(void);
void PakMenu_NoPak(void);
void PakMenu_NoNote(void);
void PakMenu_NoSaveWarning(void);
void PakMenu_NoteExists(void);
void PakMenu_ConfirmOverwrite(void);
void PakMenu_Busy(void);
void PakMenu_PakFull(void);
void PakMenu_Damaged(void);
void PakMenu_NewPak(void);
void PakMenu_InitInsertPaks(void);
// The screen of mode 16 (its enter, after freeing the car previews).
void PakMenu_InsertPaks(void);
// Button and update handlers.
u8 SaveMenu_PrevSlot(PlayerInput* in);
u8 SaveMenu_NextSlot(PlayerInput* in);
u8 SaveMenu_Select(PlayerInput* in);
u8 Pak_ManagerExit(PlayerInput* in);
u8 SaveMenu_ToggleDelete(PlayerInput* in);
u8 Save_DeleteSlot(PlayerInput* in);
u8 Pak_CheckAfterLogos(PlayerInput* in);
u8 PakMenu_NoPakTick(PlayerInput* in);
u8 PakMenu_NoPakSelect(PlayerInput* in);
u8 PakMenu_NoNoteToggle(PlayerInput* in);
u8 PakMenu_NoNoteSelect(PlayerInput* in);
u8 PakMenu_NoSaveToggle(PlayerInput* in);
u8 PakMenu_NoSaveSelect(PlayerInput* in);
u8 PakMenu_NoteExistsUp(PlayerInput* in);
u8 PakMenu_NoteExistsDown(PlayerInput* in);
u8 PakMenu_NoteExistsSelect(PlayerInput* in);
u8 PakMenu_OverwriteToggle(PlayerInput* in);
u8 PakMenu_OverwriteSelect(PlayerInput* in);
u8 PakMenu_AutoSaveTick(PlayerInput* in);
u8 PakMenu_PakFullUp(PlayerInput* in);
u8 PakMenu_PakFullDown(PlayerInput* in);
u8 Menu_SaveGameState(PlayerInput* in);
u8 PakMenu_DamagedRepair(PlayerInput* in);
u8 PakMenu_DamagedContinue(PlayerInput* in);
u8 PakMenu_NewPakPrev(PlayerInput* in);
u8 PakMenu_NewPakNext(PlayerInput* in);
u8 PakMenu_NewPakSelect(PlayerInput* in);
u8 PakMenu_CheckPaks(PlayerInput* in);
u8 PakMenu_InsertPaksSelect(PlayerInput* in);
