#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/tick.h"
#include "port/src/config.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/vehicle/vehicle_kit.h"
#include "tools/mkcart/car_stats.h"

namespace {
constexpr s32 kStatsBase = 31000;

class CarLife : public GameHeap {
protected:
    Race* race = nullptr;
    ObjList* list = nullptr;
    PlacedMesh placed;
    void SetUp() override {
        GameHeap::SetUp();
        std::vector<CartResource> rows;
        ASSERT_EQ(Cart_PutCarStats(TestCartImage(), CartCarStats{}, &rows), 0);
        ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
        PlantVehicleData(Cart_DefaultVehicleData(36));
        RunOnGameStack([] { Res_ComputeSizes(); });
        placed = PlaceMesh(Mesh_Loop());
        ASSERT_EQ(placed.checked, 0);
        race = gGame->race;
        list = &gGame->objList;
        race->nodes = GamePtr<TrackNode>::fromAddr(placed.block.base + placed.block.nodesOffset);
        race->nodeInfo = GamePtr<SegmentInfo>::fromAddr(placed.block.base + placed.block.nodeInfoOffset);
        race->nodeCount = 32;
        TypeHandler& h = gTypeHandlers[0];
        Port_Wr16(&h.type, 3);
        Port_Wr8(&h.updatesWhilePaused, 0);
        Port_Wr32(&h.add, CodeAddr<void(ObjList*, void*)>::fromHost(Car_AddToLists).addr);
        Port_Wr32(&h.remove, CodeAddr<s32(ObjList*, void*)>::fromHost(Car_RemoveFromLists).addr);
        Port_Wr32(&h.update, CodeAddr<void(void*)>::fromHost(Car_UpdateWreck).addr);
        Port_Wr32(&h.draw, 0);
        W32(&gTypeHandlerCount, 1);
        Setup(5, 0, 1);
        Humans(0);
        for (s32& t : gRaceSetupCars) W32(&t, -1);
        CallTrace_Clear();
    }
    void TearDown() override { Cart_PutResources(TestCartImage(), nullptr, 0); }
    // Stores into game memory as a game store leaves them (the data
    // segment arrives in the cart's byte order).
    static void W32(void* p, s32 v) { Port_Wr32(p, u32(v)); }
    static void Humans(s32 n) { Port_Wr8(&gGameRoot.humanCount, u8(n)); }
    static void Setup(s32 track, s32 cup, s32 gameType, s32 sub = 0) {
        W32(&gRaceSetupTrack, track);
        W32(&gRaceSetupCup, cup);
        W32(&gRaceSetupGameType, gameType);
        W32(&gRaceSetupSubType, sub);
    }
    Car* Load(s32 type, bool force = true) {
        void* car = nullptr;
        RunOnGameStack([&] {
            if (force) Res_SetForceLoad();
            car = Res_Get(kStatsBase + type);
            Res_ClearForceLoad();
        });
        return static_cast<Car*>(car);
    }
    void LoadField() {
        RunOnGameStack([] { Race_LoadCarResources(); });
    }
};
}  // namespace

