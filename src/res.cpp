/*
 * Serves resources by id from a table whose rows carry the load and release functions, a count of
 * holders and a list of live instances. Res_Get and the release functions keep count and list in
 * step with create and destroy, while Res_Load copies a row's raw bytes from the cart through
 * Dma_LoadAndFlush. That copy needs Dma_InitPiManager to have run, and it relies on the row sizes
 * that Res_ComputeSizes fills in.
 */
#include "src/res.h"

#include "port/src/log.h"
#include "port/src/os_hw.h"
#include "port/src/shadow_reads.h"
#include "src/mem/mem.h"

GMOR_DECLARE_GLOBAL(OSMesgQueue, gPiCmdQueue);
GMOR_DECLARE_GLOBAL(OSMesg[16], gPiCmdMsgs);

// Rows of the table as the cart gives them; a count outside [0, the rows
// that fit before the next game data] is treated as no rows at all.
static s32 rowCount(void) {
    s32 n = gNumResTypes;
    constexpr s32 kMaxRows = s32((GameAddr::gNumResTypes - GameAddr::gResTypes) / sizeof(ResType));
    return n < 0 || n > kMaxRows ? 0 : n;
}

ResType* Res_Find(s32 id) {
    Port_CartReadsNoteResource(id);
    s32 n = rowCount();
    for (s32 i = 0; i < n; i++)
        if (gResTypes[i].id == id) return &gResTypes[i];
    return nullptr;
}

ResType* Res_FindType(void* instance) {
    s32 n = rowCount();
    // Lists hold 32-bit game addresses, so the host pointer is converted before comparing.
    u32 v = GamePtr<void>::toAddr(instance);
    for (s32 i = 0; i < n; i++)
        if (List_Contains(&gResTypes[i].list, v)) return &gResTypes[i];
    return nullptr;
}

void* Res_Get(s32 id) {
    ResType* r = Res_Find(id);
    if (!r) return nullptr;
    // A held resource is shared: the newest instance is returned and only the count rises. With
    // gResForceLoad set, a further instance is created and becomes the list's head.
    if (!gResForceLoad && r->count > 0) {
        r->count++;
        return r->list ? reinterpret_cast<void*>(uintptr_t(r->list->value)) : nullptr;
    }
    void* inst = r->create(id);
    List_Push(&r->list, GamePtr<void>::toAddr(inst));
    r->count++;
    return inst;
}

s32 Res_Release(s32 id) {
    ResType* r = Res_Find(id);
    if (!r) return 0;
    if (r->count > 1) {
        // The head stays because Res_Get shares it out. With a single shared instance nothing is
        // destroyed: a count of 3 just becomes 2.
        if (r->list && r->list->next) {  // the second-newest instance goes
            LNode* second = r->list->next;
            r->destroy(reinterpret_cast<void*>(uintptr_t(second->value)));
            r->list->next = second->next;
            Mem_Free(second);
        }
        return --r->count;
    }
    // Count 1 (or an over-release): the last instance goes; with nothing
    // held nothing is destroyed.
    if (r->list) {
        // Copied out first, since List_Remove frees the node that holds it.
        u32 v = r->list->value;
        r->destroy(reinterpret_cast<void*>(uintptr_t(v)));
        List_Remove(&r->list, v);
    }
    r->count = 0;
    return 0;
}

// Works like Res_Release but starts from the instance, and while several are listed it destroys
// the one given, not the second-newest.
void Res_ReleaseInstance(void* instance) {
    ResType* r = Res_FindType(instance);
    if (!r) return;
    u32 v = GamePtr<void>::toAddr(instance);
    if (r->count > 1) {
        if (r->list && r->list->next) {
            r->destroy(instance);
            List_Remove(&r->list, v);
        }
        r->count--;
        return;
    }
    if (r->list) r->destroy(reinterpret_cast<void*>(uintptr_t(r->list->value)));
    List_Remove(&r->list, v);
    r->count = 0;
}

// The offset is checked before it is subtracted from the blob size, so neither the subtraction nor
// a huge row size can wrap past the limit.
void Res_Load(s32 id, void* dst) {
    ResType* r = Res_Find(id);
    if (!r) {
        Port_Log("Res_Load: no resource %d (0x%X), from %p", id, u32(id), __builtin_return_address(0));
        return;
    }
    // The blob is the only source: a row whose bytes would lie outside it
    // copies nothing.
    if (r->offset > kResBlobSize || r->size > kResBlobSize - r->offset) {
        Port_Log("Res_Load: resource %d lies outside the resource blob (0x%X + 0x%X)", id, r->offset,
                 r->size);
        return;
    }
    Dma_LoadAndFlush(dst, kResBlobRom + r->offset, r->size);
}

void Res_ComputeSizes(void) {
    // A row's bytes run to the next row that lies in the blob: file rows hold
    // a name address in place of an offset and are skipped. Sizes of file
    // rows are never read; they get 0.
    s32 n = rowCount();
    for (s32 i = 0; i < n; i++) {
        ResType& r = gResTypes[i];
        if (r.offset >= kResBlobSize) {
            r.size = 0;
            continue;
        }
        u32 end = kResBlobSize;
        for (s32 j = i + 1; j < n; j++)
            if (gResTypes[j].offset < kResBlobSize) {
                end = gResTypes[j].offset;
                break;
            }
        // Offsets 0x100 and 0x180 with a file row between them give the first row 0x80 bytes; the
        // last blob row runs to the blob's end.
        r.size = end >= r.offset ? end - r.offset : 0;
    }
}

