/*
 * Builds computer drivers from profile resources and hands them to the race's cars. AiDriver_Load
 * reads a profile into a temporary block, has Obj_CreateFromCfg make a controller from it and adds
 * that to the object list. Race_AssignSlotObjects later finds the controllers by scanning the
 * list, so the profiles must be loaded and the cars in place before it runs. It also fills the
 * lane tables, and a car that matches no controller is left with a null driver.
 */
#include "game/race/ai_driver.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/race/ai_target.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "port/src/log.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {

enum : s32 { kProfileBytes = s32(sizeof(DriverProfile)) };

// The extra car types 12-23 of the doubled field reuse the drivers of 0-11.
bool matches(const AiController* ai, const Car* car, s32 index, bool teamOfTwo) {
    // In the two-player team flags game the id is compared with the car's slot in the race, not
    // with its type.
    if (teamOfTwo) return ai->driverId == index;
    // A car of type 14 accepts driver 14 as well as driver 2.
    return ai->driverId == car->id || (car->id >= kDriverProfileCount && ai->driverId == car->id - kDriverProfileCount);
}

// Looks only at slots below index, which the assignment loop has already settled; later slots may
// still hold pointers from before this run.
bool heldByEarlierCar(const Race* race, s32 index, const AiController* ai) {
    for (s32 j = 0; j < index; j++) {
        const Car* c = race->cars[j];
        if (c && c->driver.get() == ai) return true;
    }
    return false;
}

s32 collectControllers(AiController** out) {
    Game* g = gGame;
    if (!g) return 0;
    ObjList* list = &g->objList;
    s32 n = 0;
    // The stored count is capped so that the scan stays inside the array.
    const s32 all = list->numAll < kObjAllMax ? s32(list->numAll) : s32(kObjAllMax);
    for (s32 i = 0; i < all && n < kAiCollectMax; i++) {
        ObjHeader* h = static_cast<ObjHeader*>(list->all[i].get());
        if (h && h->type == kObjTypeAiDriver) out[n++] = reinterpret_cast<AiController*>(h);
    }
    return n;
}

}  // namespace

// The controller belongs to the caller, which must add it to the object list or free it. The
// profile's values are copied, so the profile can go as soon as this returns.
AiController* Obj_CreateFromCfg(DriverProfile* p) {
    AiController* ai = static_cast<AiController*>(Mem_Alloc(sizeof(AiController)));
    if (!ai) return nullptr;
    // The target and every runtime field start at zero rather than with
    // whatever the heap held.
    __builtin_memset(ai, 0, sizeof *ai);
    ai->header.type = kObjTypeAiDriver;
    ai->header.id = s16(Obj_NextId());
    ai->header.self = ai;
    ai->driverId = p->driverId;
    ai->wander = p->wander;
    // The lane indexes the 20 lanes of a lane-table row.
    s32 lane = p->lane;
    // A lane of 25 becomes 19 and a lane of -3 becomes 0.
    ai->lane = lane < 0 ? 0 : lane > kAiLaneCount - 1 ? kAiLaneCount - 1 : lane;
    ai->thinkCounter = p->thinkPhase;
    ai->damageFromTarget = p->damageFromTarget;
    ai->switchRange = p->switchRange;
    ai->closeRange = p->closeRange;
    ai->fleeHealth = p->fleeHealth;
    ai->switchToNearer = p->switchToNearer;
    ai->switchToWeaker = p->switchToWeaker;
    ai->spare48 = p->spare;
    ai->strategy = p->strategy;
    ai->interest = p->interest;
    ai->interestReset = p->interest;
    ai->keepCountdown = p->keepPeriod;
    ai->keepPeriod = p->keepPeriod;
    // The override is applied once, at creation, so the game type and subtype must be set before
    // the profiles are loaded.
    if (gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeBombTag) {
        ai->switchRange = 500.0f;
        ai->switchToNearer = 1;
    }
    return ai;
}

