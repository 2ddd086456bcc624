// Fixtures for the game core's tests: the type-handler table planted in cart
// order, a fresh scene record, and handlers that record their calls.
#pragma once
#include <string>

#include "game/core/game.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"

inline void* At(u32 addr) { return reinterpret_cast<void*>(uintptr_t(addr)); }
inline u32 Rd32(u32 addr) { return Port_Rd32(At(addr)); }
inline s16 Rds16(const void* p) { return Port_Rds16(p); }
inline void Wr32(u32 addr, u32 v) { Port_Wr32(At(addr), v); }

// The N64 code address of a host function (host code lies below 4 GB).
template <typename F>
u32 HostCode(F* f) {
    return u32(reinterpret_cast<uintptr_t>(f));
}

struct TypeRow {
    s16 type;
    u8 paused;
    u32 add, remove, update, draw;
};
// Plants rows of gTypeHandlers and the count behind them, as the cart has them.
void PlantTypeTable(std::initializer_list<TypeRow> rows);
// gGame names the scene record; its object list is fresh and its clock runs.
void FreshScene(void);
// The main heap over its usual range.
void FreshHeap(void);

// What the recording handlers saw, in order ("u:7 r:9 ...": event and object id).
extern std::string gCalls;
void RecUpdate(void* obj);
s32 RecRemove(ObjList* list, void* obj);
void RecAdd(ObjList* list, void* obj);
// Object records: a header of the given type and id in RAM, 16 bytes apart.
void* MakeObj(u32 index, s16 type);

// Cart values the frame path reads: the frame seconds, base sizes 320 x 240
// for resolution 0 and 640 x 480 for 1, resolution offsets 0 and 8.
void PlantVideoAndTimerTables(void);
// On a game thread: the main heap, the shared pool, the scheduler's queues
// (no scheduler thread) and the graphics task system, as the systems' start
// leaves them.
void CoreSystemsWithoutSchedulerThread(void);
// A mode-handler table whose enter entries note "enter:<mode>" in the call trace.
void PlantModeTable(void);