// Frees the list nodes and zeroes the counts without calling destroy; the instances themselves are
// left as they are.
void Res_FreeAll(void) {
    s32 n = rowCount();
    for (s32 i = 0; i < n; i++) {
        ResType& r = gResTypes[i];
        for (LNode* p = r.list; p;) {
            LNode* next = p->next;
            Mem_Free(p);
            p = next;
        }
        r.list = nullptr;
        r.count = 0;
    }
}

u32 Res_GetSize(s32 id) {
    ResType* r = Res_Find(id);
    return r ? r->size : 0;
}
u32 Res_GetBase(s32 id) {
    ResType* r = Res_Find(id);
    return r ? r->offset : 0;
}
u32 Res_GetRootOffset(s32 id) {
    ResType* r = Res_Find(id);
    return r ? r->root : 0;
}
u32 Res_GetBaseOf(void* instance) {
    ResType* r = Res_FindType(instance);
    return r ? r->offset : 0;
}
u32 Res_GetRootOffsetOf(void* instance) {
    ResType* r = Res_FindType(instance);
    return r ? r->root : 0;
}
void* Res_GetEnd(void* instance) {
    if (!instance) return nullptr;
    ResType* r = Res_FindType(instance);
    if (!r) return nullptr;
    // Both fields are blob offsets, so their difference is the root record's place within the
    // loaded copy: offset 0x1000 and root 0x1F00 give instance + 0xF00.
    return static_cast<u8*>(instance) + (r->root - r->offset);
}
// Keeps the distance from the base: 0x1010 moved from 0x1000 to 0x5000 becomes 0x5010. A zero new
// base gives 0.
u32 Res_Rebase(u32 value, u32 oldBase, u32 newBase) { return newBase ? value - oldBase + newBase : 0; }
void Res_SetForceLoad(void) { gResForceLoad = 1; }
void Res_ClearForceLoad(void) { gResForceLoad = 0; }

void* Res_LoadAlloc(s32 id) {
    // Mask 7 with offset 0 gives the 8-byte alignment that cartridge DMA needs of its destination.
    void* p = Mem_AllocAligned(Res_GetSize(id), 7, 0);
    if (p) Res_Load(id, p);
    return p;
}
void Res_FreeLoaded(void* instance) { Mem_Free(instance); }

void List_Push(GamePtr<LNode>* list, u32 value) {
    LNode* n = static_cast<LNode*>(Mem_Alloc(sizeof(LNode)));
    if (!n) return;
    n->value = value;
    n->next = *list;
    *list = n;
}

void List_Remove(GamePtr<LNode>* list, u32 value) {
    // p is the link leading to the node, so the head and inner nodes unlink alike. Only the first
    // match goes.
    for (GamePtr<LNode>* p = list; *p; p = &(*p)->next) {
        LNode* n = *p;
        if (n->value == value) {
            *p = n->next;
            Mem_Free(n);
            return;
        }
    }
}

s32 List_Contains(GamePtr<LNode>* list, u32 value) {
    for (LNode* n = *list; n; n = n->next)
        if (n->value == value) return 1;
    return 0;
}

// Relinks the existing node at the head of the other list, so nothing is allocated and the move
// cannot run out of memory.
void List_MoveNodeById(GamePtr<LNode>* from, GamePtr<LNode>* to, u32 value) {
    for (GamePtr<LNode>* p = from; *p; p = &(*p)->next) {
        LNode* n = *p;
        if (n->value == value) {
            *p = n->next;
            n->next = *to;
            *to = n;
            return;
        }
    }
}

void Dma_InitPiManager(void) {
    osCreateMesgQueue(&gDmaReplyQueue, gDmaReplyMsgs, 50);
    osCreatePiManager(150, &gPiCmdQueue, gPiCmdMsgs, 16);
}

void Dma_LoadAndFlush(void* dst, u32 rom, u32 size) {
    OSIoMesg io;
    OSMesg buf;
    OSMesgQueue q;
    // A one-message queue is enough because each DMA is awaited before the next starts; this also
    // keeps the stack's io in use no longer than the call.
    osCreateMesgQueue(&q, &buf, 1);
    // Dirty lines go to memory before the DMA, since one written back later would overwrite loaded
    // bytes.
    osWritebackDCacheAll();
    osInvalDCache(dst, s32(size));
    osInvalICache(dst, s32(size));
    u8* d = static_cast<u8*>(dst);
    for (u32 left = size; left;) {
        // 20000 bytes go as 8192, 8192 and 3616; a size of 0 starts no DMA.
        u32 n = left < kDmaChunk ? left : kDmaChunk;
        osPiStartDma(&io, 0, OS_READ, rom, d, n, &q);
        osRecvMesg(&q, nullptr, OS_MESG_BLOCK);
        d += n;
        rom += n;
        left -= n;
    }
    // Drops lines fetched while the copy was running, which could hold old bytes; the instruction
    // cache matters when the block is code.
    osInvalDCache(dst, s32(size));
    osInvalICache(dst, s32(size));
}