TEST_F(CarLife, LoadedCarJoinsTheRaceFromItsStats) {
    Car* car = Load(4);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->header.type, 3);
    EXPECT_EQ(car->header.self.get(), static_cast<void*>(car));
    EXPECT_EQ(race->carCount, 1);
    EXPECT_EQ(race->cars[0].get(), car);
    EXPECT_EQ(list->numAll, 1);
    EXPECT_EQ(list->numUpdate, 1);
    EXPECT_EQ(car->id, 4);
    EXPECT_EQ(car->inPlay, 1);
    EXPECT_EQ(car->computer, 1);
    EXPECT_EQ(car->faceUnder, -1);
    EXPECT_EQ(car->shownGear, 1);
    EXPECT_EQ(car->soundRpm, 1000);
    EXPECT_EQ(car->lapsDone, -1);
    EXPECT_EQ(car->crossings, -1);
    EXPECT_EQ(car->raceWord, -1);
    EXPECT_EQ(car->driver.addr, 0u);
    EXPECT_FLOAT_EQ(car->brakeStrength, 10);
    EXPECT_FLOAT_EQ(car->surfaceBlend, f32(1.21 * 0.4314063848144952));
    EXPECT_FLOAT_EQ(car->rb.body.mass, 1000);
    EXPECT_FLOAT_EQ(car->rb.wheels[3].radius, 0.35f);
    EXPECT_EQ(Port_Rd32(&car->engine.maxRpm), 6000u);  // the stats copy keeps the cart order
    EXPECT_EQ(Port_Rd32(&car->parts[9].word0), 9u);
    const CarInput& in = *car->input;
    EXPECT_EQ(in.brake, 1);
    EXPECT_EQ(in.accelerate | in.handbrake | in.reverse, 0);
    EXPECT_EQ(gSlotCarType[0], 4);
    // Removal takes it out of the race and the update array and frees it.
    CallTrace_Clear();
    RunOnGameStack([&] { ObjList_Remove(list, car); });
    EXPECT_EQ(race->carCount, 0);
    EXPECT_EQ(list->numUpdate, 0);
    EXPECT_NE(std::string(CallTrace_Text()).find("Debris_FreeCar:4"), std::string::npos);
}

// Health and cut-off by track, difficulty and toughness (tough cars are
// field indices 9, 10, 11; base health 100; cut-offs 62 s on track 5,
// 68 s on track 8).
TEST_F(CarLife, HealthAndCutoffByDifficultyTrackAndToughness) {
    struct Case {
        const char* what;
        s32 track, cup, k;
        bool human;
        s32 health;
        u64 cutoff;  // seconds
    } cases[] = {
        {"circuit, cup 0", 5, 0, 0, false, 80, 64},
        {"circuit, cup 3", 5, 3, 0, false, 110, 64},
        {"circuit, cup 4: no bonus", 5, 4, 0, false, 100, 64},
        {"first tough", 5, 1, 9, false, 100, 69},
        {"second tough", 5, 1, 10, false, 110, 71},
        {"third tough", 5, 1, 11, false, 120, 73},
        {"tough on track 8", 8, 0, 9, false, 90, 81},
        {"index 8 is not tough", 5, 1, 8, false, 90, 64},
        {"arena, cup 2", 1, 2, 0, false, 140, 2},
        {"arena, second tough", 1, 2, 10, false, 155, 9},
        {"human circuit, cup 1", 5, 1, 0, true, 180, 62},
        {"human arena, cup 0", 1, 0, 0, true, 160, 0},
        {"human arena, cup 3", 1, 3, 0, true, 130, 0},
        {"human, cup 4", 5, 4, 0, true, 100, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Setup(c.track, c.cup, 1);
        race->carCount = c.k;
        Humans(c.human ? 1 : 0);
        W32(&gRaceSetupCars[0], c.human ? 2 : -1);
        Car* car = Load(2);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->computer, c.human ? 0 : 1);
        EXPECT_EQ(car->health, c.health);
        EXPECT_EQ(car->cutoffTime, c.cutoff * 1000000000ull);
        if (c.human) {
            EXPECT_EQ(car->slot.get(), &gPlayerSlots[0]);
            EXPECT_EQ(gPlayerSlots[0].car.get(), car);
        }
    }
}