AiController* AiDriver_Load(s32 id) {
    u32 size = Res_GetSize(id);
    if (size < u32(kProfileBytes)) {
        Port_Log("ai: driver profile %d is %u bytes, under the %d a profile holds; no driver from it", id, size,
                 kProfileBytes);
        return nullptr;
    }
    // The copy takes the resource's whole size: a row spaced wider than a
    // profile never writes past its block.
    HeapBlock block = {};
    Heap_AllocAlt(&gMainHeap, &block, size, 7, 0);
    DriverProfile* profile = static_cast<DriverProfile*>(HeapBlock_Ptr(&block));
    if (!profile) {
        Port_Log("ai: no memory for driver profile %d", id);
        return nullptr;
    }
    Res_Load(id, profile);
    AiController* ai = Obj_CreateFromCfg(profile);
    // Released before the null check so that success and failure both give the block back.
    Heap_Free(&gMainHeap, &block);
    if (!ai) {
        Port_Log("ai: no memory for the driver of profile %d", id);
        return nullptr;
    }
    // A controller outside the object list would never be freed.
    if (ObjList_Add(ai) != 0) {
        Port_Log("ai: the scene holds no more objects; driver of profile %d dropped", id);
        AiDriver_Free(ai);
        return nullptr;
    }
    return ai;
}

void AiDriver_Free(AiController* ai) { Mem_Free(ai); }

void AiDriver_LoadAll(void) {
    // The results are dropped because the set-up finds the controllers through the object list.
    for (s32 i = 0; i < kDriverProfileCount; i++) Res_Get(kDriverProfileFirst + i);
    Port_FieldLoadDrivers();
}

void InitLookupTables(void) {
    // The counts must add up to 100, the size of gAiLaneJitter: fewer would leave entries unset
    // and more would write past its end. Half the draws keep the lane, and the shifts to either
    // side balance.
    static const struct {
        s32 count, value;
    } kJitter[] = {{50, 0}, {15, 1}, {15, -1}, {10, 2}, {10, -2}};
    s32 k = 0;
    for (const auto& run : kJitter)
        for (s32 i = 0; i < run.count; i++) gAiLaneJitter[k++] = run.value;
    for (s32 row = 0; row < kAiLaneRows; row++) {
        s32* lanes = gAiLaneTable[row];
        const s32 p = kAiLaneCentres[row];
        lanes[9] = p;
        lanes[10] = p;
        // Neither edge lane lies on the road's edge point itself.
        for (s32 e = 8; e >= 0; e--) {
            // Integer division sets the step. A centre of 50 steps by 5, so lane 0 is at 5 and
            // lane 19 at 95. A centre of 45 brings lane 0 to exactly 0, which becomes 1.
            lanes[e] = lanes[e + 1] - p / 9;
            if (lanes[e] == 0) lanes[e] = 1;
        }
        for (s32 e = 11; e < kAiLaneCount; e++) {
            // The upper half has its own step: a centre of 46 steps by 6 and brings lane 19 to
            // 100, which becomes 99.
            lanes[e] = lanes[e - 1] + (100 - p) / 9;
            if (lanes[e] == 100) lanes[e] = 99;
        }
    }
}

void Race_ResetIdTables(void) {
    for (s32& w : gRaceIdTableA) w = -1;
    for (s32& w : gRaceIdTableB) w = -1;
}

void Race_AssignSlotObjects(void) {
    InitLookupTables();
    AiController* found[kAiCollectMax];
    const s32 n = collectControllers(found);
    Race* race = Race_Get();
    if (!race) return;
    const bool teamOfTwo = gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeTeamFlags &&
                           gRaceSetupPlayers == 2;
    const s32 cars = race->carCount < kRaceMaxCars ? race->carCount : kRaceMaxCars;
    for (s32 i = 0; i < cars; i++) {
        Car* car = race->cars[i];
        if (!car) continue;
        // Cleared first, so a car that finds no match does not keep an old controller.
        car->driver = nullptr;
        AiController* ai = nullptr;
        // Pass 1 takes a controller no earlier car holds; pass 2 lets a car
        // share one when its type has fewer controllers than cars.
        for (s32 k = 0; k < n && !ai; k++)
            if (!heldByEarlierCar(race, i, found[k]) && matches(found[k], car, i, teamOfTwo)) ai = found[k];
        // Cars that share a controller also share its target, aim and state, since they all point
        // at the same record.
        for (s32 k = 0; k < n && !ai; k++)
            if (matches(found[k], car, i, teamOfTwo)) ai = found[k];
        if (!ai) continue;
        // Attached before Ai_PickTarget, which is given only the car.
        car->driver = ai;
        if (race->arena == 0) {
            ai->state = kAiStateFollow;
        } else {
            Ai_PickTarget(car);
            // Set after the pick, so the driver starts in the chase state whatever the pick did.
            ai->state = kAiStateChase;
        }
    }
}
