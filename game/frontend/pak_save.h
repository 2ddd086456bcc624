// The front end's Controller Pak save: the request flags its pak screens
// answer, the note number of the save, and the routines that open the pak,
// load, create and write the save note. Main game thread.
#pragma once
#include "game_addr.h"
#include "types.h"

GMOR_DECLARE_GLOBAL(u8, gCreditsPending);
GMOR_DECLARE_GLOBAL(u8, gPakLoadRequest);
GMOR_DECLARE_GLOBAL(u8, gPakSaveRequest);
GMOR_DECLARE_GLOBAL(s32, gSaveFileNo);

// Each routine's error receives the pak result (0 done, 1 no pak, 5 no save
// note, other file-system codes as they come).
// Opens Controller Pak 1 and looks for the save note (its number to
// gSaveFileNo, -1 when absent); 0 only when no pak is inserted.
u8 Pak_Open(s32* error);
// Reads the save note into the game's save block; a note of another version
// is deleted and the error left at 5.
void Pak_LoadSave(s32* error);
// Creates the 800-byte save note and writes the save block into it.
void Pak_SaveGame(s32* error);
// Writes the save block over the existing save note.
void Pak_WriteSave(s32* error);