// A human car takes its switches from its player's cheat record: bytes 0, 1,
// 2 and 4 are switches 1 to 4 and byte 3 is none of them. Only switch 4
// softens the suspension before the body is set up.
TEST_F(CarLife, CheatRecordBytesGiveTheFourSwitches) {
    struct Case {
        s32 recordByte;  // -1 none
        s32 sw;          // the switch it turns on, -1 none
    } cases[] = {{-1, -1}, {0, kCheatNoDamage}, {1, kCheatNoCutoff}, {2, kCheatFullArmour},
                 {3, -1}, {4, kCheatSoftSprings}};
    Setup(5, 1, 1);
    Humans(1);
    W32(&gRaceSetupCars[0], 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordByte);
        for (s32 i = 0; i < 24; i++) Port_Wr8(&gCheatRecords[0][i], u8(i == c.recordByte));
        race->carCount = 0;
        Car* car = Load(2);
        ASSERT_NE(car, nullptr);
        ASSERT_EQ(car->computer, 0);
        for (s32 sw = 0; sw < 4; sw++)
            EXPECT_EQ(Car_Cheat(car, CarCheat(sw)), sw == c.sw) << "switch " << sw + 1;
        // Mass 1000: spring rate 1000 x 8.8.
        const bool soft = c.sw == kCheatSoftSprings;
        EXPECT_EQ(car->rb.wheels[0].springRate == 8800.0f, soft) << car->rb.wheels[0].springRate;
        EXPECT_EQ(car->rb.wheels[0].springOffset == 1.2f, soft) << car->rb.wheels[0].springOffset;
        EXPECT_EQ(car->rb.wheels[0].droop == 1.2f, soft) << car->rb.wheels[0].droop;
    }
    for (s32 i = 0; i < 24; i++) Port_Wr8(&gCheatRecords[0][i], 0);
}

// The cut-off time is an 8-byte value in a record the game heap only
// 4-aligns: the console-order view (the HUD's, the pak's, the renderer's
// readers) reads it right at either start of a word.
TEST_F(CarLife, CutoffTimeReadsInConsoleOrderWhereverTheHeapPutsTheCar) {
    Setup(5, 1, 1);
    Humans(1);
    W32(&gRaceSetupCars[0], 2);
    const u64 want = 62 * 1000000000ull;
    bool seen[2] = {false, false};
    // Cars until one has started at each place, with a small block between
    // (its size and the heap word's change the next record's start mod 8).
    for (s32 i = 0; i < 6 && !(seen[0] && seen[1]); i++) {
        race->carCount = 0;
        Car* car = Load(2);
        ASSERT_NE(car, nullptr);
        uintptr_t at = reinterpret_cast<uintptr_t>(&car->cutoffTime);
        SCOPED_TRACE(testing::Message() << "cut-off at " << (at & 7) << " mod 8");
        seen[(at >> 2) & 1] = true;
        u8 whole[sizeof(Car)];
        ASSERT_EQ(Port_ReadN64Bytes(whole, car, sizeof(Car)), 1);
        u8 field[8];
        ASSERT_EQ(Port_ReadN64Bytes(field, &car->cutoffTime, 8), 1);
        u64 fromWhole = 0, fromField = 0, fromBytes = 0;
        for (s32 b = 0; b < 8; b++) {
            fromWhole = fromWhole << 8 | whole[offsetof(Car, cutoffTime) + b];
            fromField = fromField << 8 | field[b];
            fromBytes = fromBytes << 8 | Port_Rd8(reinterpret_cast<u8*>(&car->cutoffTime) + b);
        }
        EXPECT_EQ(fromWhole, want);
        EXPECT_EQ(fromField, want);
        EXPECT_EQ(fromBytes, want);
        // Two words on the console: the high one first.
        EXPECT_EQ(Port_Rd32(&car->cutoffTime), u32(want >> 32));
        EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(&car->cutoffTime) + 4), u32(want));
        RunOnGameStack([i] { Mem_Alloc(u32(4 * (i + 1))); });
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "both starts of a word";
}

