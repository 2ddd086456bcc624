// The front end's Controller Pak save: the request flags its pak screens
// answer, the note number of the save, and the routines that open the pak,
// load, create and write the save note. Main game thread.
#pragma once
#include "game_addr.h"
#include "port/src/pak.h"
#include "types.h"

GMOR_DECLARE_GLOBAL(u8, gCreditsPending);
GMOR_DECLARE_GLOBAL(u8, gPakLoadRequest);
GMOR_DECLARE_GLOBAL(u8, gPakSaveRequest);
GMOR_DECLARE_GLOBAL(s32, gSaveFileNo);
GMOR_DECLARE_GLOBAL(u8, gPakFirstOpen);
GMOR_DECLARE_GLOBAL(u8, gPakBusy);
GMOR_DECLARE_GLOBAL(s32, gPakFreeBytes);
GMOR_DECLARE_GLOBAL(OSPfsState[16], gSaveSlots);
// The note's identity (cart data).
GMOR_DECLARE_GLOBAL(u16, kNoteCompany);
GMOR_DECLARE_GLOBAL(u32, kNoteGameCode);
GMOR_DECLARE_GLOBAL(u8[16], kNoteGameName);
GMOR_DECLARE_GLOBAL(u8[4], kNoteExtName);

// Pak result codes (the file system's), and the one the save adds.
enum : s32 {
    kPakOk = 0,
    kPakNoPak = 1,
    kPakNewPak = 2,
    kPakInconsistent = 3,
    kPakContFail = 4,
    kPakNoNote = 5,
    kPakBadData = 6,   // also: the note was refused and is kept
    kPakFull = 7,
    kPakDirFull = 8,
    kPakNoteExists = 9,
    kPakIdFatal = 10,
    kPakDevice = 11,
};

// Each routine's error receives the pak result.
// Opens Controller Pak 1 and looks for the save note (its number to
// gSaveFileNo, -1 when absent); 0 only when no pak is inserted.
u8 Pak_Open(s32* error);
// Reads the save note into the game's save block. A note that is not the
// running version's, or whose cup or bomb-tag track is out of range, is
// refused and kept: nothing loaded, error 6, gSaveFileNo -1, and writes over
// it are refused until the player allows it. An all-zero note is empty:
// nothing loaded, error 0.
void Pak_LoadSave(s32* error);
// Creates the 800-byte save note and writes the save block into it.
void Pak_SaveGame(s32* error);
// Writes the save block over the existing save note in one call; error 5
// when the note is not the game's, 6 when it is a refused note.
void Pak_WriteSave(s32* error);
void Pak_FindSave(s32* error);
void Pak_RefreshSaveSlots(void);
void Pak_RepairId(void);
void Save_CopyToGlobal(const u8* note);
// 1 for code 0; else requests the screen that deals with the code.
u8 Pak_HandleError(s32 code);
u8 Cont_AllPaksOk(void);
// The refused note: its number, -1 when none. The player's choices that
// lift the refusal (confirming the overwrite, deleting the note) call
// Save_AllowOverwrite.
s32 Save_RefusedNote(void);
void Save_AllowOverwrite(void);
