/*
 * Creates, finds and frees the running race's record, and translates between car ids and race
 * slots. Race_Create hangs the record on the scene, where Race_Get looks it up through gGame. Slot
 * lookups search gFieldCarIds, except in a team game, where the id already is the slot.
 */
#include "game/race/race.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/standings.h"
#include "game/scene/flare.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "src/mem/mem.h"

Race* Race_Get(void) {
    Game* game = gGame;
    return game ? static_cast<Race*>(game->race) : nullptr;
}

// The whole record is zeroed, the car table included: a race built over a
// block the last race freed must not see its cars.
Race* Race_Create(Game* game) {
    Race* race = static_cast<Race*>(Mem_Alloc(sizeof(Race)));
    u32* words = reinterpret_cast<u32*>(race);
    for (u32 i = 0; i < sizeof(Race) / 4; i++) words[i] = 0;
    race->scoreList.capacity = kListCapacity;
    race->scoreList.compare = CodeAddr<CarCompareFn>::fromAddr(GameAddr::Car_CompareScore);
    race->positionList.capacity = kListCapacity;
    race->positionList.compare = CodeAddr<CarCompareFn>::fromAddr(GameAddr::Car_CompareRacePosition);
    game->race = race;
    return race;
}

void Race_Free(Race* race) {
    // The list heads live inside the record, so their nodes must go before it does.
    if (race->positionList.head) List_FreeAll(&race->positionList);
    if (race->scoreList.head) List_FreeAll(&race->scoreList);
    if (race->lensFlare) LensFlare_Free(race->lensFlare);
    Mem_Free(race);
}

s32 Race_IsTeamGame(void) { return gRaceSetupGameType == 3 && gRaceSetupSubType == 2; }

s32 Race_FindCarSlot(s32 carId) {
    if (Race_IsTeamGame()) return carId;
    for (s32 i = 0; i < kRaceMaxCars; i++)
        if (gFieldCarIds[i] == carId) return i;
    return kRaceSlotNone;
}

s32 Race_GetSlotCarId(s32 slot) {
    if (slot < 0 || slot >= kRaceMaxCars) return -1;
    return gFieldCarIds[slot];
}

// An id search stops at the first match, so the car itself is also handed to the hook.
s32 Race_CarSlot(Car* car) { return Port_Field0CarSlot(car, Race_FindCarSlot(car->id)); }