TEST_F(CarLife, ToughCarsGetStrongerZones) {
    race->carCount = 10;
    Car* second = Load(1);
    Car* third = Load(2);
    Car* plain = Load(3);
    ASSERT_TRUE(second && third && plain);
    EXPECT_EQ(Port_Rd32(&second->parts[0].armour), 45u);
    EXPECT_EQ(Port_Rd32(&second->parts[7].strength), 99u);
    EXPECT_EQ(Port_Rd32(&third->parts[2].armour), 85u);
    EXPECT_EQ(Port_Rd32(&third->parts[2].strength), 50u);
    EXPECT_EQ(Port_Rd32(&second->parts[8].armour), 2u);  // zones 8 and 9 keep the stats' values
    EXPECT_EQ(Port_Rd32(&plain->parts[0].armour), 2u);
}

// Light list 1: seventeen commands and two quads of the rear lamps.
TEST_F(CarLife, LightListOneWordForWord) {
    Car* car = Load(0);
    ASSERT_NE(car, nullptr);
    const u32* w = static_cast<const u32*>(HeapBlock_Ptr(&car->lights[0]));
    const u8* v = static_cast<const u8*>(HeapBlock_Ptr(&car->lights[3]));
    ASSERT_TRUE(w && v);
    EXPECT_EQ(HeapBlock_Ptr(&car->lights[1]), nullptr);  // only on tracks 2 and 11
    const u32 expect[34] = {0xD9FFF9FF, 0, 0xD9FFFFFF, 0x401, 0xE3001001, 0, 0xFD18001F, GameAddr::kLightTexture12,
                            0xF5181000, 0x07017C5F, 0xE6000000, 0, 0xF4000000, 0x0707C07C, 0xE7000000, 0,
                            0xF5181000, 0x00017C5F, 0xF2000000, 0x0007C07C, 0xE200001C, 0x005049D8, 0x01008010,
                            GamePtr<const void>::toAddr(v), 0x05000204, 0, 0x05040600, 0, 0x05080A0C, 0,
                            0x050C0E08, 0, 0xDF000000, 0};
    for (s32 i = 0; i < 34; i++) EXPECT_EQ(w[i], expect[i]) << "word " << i;
    struct V {
        s16 x, y, z;
        u16 flag;
        s16 s, t;
        u8 r, g, b, a;
    };
    const V* vs = reinterpret_cast<const V*>(v);
    // Light 0 at (-2, 0.2, -0.7), corner 2 (0, 0.1, 0.1); texture corner (992, 992).
    EXPECT_EQ(vs[2].x, -200);
    EXPECT_EQ(vs[2].y, 30);
    EXPECT_EQ(vs[2].z, -59);  // -0.6 in floats is a little above: truncated
    EXPECT_EQ(vs[2].s, 992);
    EXPECT_EQ(vs[2].t, 992);
    EXPECT_EQ(vs[2].r, 130);
    EXPECT_EQ(vs[2].b, 11);
    EXPECT_EQ(vs[5].z, 59);  // light 1 at z 0.7, corner 1 (0, -0.1, -0.1)
    EXPECT_EQ(vs[5].b, 245);
    EXPECT_EQ(vs[5].a, 0);
    // Tracks 2 and 11 add lists 2 and 3.
    Setup(2, 0, 1);
    Car* lit = Load(1);
    ASSERT_NE(HeapBlock_Ptr(&lit->lights[2]), nullptr);
    const V* v3 = static_cast<const V*>(HeapBlock_Ptr(&lit->lights[5]));
    EXPECT_EQ(v3[0].r, 126);
    EXPECT_EQ(v3[0].x, 200);
    const V* v2 = static_cast<const V*>(HeapBlock_Ptr(&lit->lights[4]));
    EXPECT_EQ(v2[2].y, 24);  // the corner scaled by 0.4
}

