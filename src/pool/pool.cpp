/*
 * Hands out fixed-size items from a chain threaded through the free items themselves, so
 * allocating and freeing just move the head. The pointer lists build on this: they take their
 * further items from gParticlePool and, when released, return the held pointers to one pool and
 * the list items to that one.
 */
#include "src/pool/pool.h"

#include <cstring>

#include "port/src/log.h"

namespace {
// Callers already told about a full pool: one line per code site.
constexpr int kMaxSites = 32;
uintptr_t sFullSites[kMaxSites];
int sFullSiteCount;

bool firstReportFrom(uintptr_t site) {
    for (int i = 0; i < sFullSiteCount; i++)
        if (sFullSites[i] == site) return false;
    // With the table full a new site is not stored, so it is reported on each failure.
    if (sFullSiteCount < kMaxSites) sFullSites[sFullSiteCount++] = site;
    return true;
}

inline GamePtr<void>& linkOf(void* item) { return *static_cast<GamePtr<void>*>(item); }
}  // namespace

void Pool_Init(Pool* pool, u32 itemSize, void* buffer, u32 bufferSize) {
    // An item under 4 bytes cannot hold the link; this test also keeps a zero size out of the
    // division.
    u32 n = itemSize >= 4 ? bufferSize / itemSize : 0;
    pool->itemSize = itemSize;
    pool->base = buffer;
    pool->size = bufferSize;
    if (n == 0) {
        Port_Log("pool: %u-byte buffer cannot hold %u-byte items; the pool stays empty",
                 bufferSize, itemSize);
        pool->free = nullptr;
        pool->sizeFree = 0;
        return;
    }
    u8* p = static_cast<u8*>(buffer);
    // A 200-byte buffer of 64-byte items gives three, linked 0 to 64 to 128, with 8 bytes unused.
    for (u32 i = 0; i + 1 < n; i++) linkOf(p + i * itemSize) = p + (i + 1) * itemSize;
    linkOf(p + (n - 1) * itemSize) = nullptr;
    pool->free = buffer;
    pool->sizeFree = bufferSize;
}

void* Pool_Alloc(Pool* pool) {
    void* item = pool->free;
    if (!item) {
        uintptr_t site = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
        if (firstReportFrom(site))
            Port_Log("pool: no free %u-byte item in pool %p, from %p", pool->itemSize,
                     static_cast<void*>(pool), reinterpret_cast<void*>(site));
        return nullptr;
    }
    // The item is not cleared: its first word still holds this link.
    pool->free = linkOf(item);
    pool->sizeFree -= pool->itemSize;
    return item;
}

void Pool_Free(Pool* pool, void* item) {
    if (!item) return;
    linkOf(item) = pool->free;
    pool->free = item;
    pool->sizeFree += pool->itemSize;
}

void Pool_GetFree(Pool* pool, u32* bytes, u32* count) {
    u32 n = 0;
    for (void* p = pool->free; p; p = linkOf(p)) n++;
    *count = n;
    *bytes = n * pool->itemSize;
}

void PtrList_Init(Emitter* list) {
    list->next = nullptr;
    list->count = 0;
}

void PtrList_Add(Emitter* list, void* p) {
    Emitter* last = list;
    while (last->next) last = last->next;
    if (last->count >= 14) {
        Emitter* more = static_cast<Emitter*>(Pool_Alloc(&gParticlePool));
        // Without an item the pointer cannot be held: it is dropped (and never
        // returned to its pool) rather than written through null.
        if (!more) return;
        // The stale free-chain link lies where next does; left in place, it would lead the list
        // into free items.
        memset(more, 0, sizeof(Emitter));
        last->next = more;
        last = more;
    }
    last->items[last->count] = p;
    last->count += 1;
}

void PtrList_FreeAll(Emitter* list, Pool* pool) {
    Emitter* e = list;
    while (e) {
        Emitter* next = e->next;  // read first: freeing the item overwrites its link
        s32 n = e->count < 14 ? e->count : 14;
        for (s32 i = n - 1; i >= 0; i--) Pool_Free(pool, e->items[i]);
        // The head goes back too, so it must itself be an item of gParticlePool.
        Pool_Free(&gParticlePool, e);
        e = next;
    }
}
