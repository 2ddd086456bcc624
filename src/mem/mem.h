// The allocation layer over the main heap: each allocation carries its
// handle's size-and-pad word in the 4 bytes in front of the pointer, so a
// plain pointer is enough to free or shrink it.
#pragma once
#include "game_addr.h"
#include "src/heap/heap.h"
#include "types.h"

GMOR_DECLARE_GLOBAL(Heap, gMainHeap);
GMOR_DECLARE_GLOBAL(u8, gMemReady);

// First fit, 4-byte aligned. Null when the heap cannot serve the request.
void* Mem_Alloc(u32 size);
// Top-down (temporary buffers stay at the top of the heap). Null when full.
void* Mem_AllocAlt(u32 size);
// The returned pointer p satisfies p & mask == offset; null when nothing fits.
void* Mem_AllocAligned(u32 size, u32 mask, u32 offset);
void* Mem_AllocAlignedAlt(u32 size, u32 mask, u32 offset);
// Null is ignored.
void Mem_Free(void* p);
// Gives back the end of a block beyond size bytes when that frees more than
// 8 bytes; never grows it.
void Mem_Shrink(void* p, u32 size);