TEST_F(CarLife, TheRaceHoldsTwentyFourCars) {
    race->carCount = 23;
    Car* last = Load(0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(race->carCount, 24);
    EXPECT_EQ(race->cars[23].get(), last);
    s16 updates = list->numUpdate;
    LogCapture log;
    Car* extra = Load(1);
    std::string text = log.text();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(race->carCount, 24);
    EXPECT_EQ(list->numUpdate, updates);
    EXPECT_EQ(CountOf(text, "vehicle: the race holds 24 cars"), 1u);
}

// Short memory: the car's record or its input cannot be had; nothing is
// kept and nothing joins the scene.
TEST_F(CarLife, FailedAllocationsGiveNullAndTakeNothing) {
    std::vector<u8> stats = Cart_CarStatsRecord(0);
    CarStats* block = nullptr;
    RunOnGameStack([&] { block = static_cast<CarStats*>(Mem_Alloc(688)); });
    PlantBEBytes(GamePtr<void>::toAddr(block), stats.data(), 688);
    std::vector<void*> taken;
    void* hole = nullptr;
    RunOnGameStack([&] {
        hole = Mem_Alloc(kCarBytes);
        for (u32 size = 1u << 20; size >= 4; size /= 2)
            while (void* p = Mem_Alloc(size)) taken.push_back(p);
    });
    Car* car = reinterpret_cast<Car*>(1);
    RunOnGameStack([&] { car = Car_Create(block); });
    EXPECT_EQ(car, nullptr);  // no room for the record
    RunOnGameStack([&] {
        Mem_Free(hole);
        car = Car_Create(block);  // the record fits, its input does not
    });
    EXPECT_EQ(car, nullptr);
    void* again = nullptr;
    RunOnGameStack([&] { again = Mem_Alloc(kCarBytes); });
    EXPECT_EQ(again, hole);  // the record was given back
    RunOnGameStack([&] {
        Mem_Free(again);
        car = static_cast<Car*>(Car_Load(kStatsBase));
    });
    EXPECT_EQ(car, nullptr);
    EXPECT_EQ(list->numAll, 0);
    EXPECT_EQ(race->carCount, 0);
    RunOnGameStack([&] {
        for (void* p : taken) Mem_Free(p);
    });
}

TEST_F(CarLife, FieldFillsToTheTrackSizeWithTheTypesNotTaken) {
    struct Case {
        const char* what;
        s32 track, gameType, humans;
        s32 cars;
    } cases[] = {
        {"circuit, one human", 5, 1, 1, 12},
        {"arena", 1, 1, 1, 8},
        {"time trial", 5, 2, 1, 1},
        {"multiplayer circuit", 5, 3, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOnGameStack([&] {
            ObjList_Reset(list);
            Res_FreeAll();
        });
        race->carCount = 0;
        Setup(c.track, 0, c.gameType, 3);
        Humans(c.humans);
        W32(&gRaceSetupCars[0], 3), W32(&gRaceSetupCars[1], 6);
        LoadField();
        EXPECT_EQ(race->carCount, c.cars);
        EXPECT_EQ(gRaceCarCount, c.cars);
        EXPECT_EQ(race->cars[0]->id, 3);
        EXPECT_EQ(race->cars[0]->computer, 0);
        bool seen[12] = {};
        for (s32 i = 0; i < race->carCount; i++) {
            EXPECT_FALSE(seen[race->cars[i]->id]) << race->cars[i]->id;
            seen[race->cars[i]->id] = true;
        }
    }
    // A field larger than the twelve types ends after type 11.
    std::vector<CartResource> rows;
    CartCarStats d;
    d.fieldSize[5] = 20;
    ASSERT_EQ(Cart_PutCarStats(TestCartImage(), d, &rows), 0);
    PlantFromCart(GameAddr::kFieldSizePerTrack, 48);
    RunOnGameStack([&] {
        ObjList_Reset(list);
        Res_FreeAll();
    });
    race->carCount = 0;
    Setup(5, 0, 1);
    Humans(1);
    LoadField();
    EXPECT_EQ(race->carCount, 12);
}

// Team flag game of two players: six cars of the two players' types, given
// the types 0, 1, 1, 2, 3, 3 in field order; freed, each maps back.
TEST_F(CarLife, TeamFlagFieldTypesAndTheirRestore) {
    Setup(1, 0, 3, 2);
    Humans(2);
    W32(&gRaceSetupCars[0], 5), W32(&gRaceSetupCars[1], 7);
    LoadField();
    ASSERT_EQ(race->carCount, 6);
    const s32 types[6] = {0, 1, 1, 2, 3, 3};
    for (s32 i = 0; i < 6; i++) EXPECT_EQ(race->cars[i]->id, types[i]) << i;
    EXPECT_EQ(race->cars[0]->computer, 0);
    EXPECT_EQ(race->cars[3]->computer, 0);
    EXPECT_EQ(race->cars[3]->slot.get(), &gPlayerSlots[1]);
    EXPECT_EQ(race->cars[1]->computer, 1);
    EXPECT_EQ(gRaceCarCount, 6);
    CallTrace_Clear();
    RunOnGameStack([&] { ObjList_Reset(list); });
    std::string t = CallTrace_Text();
    EXPECT_EQ(CountOf(t, "Debris_FreeCar:5"), 3u);
    EXPECT_EQ(CountOf(t, "Debris_FreeCar:7"), 3u);
}

// The extra cars of a doubled field take the types of the cycle not yet
// loaded, and once all twelve are loaded simply the next.
TEST_F(CarLife, DoubledFieldTypesAfterEightAndTwelveCars) {
    struct Case {
        s32 loadedBefore;
        std::vector<s32> types;
    } cases[] = {
        {8, {8, 9, 10, 11, 0, 1, 2, 3, 4, 5}},
        {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}},
        {0, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadedBefore);
        u8 loaded[12] = {};
        for (s32 i = 0; i < c.loadedBefore; i++) loaded[i] = 1;
        s32 cursor = 0;
        std::vector<s32> got;
        for (size_t i = 0; i < c.types.size(); i++) got.push_back(Field_NextExtraType(loaded, &cursor));
        EXPECT_EQ(got, c.types);
    }
}

// The doubled field's extras are computer cars, the one of a player's type
// too: each player drives the car made for its slot and no other (an extra
// of the player's type once took the slot and the pad).
TEST_F(CarLife, TheDoubledFieldsExtrasAreComputerCarsEvenOfAPlayersType) {
    struct Case {
        s32 humans;
        s32 types[2];
    } cases[] = {{1, {0, -1}}, {1, {11, -1}}, {2, {3, 6}}};
    // Off again however the test ends.
    struct Doubled {
        Doubled() { gPortConfig.doubleField = 1; }
        ~Doubled() { gPortConfig.doubleField = 0; }
    } doubled;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.humans << " players in types " << c.types[0] << ", " << c.types[1]);
        RunOnGameStack([&] {
            ObjList_Reset(list);
            Res_FreeAll();
        });
        race->carCount = 0;
        Setup(5, 0, c.humans == 1 ? 1 : 3);
        Humans(c.humans);
        for (s32 i = 0; i < 4; i++) W32(&gRaceSetupCars[i], u32(i < c.humans ? c.types[i] : -1));
        for (PlayerSlot& p : gPlayerSlots) p.car = nullptr;
        LoadField();
        const s32 field = c.humans == 1 ? 12 : 8;
        ASSERT_EQ(race->carCount, 2 * field);
        for (s32 i = 0; i < race->carCount; i++) {
            Car* car = race->cars[i];
            const bool player = i < c.humans;
            EXPECT_EQ(car->computer, player ? 0 : 1) << "car " << i << " of type " << car->id;
            EXPECT_EQ(car->slot.get(), player ? &gPlayerSlots[i] : nullptr) << "car " << i;
        }
        for (s32 p = 0; p < c.humans; p++) EXPECT_EQ(gPlayerSlots[p].car.get(), race->cars[p].get()) << "slot " << p;
        s32 sameType = 0;
        for (s32 i = field; i < race->carCount; i++) sameType += race->cars[i]->id == c.types[0];
        EXPECT_EQ(sameType, 1) << "an extra of the first player's type";
    }
}

