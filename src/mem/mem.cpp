/*
 * Wraps the handle-based heap so that callers deal in plain pointers. An allocation takes 4 bytes
 * extra, keeps the handle's word there and returns the address behind it; freeing and shrinking
 * step back 4 bytes to rebuild the handle. The pointer given back must therefore be exactly the
 * one returned.
 */
#include "src/mem/mem.h"

namespace {
typedef void (*HeapAllocFn)(Heap*, HeapBlock*, u32, u32, u32);

void* allocWithWord(HeapAllocFn alloc, u32 size, u32 mask, u32 offset) {
    if (size > kHeapMaxBlock - 4) return nullptr;  // size + 4 must not wrap
    HeapBlock h;
    alloc(&gMainHeap, &h, size + 4, mask, offset);
    if (!h.ptr) return nullptr;
    u32* word = static_cast<u32*>(h.ptr.get());
    *word = h.word;
    return word + 1;
}
}  // namespace

void* Mem_Alloc(u32 size) { return allocWithWord(Heap_Alloc, size, 3, 0); }
void* Mem_AllocAlt(u32 size) { return allocWithWord(Heap_AllocAlt, size, 3, 0); }

void* Mem_AllocAligned(u32 size, u32 mask, u32 offset) {
    // The block sits 4 bytes below the pointer: mask 7, offset 0 asks for a block at 4 modulo 8.
    return allocWithWord(Heap_Alloc, size, mask, (offset - 4) & mask);
}

void* Mem_AllocAlignedAlt(u32 size, u32 mask, u32 offset) {
    return allocWithWord(Heap_AllocAlt, size, mask, (offset - 4) & mask);
}

void Mem_Free(void* p) {
    if (!p) return;
    u32* word = static_cast<u32*>(p) - 1;
    HeapBlock h = {GamePtr<void>(word), *word};
    Heap_Free(&gMainHeap, &h);
}

void Mem_Shrink(void* p, u32 size) {
    if (!p) return;
    u32* word = static_cast<u32*>(p) - 1;
    u32 have = *word >> 8;
    // Word included, rounded up to 4: size 10 needs 16, so a 40-byte block gives back 24.
    u32 need = (size + 7) & ~3u;
    if (have <= need || have - need <= 8) return;
    *word = HeapBlock_Word(need, *word & 0xFF);
    HeapBlock tail = {GamePtr<void>(reinterpret_cast<u8*>(word) + need), HeapBlock_Word(have - need, 0)};
    Heap_Free(&gMainHeap, &tail);
    gMainHeap.numAllocs += 1;  // the tail was never a block of its own
}
