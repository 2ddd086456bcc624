/*
 * Hands out and takes back pieces of one memory range, keeping the unused pieces in an
 * address-sorted linked list. Heap_Init has to run first, since it writes the first list entry and
 * the counters. Both allocators search that list, cut a piece from the low or high end of a free
 * range and finish in takeBlock, which fills the caller's handle. Heap_Free recovers the piece's
 * extent from that handle, and Heap_Shrink uses it to release a tail.
 */
#include "src/heap/heap.h"

#include "port/src/log.h"
#include "port/src/shadow.h"

namespace {
inline u8* bytesOf(const void* p) { return static_cast<u8*>(const_cast<void*>(p)); }

// pad + size must be the full extent taken off the list, slack included, because Heap_Free later
// adds the same sum back to bytesFree.
void takeBlock(Heap* heap, HeapBlock* out, u8* ptr, u32 pad, u32 size) {
    out->ptr = ptr;
    out->word = HeapBlock_Word(size, pad);
    // Fresh heap bytes hold native values from now on, whatever lay there.
    Port_MarkNative(ptr, size);
    heap->bytesFree -= pad + size;
    heap->numAllocs += 1;
    if (heap->bytesFree < heap->minFree) heap->minFree = heap->bytesFree;
}

void clearHandle(HeapBlock* b) {
    b->ptr = nullptr;
    b->word = 0;
}
}  // namespace

void* HeapBlock_Ptr(HeapBlock* b) { return b->ptr; }
u32 HeapBlock_Size(HeapBlock* b) { return b->word >> 8; }
u32 HeapBlock_Pad(HeapBlock* b) { return b->word & 0xFF; }
void HeapBlock_Clear(HeapBlock* b) { clearHandle(b); }

void Heap_Init(Heap* heap, void* start, u32 size) {
    FreeBlock* f = static_cast<FreeBlock*>(start);
    f->size = size;
    f->next = nullptr;
    heap->free = f;
    heap->unk4 = GamePtr<void>::toAddr(start);
    heap->unk8 = size;
    heap->bytesFree = size;
    heap->minFree = size;
    heap->numAllocs = 0;
}

void Heap_Alloc(Heap* heap, HeapBlock* out, u32 size, u32 mask, u32 offset) {
    clearHandle(out);
    if (size == 0 || size > kHeapMaxBlock) return;
    if (mask > kHeapMaxPad) {
        // The pad in front of the data is recorded in 8 bits.
        static bool logged;
        if (!logged) Port_Log("heap: alignment mask 0x%X refused (at most 0xFF)", mask);
        logged = true;
        return;
    }
    u32 s = (size + 3) & ~3u;
    // link is the field that points at b, either heap->free or the previous range's next, so
    // removing the first range needs no special case.
    GamePtr<FreeBlock>* link = &heap->free;
    for (FreeBlock* b = heap->free; b; link = &b->next, b = b->next) {
        u32 at = GamePtr<void>::toAddr(b) & mask;
        // With mask 0xF, offset 0 and a range at 0x1008, at is 8 and pad is 16 - 8 = 8, which puts
        // the data at 0x1010.
        u32 pad = offset >= at ? offset - at : mask + 1 + offset - at;
        if (pad > kHeapMaxPad || pad + s > b->size) continue;
        u32 whole = b->size;
        // For whole 0x48, pad 8 and s 0x3C only 4 bytes would remain, less than a FreeBlock, so s
        // grows to 0x40.
        if (whole < pad + s + 8) {
            *link = b->next;  // too small to leave a free range behind: take it all
            s = whole - pad;
        } else {
            FreeBlock* rest = reinterpret_cast<FreeBlock*>(bytesOf(b) + pad + s);
            rest->size = whole - s - pad;
            rest->next = b->next;
            *link = rest;
        }
        takeBlock(heap, out, bytesOf(b) + pad, pad, s);
        return;
    }
}