namespace {
class CarUpdate : public CarLife {
protected:
    Car* car = nullptr;
    void SetUp() override {
        CarLife::SetUp();
        car = Load(2);
        ASSERT_NE(car, nullptr);
        race->carsInPlay = 1, race->computersInPlay = 1;
        gGame->mode = kModeRace;
        CallTrace_Clear();
    }
    void Update() {
        RunOnGameStack([&] { Car_UpdateWreck(car); });
    }
};
}  // namespace

TEST_F(CarUpdate, PerFrameStepCallsDriverSegmentAndStandings) {
    Update();
    EXPECT_EQ(std::string(CallTrace_Text()),
              "Car_UpdateTrackSegment Car_UpdateDriver Standings_Resort(" + std::to_string(car->id) + ")");
}

TEST_F(CarUpdate, WreckPendingRunsTheWreckOnce) {
    race->arena = 1;
    Setup(1, 0, 1);
    race->carsInPlay = 3, race->computersInPlay = 2;
    race->carCount = 3;
    W32(&gSlotCarType[0], 2);  // the car's type is the first of the field
    s32* place = reinterpret_cast<s32*>(uintptr_t(0x80095DF4u));
    W32(place, -1);
    car->wreckPending = 1;
    Update();
    EXPECT_EQ(car->wrecked, 1);
    EXPECT_EQ(car->wreckPending, 0);
    EXPECT_EQ(car->wreckWord, 1);
    EXPECT_EQ(race->carsInPlay, 2);
    EXPECT_EQ(race->computersInPlay, 1);
    EXPECT_EQ(*place, 3 + 1 - 3);
    for (const Wheel& w : car->rb.wheels) EXPECT_FLOAT_EQ(w.restHeight, 0.26f);
    std::string t = CallTrace_Text();
    EXPECT_NE(t.find("Sound_PlayAt:10"), std::string::npos);
    EXPECT_NE(t.find("Sound_PlayAt:2"), std::string::npos);
    EXPECT_NE(t.find("Ai_OnCarWrecked"), std::string::npos);
    // Wrecked: held on the handbrake, no second wreck.
    car->input->accelerate = 1;
    CallTrace_Clear();
    Update();
    EXPECT_EQ(race->carsInPlay, 2);
    EXPECT_EQ(car->input->accelerate, 0);
    EXPECT_EQ(car->input->handbrake, 1);
    EXPECT_EQ(std::string(CallTrace_Text()), "Standings_Resort(" + std::to_string(car->id) + ")");
}

