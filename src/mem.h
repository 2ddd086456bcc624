// The game's allocation wrappers over the main heap. Every returned pointer
// lies in the memory image; exhaustion gives null.
#pragma once
#include "types.h"

// First fit from the bottom of the main heap (size + 4 bytes taken).
void* Mem_Alloc(u32 size);
// The same from the top of the heap, for temporary buffers.
void* Mem_AllocAlt(u32 size);
// A pointer p with (p AND mask) = offset, or null when nothing fits.
void* Mem_AllocAligned(u32 size, u32 mask, u32 offset);
void* Mem_AllocAlignedAlt(u32 size, u32 mask, u32 offset);
// Frees a pointer returned by one of the above; null is ignored.
void Mem_Free(void* p);
