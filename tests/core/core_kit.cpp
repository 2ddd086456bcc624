/*
 * Builds the game memory that the core's tests and benchmarks start from, and supplies handlers
 * that write down how they were called. Tables are planted at the addresses the game reads them
 * from, and handler records collect in gCalls, which FreshScene empties. The mode table's enter
 * handler reports to the call trace instead. Most set-up enters the game stack by itself, but
 * CoreSystemsWithoutSchedulerThread calls the game directly and so must already be running there.
 */
#include "tests/core/core_kit.h"

#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"

std::string gCalls;
namespace {
constexpr u32 kObjArea = 0x80300000u;
std::string Id(void* obj) { return std::to_string(Port_Rds16(static_cast<u8*>(obj) + 2)); }
}  // namespace

// A row takes 20 bytes: type at 0, paused at 2, a zero at 3, then add, remove, update and draw at
// 4, 8, 12 and 16. The update entry of the second row is thus at offset 20 + 12 = 32.
void PlantTypeTable(std::initializer_list<TypeRow> rows) {
    u32 a = GameAddr::gTypeHandlers;
    for (const TypeRow& r : rows) {
        PlantBE16(a, u16(r.type));
        PlantBE8(a + 2, r.paused);
        PlantBE8(a + 3, 0);
        PlantBE32(a + 4, r.add);
        PlantBE32(a + 8, r.remove);
        PlantBE32(a + 12, r.update);
        PlantBE32(a + 16, r.draw);
        a += 20;
    }
    PlantBE32(GameAddr::gTypeHandlerCount, u32(rows.size()));
}

void FreshScene(void) {
    Wr32(GameAddr::gGame, GameAddr::sGameRecord);
    RunOnGameStack([] { ObjList_Init(&sGameRecord.objList); });
    gCalls.clear();
}

void FreshHeap(void) {
    RunOnGameStack([] { Heap_Init(&gMainHeap, At(0x80137170), 0x80800000 - 0x80137170); });
}

void RecUpdate(void* obj) { gCalls += "u:" + Id(obj) + " "; }
s32 RecRemove(ObjList*, void* obj) {
    gCalls += "r:" + Id(obj) + " ";
    return 7;
}
// The number after the @ is the list's numAll at the moment of the call, so object 7 added while
// it reads 3 gives "a:7@3 ".
void RecAdd(ObjList* list, void* obj) {
    gCalls += "a:" + Id(obj) + "@" + std::to_string(Port_Rds16(&list->numAll)) + " ";
}

// Fills the first 8 bytes of the record: type, id, then the record's own address. Index 2 lands at
// 0x80300020. The id is read back as a signed 16-bit number, so an index above 32767 would print
// as negative.
void* MakeObj(u32 index, s16 type) {
    u8* p = static_cast<u8*>(At(kObjArea + 16 * index));
    Port_Wr16(p, u16(type));
    Port_Wr16(p + 2, u16(index));
    Port_Wr32(p + 4, u32(reinterpret_cast<uintptr_t>(p)));
    return p;
}

#include "game/core/debug.h"
#include "game/core/gfxtask.h"
#include "game/core/sched.h"
#include "src/pool/pool.h"

namespace {
constexpr u32 kModeTable = 0x80320000u;
void RecEnter() {
    std::string s = "enter:" + std::to_string(Port_Rds16(&sGameRecord.mode));
    CallTrace_Note(s.c_str());
}
}  // namespace

void PlantVideoAndTimerTables(void) {
    PlantBEDouble(GameAddr::kFrameSeconds, 1.0);
    PlantBE32(GameAddr::gViResolutionOffsets, 0);
    PlantBE32(GameAddr::gViResolutionOffsets + 4, 8);
    PlantBE32(GameAddr::gViBaseWidths, 320);
    PlantBE32(GameAddr::gViBaseWidths + 4, 640);
    PlantBE32(GameAddr::gViBaseHeights, 240);
    PlantBE32(GameAddr::gViBaseHeights + 4, 480);
    for (u32 i = 0; i < 42; i++) PlantBE32(GameAddr::gViModeTable + 80 * i, i);  // mode type = entry
}

void CoreSystemsWithoutSchedulerThread(void) {
    gInitConfig.heapStart = At(0x80137170);
    gInitConfig.unk4 = 1500;
    gInitConfig.videoMode = 0;
    Heap_Init(&gMainHeap, At(0x80137170), 0x80800000 - 0x80137170);
    // The pool's buffer comes from the main heap, so the heap has to be initialised first.
    void* pool = Mem_AllocAligned(1500 * 64, 15, 0);
    Pool_Init(&gParticlePool, 64, pool, 1500 * 64);
    osScCreate(&gSched, nullptr, 120, 2, 1, 0);
    gSchedCmdQueue = osScGetCmdQ(&gSched);
    DebugMenu_Init(&gDebugMenuRoot);
    DebugMenu_BuildFrameSetup(&gDebugMenuRoot);
    Fb_ForgetHangFramebuffer();
}

void PlantModeTable(void) {
    // A mode has nine 4-byte slots, 36 bytes in all, and slot 8 is the enter handler. For mode 2
    // that is offset 72 + 32 = 104; the other slots are zero.
    for (u32 m = 0; m < 47; m++)
        for (u32 slot = 0; slot < 9; slot++)
            PlantBE32(kModeTable + 36 * m + 4 * slot, slot == 8 ? HostCode(RecEnter) : 0);
    PlantBE32(GameAddr::gModeHandlers, kModeTable);
}