TEST_F(CarUpdate, AWreckedTypeNotInTheFieldWritesNoPlace) {
    race->arena = 1;
    Setup(1, 0, 1);
    for (s32& t : gSlotCarType) W32(&t, 9);
    car->wreckPending = 1;
    Update();  // no slot: nothing is written, nothing breaks
    EXPECT_EQ(car->wrecked, 1);
}

// Off arenas after the cut-off, a computer car at 3 or slower is wrecked.
TEST_F(CarUpdate, CutoffWrecksASlowComputerCar) {
    struct Case {
        f32 speed;
        u64 clock;
        s32 mode;
        u8 pending;
        u8 accelerate;
        s32 sw = -1;  // the one cheat switch on, -1 none
    } cases[] = {
        {3.0f, 64000000000ull, 28, 1, 0},
        {3.01f, 64000000000ull, 28, 0, 0},
        {0, 63999999999ull, 28, 0, 1},
        {0, 64000000000ull, 27, 0, 1},
        {3.0f, 64000000000ull, 28, 0, 1, kCheatNoCutoff},
        {3.0f, 64000000000ull, 28, 1, 0, kCheatNoDamage},
        {3.0f, 64000000000ull, 28, 1, 0, kCheatFullArmour},
        {3.0f, 64000000000ull, 28, 1, 0, kCheatSoftSprings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.clock << " switch " << c.sw);
        std::memset(car->cheats, 0, sizeof car->cheats);
        if (c.sw >= 0) car->cheats[c.sw] = 1;
        car->wreckPending = 0;
        car->input->accelerate = 1;
        car->rb.body.prev.vel = {c.speed, 0, 0};
        gGame->subClocks[1].total = c.clock;
        gGame->mode = s16(c.mode);
        Update();
        EXPECT_EQ(car->wreckPending, c.pending);
        EXPECT_EQ(car->input->accelerate, c.accelerate);
    }
}

