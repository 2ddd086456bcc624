// Pools of fixed-size items chained through their first word, and the
// pointer lists that hold pool items until a frame's graphics task is done.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

struct Pool {
    GamePtr<void> free;  // 0x00 first free item; each free item's first word links the next
    u32 itemSize;        // 0x04
    GamePtr<void> base;  // 0x08 the buffer
    u32 size;            // 0x0C buffer bytes
    u32 sizeFree;        // 0x10 bytes in free items
};
static_assert(sizeof(Pool) == 20 && offsetof(Pool, sizeFree) == 0x10);

// A pointer list: one 64-byte item of the shared pool.
struct Emitter {
    GamePtr<Emitter> next;     // 0x00 next list item, null at the end
    s32 count;                 // 0x04 pointers held in this item
    GamePtr<void> items[14];   // 0x08
};
static_assert(sizeof(Emitter) == 64 && offsetof(Emitter, items) == 8);

GMOR_DECLARE_GLOBAL(Pool, gParticlePool);

// Chains the buffer's whole items in address order. A buffer that holds no
// item, or items too small for the link word, gives an empty pool (logged).
void Pool_Init(Pool* pool, u32 itemSize, void* buffer, u32 bufferSize);
// The first free item, or null when the pool is empty (logged once per caller).
void* Pool_Alloc(Pool* pool);
// Null is ignored.
void Pool_Free(Pool* pool, void* item);
void Pool_GetFree(Pool* pool, u32* bytes, u32* count);

void PtrList_Init(Emitter* list);
// Appends p, taking a further item from gParticlePool when the last is full.
void PtrList_Add(Emitter* list, void* p);
// Frees every pointer of the list to pool (last first in each item) and
// every list item to gParticlePool.
void PtrList_FreeAll(Emitter* list, Pool* pool);