void Heap_AllocAlt(Heap* heap, HeapBlock* out, u32 size, u32 mask, u32 offset) {
    clearHandle(out);
    if (size == 0 || size > kHeapMaxBlock || !heap->free) return;
    FreeBlock* win = nullptr;
    GamePtr<FreeBlock>* winLink = nullptr;
    u32 winS = 0, winX = 0, winPad = 0;
    GamePtr<FreeBlock>* link = &heap->free;
    for (FreeBlock* b = heap->free; b; link = &b->next, b = b->next) {
        if (b->size < size) continue;
        u32 end = GamePtr<void>::toAddr(b) + b->size;
        u32 s0 = end - size;
        s32 d = static_cast<s32>(s0 & mask) - static_cast<s32>(offset);
        // Rounds down to the alignment: end 0x2000, size 0x64, mask 0xF and offset 0 give s0
        // 0x1F9C, d 12 and start 0x1F90. The slack above the data joins the block's size, here
        // 0x70.
        u32 start = d >= 0 ? s0 - static_cast<u32>(d) : s0 - (mask + 1 + static_cast<u32>(d));
        u32 x = end - start;
        u32 pad = start & 3;
        if (x + pad > b->size) continue;
        win = b;  // the free list is in address order: the last candidate is the highest
        winLink = link;
        winS = start;
        winX = x;
        winPad = pad;
    }
    if (!win) return;
    if (win->size < winX + winPad + 8) {
        *winLink = win->next;
        // The few bytes below the data become pad, so freeing restores the range from its first
        // byte.
        winPad = winS - GamePtr<void>::toAddr(win);
    } else {
        // Cutting from the top leaves the range's header and links where they are.
        win->size -= winX + winPad;
    }
    takeBlock(heap, out, reinterpret_cast<u8*>(uintptr_t(winS)), winPad, winX);
}

void Heap_Free(Heap* heap, HeapBlock* b) {
    if (!b->ptr) return;
    u32 pad = b->word & 0xFF;
    u32 n = ((b->word >> 8) + pad) & 0xFFFFFF;
    FreeBlock* p = reinterpret_cast<FreeBlock*>(bytesOf(b->ptr.get()) - pad);
    u32 pAddr = GamePtr<void>::toAddr(p);

    FreeBlock* prev = nullptr;
    FreeBlock* next = heap->free;
    while (next && GamePtr<void>::toAddr(next) < pAddr) {
        prev = next;
        next = next->next;
    }
    // Joining prev may close the gap up to next, so that side is tested again with the grown size.
    if (prev && GamePtr<void>::toAddr(prev) + prev->size == pAddr) {
        prev->size += n;
        if (next && GamePtr<void>::toAddr(prev) + prev->size == GamePtr<void>::toAddr(next)) {
            prev->size += next->size;
            prev->next = next->next;
        }
    } else {
        if (next && pAddr + n == GamePtr<void>::toAddr(next)) {
            p->size = n + next->size;
            p->next = next->next;
        } else {
            p->size = n;
            p->next = next;
        }
        if (prev) prev->next = p;
        else heap->free = p;
    }
    heap->bytesFree += n;
    heap->numAllocs -= 1;
    clearHandle(b);
}

void Heap_Shrink(Heap* heap, HeapBlock* b, u32 newSize) {
    if (!b->ptr) return;
    u32 want = (newSize + 3) & ~3u;
    if (want == 0) {
        Heap_Free(heap, b);
        return;
    }
    u32 size = b->word >> 8;
    // A size of 0x40 cut to 0x31 rounds to 0x34 and frees 12 bytes; cut to 0x35 it keeps all 0x40.
    if (size <= want || size - want <= 8) return;
    HeapBlock tail = {GamePtr<void>(bytesOf(b->ptr.get()) + want), HeapBlock_Word(size - want, 0)};
    b->word = HeapBlock_Word(want, b->word & 0xFF);
    Heap_Free(heap, &tail);
    heap->numAllocs += 1;  // the tail was never a block of its own: the count stays true
}

// Walks the links instead of using the running counter; a null head gives 0 and 0.
void Heap_GetFree(FreeBlock* head, s32* bytes, s32* blocks) {
    u32 sum = 0;
    s32 n = 0;
    for (FreeBlock* f = head; f; f = f->next) {
        sum += f->size;
        n++;
    }
    *bytes = static_cast<s32>(sum);
    *blocks = n;
}