// Off arenas after the cut-off, a human car at 3 or slower leaves play once:
// taken out with its camera put in the taken-out mode, or wrecked when its
// wreck is pending in that frame. Counted twice, the race's humans in play
// would pass 0 and the race would never be decided.
TEST_F(CarUpdate, AHumanCarPastTheCutoffLeavesPlayOnce) {
    struct Case {
        const char* what;
        u8 pending;
        u8 wrecked;  // after the frame
        u8 cameraMode;
    } cases[] = {
        {"taken out", 0, 0, 7},
        {"wrecked in the same frame", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraObject* cam = nullptr;
        RunOnGameStack([&] { cam = static_cast<CameraObject*>(Mem_Alloc(sizeof(CameraObject))); });
        ASSERT_NE(cam, nullptr);
        std::memset(cam, 0, sizeof(CameraObject));
        Port_MarkNative(cam, sizeof(CameraObject));
        Port_Wr32(&gPlayerSlots[0].camera, GamePtr<void>::toAddr(cam));
        Port_Wr32(&car->slot, GamePtr<PlayerSlot>::toAddr(&gPlayerSlots[0]));
        car->computer = 0, car->wrecked = 0, car->wreckPending = c.pending;
        race->carsInPlay = 2, race->humansInPlay = 1, race->computersInPlay = 1;
        car->rb.body.prev.vel = {1.0f, 0, 0};
        gGame->subClocks[1].total = 64000000000ull;
        Update();
        EXPECT_EQ(race->carsInPlay, 1);
        EXPECT_EQ(race->humansInPlay, 0);
        EXPECT_EQ(race->computersInPlay, 1);
        EXPECT_EQ(car->wrecked, c.wrecked);
        EXPECT_EQ(cam->mode, c.cameraMode);
        // The frames after it count nothing more.
        Update();
        EXPECT_EQ(race->carsInPlay, 1);
        EXPECT_EQ(race->humansInPlay, 0);
        Port_Wr32(&car->slot, 0);
        Port_Wr32(&gPlayerSlots[0].camera, 0);
    }
}

TEST_F(CarUpdate, ALowHealthCarSmokes) {
    void* particles = nullptr;
    RunOnGameStack([&] { particles = Mem_Alloc(0x200); });
    // An object whose systems hold nothing and take nothing: the requests
    // are what is checked.
    std::vector<u8> zero(0x200, 0);
    Port_WrBytes(particles, zero.data(), 0x200);
    list->particles[0] = particles;
    list->numParticles = 1;
    struct Case {
        s32 health;
        const char* spawn;
    } cases[] = {{21, nullptr}, {20, "Fx_SpawnParticlesMode"}, {1, "Fx_SpawnParticlesMode"}, {0, "Fx_SpawnWreckSmoke"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        car->health = c.health;
        CallTrace_Clear();
        Update();
        std::string t = CallTrace_Text();
        bool any = t.find("Fx_Spawn") != std::string::npos;
        EXPECT_EQ(any, c.spawn != nullptr);
        if (c.spawn) EXPECT_NE(t.find(c.spawn), std::string::npos);
        EXPECT_EQ(car->wrecked, 0);
    }
}
