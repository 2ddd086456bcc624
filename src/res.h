// The resource table: per resource id, where its bytes lie (the cart's
// resource blob, or a file of the ROM archive) and which functions load and
// release it; reference-counted instances; cartridge DMA into game memory.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

// A node of an instance list (heap-allocated).
struct LNode {
    u32 value;
    GamePtr<LNode> next;
};
static_assert(sizeof(LNode) == 8);

// One row of the resource table in the game data.
struct ResType {
    s32 id;
    u32 offset;  // blob offset (also the base of pointers inside), or file name address
    u32 root;    // blob offset of the root record, or root symbol name address
    CodeAddr<void*(s32)> create;
    CodeAddr<void(void*)> destroy;
    GamePtr<LNode> list;  // instances held, newest first
    u32 size;
    s32 count;
};
static_assert(sizeof(ResType) == 32 && offsetof(ResType, create) == 0x0C &&
              offsetof(ResType, list) == 0x14 && offsetof(ResType, count) == 0x1C);

enum : u32 {
    kResBlobRom = 0xC2680u,    // the resource blob in the cart image
    kResBlobSize = 0x839F30u,  // ends at 0x8FC5B0
    kDmaChunk = 8192u,
};

GMOR_DECLARE_GLOBAL(ResType[], gResTypes);
GMOR_DECLARE_GLOBAL(s32, gNumResTypes);
GMOR_DECLARE_GLOBAL(u8, gResForceLoad);
// The game's DMA reply queue (50 messages), for the ROM copies of other modules.
GMOR_DECLARE_GLOBAL(OSMesgQueue, gDmaReplyQueue);
GMOR_DECLARE_GLOBAL(OSMesg[50], gDmaReplyMsgs);

ResType* Res_Find(s32 id);
ResType* Res_FindType(void* instance);
void* Res_Get(s32 id);
s32 Res_Release(s32 id);
void Res_ReleaseInstance(void* instance);
void Res_Load(s32 id, void* dst);
void Res_ComputeSizes(void);
void Res_FreeAll(void);
u32 Res_GetSize(s32 id);
u32 Res_GetBase(s32 id);
u32 Res_GetRootOffset(s32 id);
u32 Res_GetBaseOf(void* instance);
u32 Res_GetRootOffsetOf(void* instance);
void* Res_GetEnd(void* instance);
u32 Res_Rebase(u32 value, u32 oldBase, u32 newBase);
void Res_SetForceLoad(void);
void Res_ClearForceLoad(void);
void* Res_LoadAlloc(s32 id);
void Res_FreeLoaded(void* instance);

void List_Push(GamePtr<LNode>* list, u32 value);
void List_Remove(GamePtr<LNode>* list, u32 value);
s32 List_Contains(GamePtr<LNode>* list, u32 value);
void List_MoveNodeById(GamePtr<LNode>* from, GamePtr<LNode>* to, u32 value);

// Starts the cartridge DMA manager and the game's DMA reply queue.
void Dma_InitPiManager(void);
// Copies size bytes of the cart image at rom into dst, 8 KB per DMA.
void Dma_LoadAndFlush(void* dst, u32 rom, u32 size);
