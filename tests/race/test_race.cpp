// The race record: created whole and zeroed with its two empty lists,
// freed with its lists and lens flare; race slots by car id.
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/vehicle/physics.h"
#include "game/race/race.h"
#include "game/race/standings.h"
#include "game/scene/flare.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/race/race_kit.h"

namespace {
using RaceRecord = RaceScene;

TEST_F(RaceRecord, CreateZeroesTheWholeRecordOverAStaleBlock) {
    // A block the last race left its cars in, freed and handed out again.
    Race* old = race;
    std::memset(old, 0xA5, sizeof(Race));
    OnGame([&] { Mem_Free(old); });
    Race* fresh = nullptr;
    OnGame([&] { fresh = Race_Create(&sGameRecord); });
    ASSERT_EQ(fresh, old);
    EXPECT_EQ(static_cast<Race*>(sGameRecord.race), fresh);
    for (s32 i = 0; i < kRaceMaxCars; i++) EXPECT_FALSE(fresh->cars[i]) << i;
    EXPECT_EQ(fresh->carCount, 0);
    EXPECT_FALSE(fresh->lensFlare);
    EXPECT_FALSE(fresh->trackRoot);
    EXPECT_EQ(fresh->nodeCount, 0);
    EXPECT_EQ(fresh->lineCount, 0);
    EXPECT_FALSE(fresh->scoreList.head);
    EXPECT_FALSE(fresh->positionList.head);
    EXPECT_EQ(fresh->scoreList.capacity, 12);
    EXPECT_EQ(fresh->positionList.capacity, 12);
    EXPECT_EQ(fresh->scoreList.compare.addr, GameAddr::Car_CompareScore);
    EXPECT_EQ(fresh->positionList.compare.addr, GameAddr::Car_CompareRacePosition);
}

TEST_F(RaceRecord, FreeReturnsListsAndRecordAndReleasesAFlareOnlyWhenSet) {
    for (s32 i = 0; i < 5; i++) addCar(i);
    u32 before = 0;
    for (bool flare : {false, true}) {
        CallTrace_Clear();
        Race* r = nullptr;
        OnGame([&] {
            before = HeapFree();
            r = Race_Create(&sGameRecord);
            for (s32 i = 0; i < 5; i++) r->cars[i] = race->cars[i];
            r->carCount = 5;
            List_BuildSorted(&r->scoreList);
            List_BuildSorted(&r->positionList);
            if (flare) {
                // A loaded flare without an image: the race's free gives its block back.
                void* f = Mem_AllocAligned(sizeof(LensFlare), 63, 0);
                memset(f, 0, sizeof(LensFlare));
                r->lensFlare = f;
            }
            Race_Free(r);
        });
        EXPECT_EQ(HeapFree(), before) << flare;
        EXPECT_EQ(std::string(CallTrace_Text()), "") << flare;
    }
}

TEST_F(RaceRecord, SlotsByCarId) {
    for (s32 i = 0; i < 13; i++) gFieldCarIds[i] = 20 - i;
    gFieldCarIds[13] = 20;  // a second car of type 20: the first slot answers
    struct Row {
        s32 type, sub, id, slot;
    } rows[] = {
        {1, 0, 20, 0},  {1, 0, 9, 11}, {1, 0, 8, 12},  // slot 12 lies past the console's field
        {1, 0, 21, 24},                                 // held by no slot
        {3, 0, 9, 11},  {3, 1, 9, 11},                  // other multiplayer games look it up
        {3, 2, 5, 5},   {3, 2, 20, 20},                 // team game: the id is the slot
    };
    for (const Row& r : rows) {
        gRaceSetupGameType = r.type;
        gRaceSetupSubType = r.sub;
        s32 got = -1;
        OnGame([&] { got = Race_FindCarSlot(r.id); });
        EXPECT_EQ(got, r.slot) << r.type << "/" << r.sub << " id " << r.id;
    }
}

TEST_F(RaceRecord, SlotCarIdWithinTheTable) {
    for (s32 i = 0; i < 24; i++) gFieldCarIds[i] = 100 + i;
    struct Row {
        s32 slot, id;
    } rows[] = {{-1, -1}, {0, 100}, {23, 123}, {24, -1}};
    for (const Row& r : rows) {
        s32 got = 0;
        OnGame([&] { got = Race_GetSlotCarId(r.slot); });
        EXPECT_EQ(got, r.id) << r.slot;
    }
}

TEST_F(RaceRecord, CarSlotGoesThroughTheFieldHook) {
    Car* a = addCar(7);
    Car* b = addCar(3);
    s32 sa = -1, sb = -1;
    OnGame([&] {
        sa = Race_CarSlot(a);
        sb = Race_CarSlot(b);
    });
    EXPECT_EQ(sa, 0);
    EXPECT_EQ(sb, 1);
}
}  // namespace
