// Functions of the block the game loads at run time, reached by code address:
// host versions of the block's three routines.
#pragma once
#include "types.h"
#include "ultra64.h"

// The pointer given, unchanged.
u32 Ovl_ReturnArg(u32 arg);
// Appends the standard render set-up and a call of the block's display list
// (N64 0x801360D8) at gfx; returns the new end. The object is not read.
Gfx* Ovl_AppendDl(void* obj, Gfx* gfx);
// The resource loaded into a block of its size from the game heap; null
// (nothing loaded) when the heap has no room.
void* Ovl_ResLoadAlloc(s32 id);
