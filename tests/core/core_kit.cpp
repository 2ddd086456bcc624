#include "tests/core/core_kit.h"

#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"

std::string gCalls;
namespace {
constexpr u32 kObjArea = 0x80300000u;
std::string Id(void* obj) { return std::to_string(Port_Rds16(static_cast<u8*>(obj) + 2)); }
}  // namespace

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
void RecAdd(ObjList* list, void* obj) {
    gCalls += "a:" + Id(obj) + "@" + std::to_string(Port_Rds16(&list->numAll)) + " ";
}

void* MakeObj(u32 index, s16 type) {
    u8* p = static_cast<u8*>(At(kObjArea + 16 * index));
    Port_Wr16(p, u16(type));
    Port_Wr16(p + 2, u16(index));
    Port_Wr32(p + 4, u32(reinterpret_cast<uintptr_t>(p)));
    return p;
}
