// The game heap: one range of game memory with an address-ordered free list
// whose links live in the free ranges themselves. Allocation is first fit
// from the bottom or top-down from the top; freeing coalesces, so two free
// ranges never touch.
#pragma once
#include <cstddef>
#include "gptr.h"
#include "types.h"

// Written at the start of every free range.
struct FreeBlock {
    u32 size;                // 0x00 bytes of the whole range
    GamePtr<FreeBlock> next; // 0x04 next free range, higher address, or null
};
static_assert(sizeof(FreeBlock) == 8);

struct Heap {
    GamePtr<FreeBlock> free;  // 0x00 lowest free range
    u32 unk4;                 // 0x04 base address
    u32 unk8;                 // 0x08 size in bytes
    u32 bytesFree;            // 0x0C
    s32 numAllocs;            // 0x10 blocks in use
    u32 minFree;              // 0x14 lowest bytesFree seen
};
static_assert(sizeof(Heap) == 24 && offsetof(Heap, minFree) == 0x14);

// One allocation's handle: it owns [ptr - pad, ptr + size).
struct HeapBlock {
    GamePtr<void> ptr;  // 0x00 null when empty
    u32 word;           // 0x04 pad in bits 0-7, size in bits 8-31
};
static_assert(sizeof(HeapBlock) == 8);

enum : u32 {
    kHeapMaxBlock = 0xFFFFFF,  // the 24-bit size field
    kHeapMaxPad = 0xFF,        // the 8-bit pad field
};

inline u32 HeapBlock_Word(u32 size, u32 pad) { return size << 8 | (pad & 0xFF); }

void* HeapBlock_Ptr(HeapBlock* b);
u32 HeapBlock_Size(HeapBlock* b);
u32 HeapBlock_Pad(HeapBlock* b);
void HeapBlock_Clear(HeapBlock* b);

// The whole range becomes one free block.
void Heap_Init(Heap* heap, void* start, u32 size);
// First fit from the bottom: data at an address A with A & mask == offset.
// The handle is {null, 0} when nothing fits, size is 0, or the block or its
// alignment pad cannot be recorded in the handle.
void Heap_Alloc(Heap* heap, HeapBlock* out, u32 size, u32 mask, u32 offset);
// Top-down: from the highest free range that fits; same results.
void Heap_AllocAlt(Heap* heap, HeapBlock* out, u32 size, u32 mask, u32 offset);
// Returns the handle's range to the free list; ignores an empty handle and
// clears the handle.
void Heap_Free(Heap* heap, HeapBlock* b);
// Gives back the tail beyond newSize (rounded up to 4) when it is more than
// 8 bytes; 0 frees the whole block. Never grows a block.
void Heap_Shrink(Heap* heap, HeapBlock* b, u32 newSize);
// Counts the free list from its head: *bytes their sizes, *blocks their number.
void Heap_GetFree(FreeBlock* head, s32* bytes, s32* blocks);
