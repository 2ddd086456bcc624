// Computer drivers: profiles into controllers, the controllers' life, their
// attachment to the race's cars and the driver tables.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/core/startup.h"
#include "game/race/ai_driver.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/race/ai_script.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/drivers.h"

namespace {

std::string trace() { return CallTrace_Text(); }

// Log lines that begin with "ai: ".
size_t aiLines(const std::string& text) { return CountOf("\n" + text, "\nai: "); }

// What one allocation of this size takes of the heap, its header included.
u32 allocBytes(u32 size) {
    // The second reading is taken while the block is still held; read after Mem_Free, it would
    // equal the first and the difference would be zero. Measuring on the live heap also counts
    // whatever rounding the allocator applies, which sizeof alone would miss.
    u32 before = HeapFree(), after = 0;
    OnGame([&] {
        void* p = Mem_Alloc(size);
        after = HeapFree();
        Mem_Free(p);
    });
    return before - after;
}
u32 controllerBytes(void) { return allocBytes(sizeof(AiController)); }

// Each test starts with an empty object list and a blank AI script, then either serves profile
// resources for the loader or builds controllers directly, adds cars and calls the attachment.
class Drivers : public RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        OnGame([] { ObjList_Init(&gGame->objList); });
        gAiScript = AiScript{};
    }
    void TearDown() override {
        // Zero rows replace whatever table the test put in the cart image, so its profile rows are
        // not left there for the next test.
        Cart_PutResources(TestCartImage(), nullptr, 0);
        RaceScene::TearDown();
    }

    // Profile resources from blob offset 0x730000: each of `sizes` bytes
    // (its profile's 60 bytes, zero-padded), ids from `first`.
    void serve(const std::vector<CartDriverProfile>& profiles, const std::vector<u32>& sizes, s32 first = 20001) {
        // Blocks are packed without gaps and ids count up with them: sizes 60, 61 and 200 start at
        // 0x730000, 0x73003C and 0x730079. `sizes` must have an entry for each profile, since both
        // are read with the same index.
        std::vector<CartResource> rows;
        u32 at = 0x730000;
        for (size_t i = 0; i < profiles.size(); i++) {
            std::vector<u8> b = Cart_DriverProfileBytes(profiles[i]);
            // The resize can cut as well as pad: a size of 59 drops the profile's last byte, and 0
            // leaves a resource with no bytes at all.
            b.resize(sizes[i], 0);
            ASSERT_EQ(Cart_PutResourceBytes(TestCartImage(), at, b.data(), u32(b.size())), 0);
            rows.push_back({first + s32(i), at, at, GameAddr::AiDriver_Load, 0});
            at += sizes[i];
        }
        // The rows carry no length, only addresses, so a profile's size shows as the distance to
        // the next row's address. This closing row gives the last profile its end.
        rows.push_back({9999, at, at, 0, 0});
        serveRows(rows);
    }
    static void serveRows(const std::vector<CartResource>& rows) {
        // The order matters: the rows go into the image, the table and its count are copied from
        // there into game memory, and only then can the sizes be computed from them. A failed
        // ASSERT leaves this helper only; the calling test runs on.
        ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
        PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
        PlantFromCart(GameAddr::gNumResTypes, 4);
        OnGame([] { Res_ComputeSizes(); });
    }
    // The controllers of the object list, in list order.
    static std::vector<AiController*> controllers() {
        std::vector<AiController*> out;
        ObjList& l = gGame->objList;
        for (s32 i = 0; i < l.numAll; i++) {
            // The type is checked before the cast because the list can hold other objects too,
            // such as the car one of the tests adds.
            auto* h = static_cast<ObjHeader*>(l.all[i].get());
            if (h->type == kObjTypeAiDriver) out.push_back(reinterpret_cast<AiController*>(h));
        }
        return out;
    }
    // A controller of this driver id in the object list, as a profile's
    // loader leaves it.
    static AiController* controller(s32 driverId) {
        // This way needs no served resources. The profile is zeroed, so apart from the id and the
        // centre lane each setting, wander and ranges included, is 0. The profile goes back to the
        // heap before the controller joins the list.
        AiController* ai = nullptr;
        OnGame([&] {
            DriverProfile* p = static_cast<DriverProfile*>(Mem_AllocAlt(sizeof(DriverProfile)));
            std::memset(p, 0, sizeof *p);
            p->driverId = driverId;
            p->lane = 10;
            ai = Obj_CreateFromCfg(p);
            Mem_Free(p);
            ObjList_Add(ai);
        });
        return ai;
    }
    // The cast is unchecked, so this is meant for use after Race_AssignSlotObjects, when the field
    // holds a controller or null. Before that it may point at something else, as the stale pointer
    // test shows.
    static AiController* driverOf(Car* car) { return static_cast<AiController*>(car->driver.get()); }
};

// Ids from 12 up borrow the settings of the default profile twelve below but keep their own id.
// The id must not be negative: the remainder would be negative too and index before the array.
CartDriverProfile profile(s32 driverId) {
    CartDriverProfile p = Cart_DefaultDrivers().profiles[driverId % 12];
    p.driverId = driverId;
    return p;
}

// ---- Profiles into controllers

TEST_F(Drivers, TheTwelveProfilesBecomeControllersFilledFromThemOverAnyEarlierHeapBytes) {
    CartDrivers d = Cart_DefaultDrivers();
    std::vector<CartResource> rows;
    ASSERT_EQ(Cart_PutDrivers(TestCartImage(), d, &rows), 0);
    rows.push_back({9999, 0x731000, 0x731000, 0, 0});
    serveRows(rows);
    // Heap bytes that were something else before: nothing of them may show.
    OnGame([] {
        void* junk = Mem_Alloc(64 * 1024);
        std::memset(junk, 0xAB, 64 * 1024);
        Mem_Free(junk);
    });
    // Read after the junk block has been freed, so the later difference counts only what the load
    // keeps.
    u32 before = HeapFree();
    OnGame([] { AiDriver_LoadAll(); });
    std::vector<AiController*> ais = controllers();
    ASSERT_EQ(ais.size(), 12u);
    std::vector<s16> ids;
    for (s32 t = 0; t < 12; t++) {
        SCOPED_TRACE(t);
        const CartDriverProfile& p = d.profiles[t];
        // The list order must follow the order of the resource rows, because controller t is
        // compared with profile t.
        AiController* ai = ais[t];
        EXPECT_EQ(ai->header.type, kObjTypeAiDriver);
        EXPECT_EQ(ai->header.self.get(), static_cast<void*>(ai));
        ids.push_back(ai->header.id);
        EXPECT_EQ(ai->driverId, t);
        EXPECT_EQ(ai->wander, p.wander);
        EXPECT_EQ(ai->lane, p.lane);
        EXPECT_EQ(ai->thinkCounter, p.thinkPhase);
        EXPECT_EQ(ai->damageFromTarget, p.damageFromTarget);
        EXPECT_EQ(ai->switchRange, p.switchRange);
        EXPECT_EQ(ai->closeRange, p.closeRange);
        EXPECT_EQ(ai->fleeHealth, p.fleeHealth);
        EXPECT_EQ(ai->switchToNearer, p.switchToNearer);
        EXPECT_EQ(ai->switchToWeaker, p.switchToWeaker);
        EXPECT_EQ(ai->strategy, p.strategy);
        EXPECT_EQ(ai->interest, p.interest);
        // One profile value fills two fields here, and likewise keepPeriod below: a working value
        // and the value it starts from.
        EXPECT_EQ(ai->interestReset, p.interest);
        EXPECT_EQ(ai->keepCountdown, p.keepPeriod);
        EXPECT_EQ(ai->keepPeriod, p.keepPeriod);
        // The runtime fields start at zero.
        EXPECT_EQ(ai->state, 0);
        EXPECT_EQ(ai->target.get(), nullptr);
        EXPECT_EQ(ai->nodeAhead, 0);
        EXPECT_EQ(ai->aim.x, 0.0f);
        EXPECT_EQ(ai->aim.y, 0.0f);
        EXPECT_EQ(ai->aim.z, 0.0f);
        EXPECT_EQ(ai->aimSide, 0.0f);
        EXPECT_EQ(ai->targetBehind, 0);
        EXPECT_EQ(ai->reverse, 0);
        EXPECT_EQ(ai->timer, 0u);
        EXPECT_EQ(ai->slowCount, 0);
        EXPECT_EQ(ai->spare14, 0u);
    }
    // Only neighbours are compared, which is enough to catch an id that does not change from one
    // load to the next.
    for (size_t i = 1; i < ids.size(); i++) EXPECT_NE(ids[i], ids[i - 1]);
    // The controllers and the resources' instance nodes stay: the temporary
    // blocks went back.
    const u32 nodes = 12 * allocBytes(sizeof(LNode));
    // A temporary profile block left behind would make the left side larger than twelve
    // controllers and twelve nodes. allocBytes gives its block back, so calling it here does not
    // disturb the reading.
    EXPECT_EQ(before - HeapFree(), 12 * controllerBytes() + nodes);
    // The object list's remove handler gives each back.
    OnGame([&] {
        for (AiController* ai : ais) ObjRemove_AiDriver(&gGame->objList, ai);
    });
    // The remove handler frees the controllers but not the resources' instance nodes, so the heap
    // ends short by exactly those twelve nodes.
    EXPECT_EQ(HeapFree(), before - nodes);
}

TEST_F(Drivers, InBombTagEveryDriverChasesTheNearestCarWithinFiveHundred) {
    struct Row {
        s32 type, sub;
        bool overridden;
    } rows[] = {{3, 1, true}, {3, 0, false}, {3, 2, false}, {1, 1, false}};
    // The profile's 45 and 0 both differ from the bomb tag values 500 and 1, so an override shows
    // in either field. The rows change one thing at a time: types 3/0 and 3/2 have the wrong sub
    // type, 1/1 the wrong type.
    CartDriverProfile p = profile(4);
    p.switchRange = 45.0f;
    p.switchToNearer = 0;
    serve({p}, {60});
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " sub " << r.sub);
        // The mode must be set before the load, because the override is applied while the
        // controller is made. The same resource is loaded again for each row.
        gRaceSetupGameType = r.type;
        gRaceSetupSubType = r.sub;
        AiController* ai = nullptr;
        OnGame([&] { ai = AiDriver_Load(20001); });
        ASSERT_TRUE(ai);
        EXPECT_EQ(ai->switchRange, r.overridden ? 500.0f : 45.0f);
        EXPECT_EQ(ai->switchToNearer, r.overridden ? 1 : 0);
    }
}

TEST_F(Drivers, APreferredLaneOutsideTheRoadIsClampedToItsEdgeLane) {
    // Valid lanes are 0 to 19. The far values also catch a clamp done after narrowing: 1000 cut to
    // a signed byte is -24 and would end at 0 instead of 19.
    struct Row {
        s32 lane, want;
    } rows[] = {{-1, 0}, {0, 0}, {19, 19}, {20, 19}, {-300, 0}, {1000, 19}};
    std::vector<CartDriverProfile> ps;
    for (const Row& r : rows) {
        CartDriverProfile p = profile(1);
        p.lane = r.lane;
        ps.push_back(p);
    }
    serve(ps, std::vector<u32>(ps.size(), 60));
    for (size_t i = 0; i < ps.size(); i++) {
        AiController* ai = nullptr;
        OnGame([&] { ai = AiDriver_Load(20001 + s32(i)); });
        ASSERT_TRUE(ai);
        EXPECT_EQ(ai->lane, rows[i].want) << rows[i].lane;
    }
}

TEST_F(Drivers, AProfileUnderSixtyBytesIsRefusedWithOneLineAndLongerOnesAreTakenWhole) {
    // 59 and 60 stand on either side of the limit, 200 is well past it, and 0 is a resource
    // without any bytes.
    struct Row {
        u32 size;
        bool loaded;
    } rows[] = {{59, false}, {60, true}, {61, true}, {200, true}, {0, false}};
    std::vector<CartDriverProfile> ps;
    std::vector<u32> sizes;
    for (const Row& r : rows) ps.push_back(profile(6)), sizes.push_back(r.size);
    serve(ps, sizes);
    for (size_t i = 0; i < ps.size(); i++) {
        SCOPED_TRACE(rows[i].size);
        u32 before = HeapFree();
        s16 objects = gGame->objList.numAll;
        AiController* ai = nullptr;
        LogCapture log;
        OnGame([&] { ai = AiDriver_Load(20001 + s32(i)); });
        std::string text = log.text();
        EXPECT_EQ(ai != nullptr, rows[i].loaded);
        EXPECT_EQ(gGame->objList.numAll, objects + (rows[i].loaded ? 1 : 0));
        EXPECT_EQ(aiLines(text), rows[i].loaded ? 0u : 1u) << text;
        if (rows[i].loaded) {
            EXPECT_EQ(ai->driverId, 6);
            EXPECT_EQ(ai->keepPeriod, ps[i].keepPeriod);
            // A direct AiDriver_Load leaves no instance node, unlike AiDriver_LoadAll, so the cost
            // is one controller and nothing else, whatever the resource's size.
            EXPECT_EQ(before - HeapFree(), controllerBytes()) << "the whole temporary block went back";
        } else {
            EXPECT_EQ(HeapFree(), before);
        }
    }
}

TEST_F(Drivers, AnExhaustedHeapOrAFullSceneGivesNoController) {
    serve({profile(2)}, {60});
    // The heap: nothing left for the temporary block or for the controller.
    for (u32 room : {0u, 96u}) {
        SCOPED_TRACE(room);
        std::vector<void*> held;
        OnGame([&] {
            // With room, a hole for the profile's block but not for a controller.
            void* hole = room ? Mem_Alloc(room) : nullptr;
            // Sizes halve from 1 MiB down to 4 bytes and each is taken until it fails, so the
            // small ones fill the gaps the large ones leave. The hole is taken before this and
            // freed after it, which makes it the one gap the loader can use.
            for (u32 size = 1 << 20; size >= 4; size /= 2)
                while (void* p = Mem_Alloc(size)) held.push_back(p);
            Mem_Free(hole);
        });
        // Starting from a non-null value shows that the null below came from the load and was not
        // just left over.
        AiController* ai = reinterpret_cast<AiController*>(1);
        s16 objects = gGame->objList.numAll;
        LogCapture log;
        OnGame([&] { ai = AiDriver_Load(20001); });
        std::string text = log.text();
        EXPECT_EQ(ai, nullptr);
        EXPECT_EQ(gGame->objList.numAll, objects);
        EXPECT_EQ(aiLines(text), 1u) << text;
        OnGame([&] {
            // The held blocks go back so that the next round, and the full list case after the
            // loop, start with a heap that has room.
            for (void* p : held) Mem_Free(p);
        });
    }
    // A full object list: the controller is given back, not kept outside it.
    gGame->objList.numAll = kObjAllMax;
    // Only the count was raised, so the list entries up to it do not all stand for objects. Here
    // both allocations can succeed, so an unchanged heap means the temporary block and the
    // controller were both given back.
    u32 before = HeapFree();
    AiController* ai = reinterpret_cast<AiController*>(1);
    OnGame([&] { ai = AiDriver_Load(20001); });
    EXPECT_EQ(ai, nullptr);
    EXPECT_EQ(HeapFree(), before);
}

// ---- Attaching controllers to the cars

struct AttachCase {
    const char* name;
    s32 cars;         // types 0, 1, 2, ... in slot order
    s32 controllers;  // driver ids 0 .. 11 then 0 .. 11 again (doubled field)
};

TEST_F(Drivers, EveryCarGetsItsOwnDriverWhileThereAreEnoughAndSharesWhenThereAreNot) {
    AttachCase cases[] = {{"12 cars", 12, 12}, {"16 cars, 12 drivers", 16, 12}, {"24 cars, doubled", 24, 24}};
    for (const AttachCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh race and list; cars and controllers of the case before would
        // otherwise take part in the matching.
        race = RaceSceneReset();
        OnGame([] { ObjList_Init(&gGame->objList); });
        std::vector<AiController*> ais;
        for (s32 k = 0; k < c.controllers; k++) ais.push_back(controller(k % 12));
        std::vector<Car*> cars;
        for (s32 i = 0; i < c.cars; i++) cars.push_back(addCar(i));
        OnGame([] { Race_AssignSlotObjects(); });
        for (s32 i = 0; i < c.cars; i++) {
            SCOPED_TRACE(i);
            AiController* ai = driverOf(cars[i]);
            ASSERT_TRUE(ai);
            EXPECT_EQ(ai->driverId, i % 12) << "types 12-23 reuse the drivers of 0-11";
            // The first car of a driver id takes the first controller of it;
            // a later one the next free one, or the first again when none is.
            s32 want = i < 12 ? i : (c.controllers > 12 ? 12 + (i - 12) : i - 12);
            // Car 14 wants driver id 2. With 12 controllers it shares number 2 with car 2; with 24
            // it takes number 14, the second one of that id.
            EXPECT_EQ(ai, ais[want]);
            EXPECT_EQ(ai->state, kAiStateFollow) << "a circuit starts every driver on the road";
        }
    }
}

TEST_F(Drivers, TheMatchIsTheCarTypeOrInTheTwoPlayerTeamGameTheSlot) {
    // Types 12 to 23 map to the driver twelve below, so 15 gives 3 and 23 gives 11, but 24 gives
    // none rather than wrapping to 0. In the team rows the car has type 7 in slot 4, so the two
    // rules give different drivers: 4 by slot, 7 by type.
    struct Row {
        const char* name;
        s32 type, sub, players;
        s32 carType, slot;  // the car under test, after `slot` cars of type 0
        s32 wantDriver;     // -1: none
    } rows[] = {
        {"type 15", 1, 0, 1, 15, 0, 3},
        {"type 23", 1, 0, 1, 23, 0, 11},
        {"type 11", 1, 0, 1, 11, 0, 11},
        {"team, two players: slot 4", 3, 2, 2, 7, 4, 4},
        {"team, one player: the type", 3, 2, 1, 7, 4, 7},
        {"team, three players: the type", 3, 2, 3, 7, 4, 7},
        {"battle, two players: the type", 3, 0, 2, 7, 4, 7},
        {"type 24: no driver", 1, 0, 1, 24, 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        race = RaceSceneReset();
        OnGame([] { ObjList_Init(&gGame->objList); });
        gRaceSetupGameType = r.type, gRaceSetupSubType = r.sub, gRaceSetupPlayers = r.players;
        std::vector<AiController*> ais;
        for (s32 k = 0; k < 12; k++) ais.push_back(controller(k));
        // These cars only push the tested car to its slot. They match driver 0 by type, or drivers
        // 0 to 3 by slot, so they never take the controller the row expects.
        for (s32 i = 0; i < r.slot; i++) addCar(0);
        Car* car = addCar(r.carType);
        OnGame([] { Race_AssignSlotObjects(); });
        if (r.wantDriver < 0) {
            EXPECT_EQ(car->driver.get(), nullptr);
        } else {
            ASSERT_TRUE(car->driver);
            EXPECT_EQ(driverOf(car), ais[r.wantDriver]);
        }
    }
}

TEST_F(Drivers, PassTwoLetsALaterCarShareTheOnlyControllerOfItsType) {
    AiController* five = controller(5);
    controller(6);
    Car* a = addCar(5);
    Car* b = addCar(6);
    Car* c = addCar(5);
    Car* d = addCar(17);  // type 17 reuses driver 5
    // Cars a and b take the two controllers first. For c and d no free controller with id 5 is
    // left, so they fall back to the one a already has.
    OnGame([] { Race_AssignSlotObjects(); });
    EXPECT_EQ(driverOf(a), five);
    EXPECT_EQ(driverOf(c), five);
    EXPECT_EQ(driverOf(d), five);
    EXPECT_NE(driverOf(b), five);
    // A null driver would also pass the inequality above, so it is ruled out before the id is
    // read.
    ASSERT_TRUE(driverOf(b));
    EXPECT_EQ(driverOf(b)->driverId, 6);
}

TEST_F(Drivers, ACarNoControllerMatchesKeepsNoneAndStaleOnesAreCleared) {
    controller(3);
    Car* a = addCar(4);
    Car* b = addCar(3);
    a->driver = b;  // a stale pointer from before
    OnGame([] { Race_AssignSlotObjects(); });
    // No controller has id 4, so nothing overwrites the stale pointer by matching; null here means
    // the field was cleared as part of the attachment.
    EXPECT_EQ(a->driver.get(), nullptr);
    EXPECT_TRUE(b->driver);
    // With no controller in the object list, no car gets one.
    race = RaceSceneReset();
    OnGame([] { ObjList_Init(&gGame->objList); });
    Car* c = addCar(0);
    OnGame([] { Race_AssignSlotObjects(); });
    EXPECT_EQ(c->driver.get(), nullptr);
}

TEST_F(Drivers, OnlyTheFirstTwentyFourControllersOfTheListAreConsidered) {
    for (s32 n : {24, 25}) {
        SCOPED_TRACE(n);
        race = RaceSceneReset();
        OnGame([] { ObjList_Init(&gGame->objList); });
        // A car object between them is not a controller and does not count.
        Car* other = addCar(0);
        OnGame([&] { ObjList_Add(other); });
        // The fillers have driver id 0, so only `last` can match a car of type 9. It is controller
        // number n: number 24 is still considered, number 25 is not.
        for (s32 k = 0; k < n - 1; k++) controller(0);
        AiController* last = controller(9);
        Car* car = addCar(9);
        OnGame([] { Race_AssignSlotObjects(); });
        EXPECT_EQ(driverOf(car), n == 24 ? last : nullptr);
    }
}

TEST_F(Drivers, AnArenaDriverChoosesATargetAndStartsChasing) {
    race->arena = 1;
    gRaceSetupTrack = 1;
    controller(0), controller(1);
    Car* a = addCar(0);
    Car* b = addCar(1);
    // The script hands this car to both drivers, its own driver included, which is why the target
    // is checked for the first car only.
    gAiScript.pick = b;
    OnGame([] { Race_AssignSlotObjects(); });
    // Targets are picked during the attachment itself, once for each car and in slot order.
    EXPECT_EQ(trace(), "Ai_PickTarget(0) Ai_PickTarget(1)");
    EXPECT_EQ(driverOf(a)->state, kAiStateChase);
    EXPECT_EQ(driverOf(a)->target.get(), b);
    EXPECT_EQ(driverOf(b)->state, kAiStateChase);
}

TEST_F(Drivers, TheDoubledFieldLoadsAProfileInstanceForEachExtraCar) {
    CartDrivers d = Cart_DefaultDrivers();
    std::vector<CartResource> rows;
    ASSERT_EQ(Cart_PutDrivers(TestCartImage(), d, &rows), 0);
    rows.push_back({9999, 0x731000, 0x731000, 0, 0});
    serveRows(rows);
    std::vector<Car*> cars;
    // The cars must be in the race before the load, which makes as many instances as the field
    // needs: the same twelve profiles give twelve controllers when no car has been added.
    for (s32 i = 0; i < 24; i++) cars.push_back(addCar(i));
    OnGame([] {
        AiDriver_LoadAll();
        Race_AssignSlotObjects();
    });
    EXPECT_EQ(controllers().size(), 24u);
    std::vector<AiController*> seen;
    for (s32 i = 0; i < 24; i++) {
        AiController* ai = driverOf(cars[i]);
        ASSERT_TRUE(ai) << i;
        EXPECT_EQ(ai->driverId, i % 12) << i;
        // Each controller is compared with all earlier ones, so sharing is caught between any two
        // cars, not just between a type and the one twelve above it.
        for (AiController* s : seen) EXPECT_NE(s, ai) << "car " << i << " shares a controller";
        seen.push_back(ai);
    }
}

// ---- The driver tables

TEST_F(Drivers, TheLaneTableSpreadsEachProfileFromItsCentreAndKeepsOffTheEdges) {
    // Lanes 9 and 10 both lie on the centre. Below them the step is centre / 9, above them (100 -
    // centre) / 9, both in whole numbers. For centre 50 both are 5, giving 50 - 9 x 5 = 5 and 50 +
    // 9 x 5 = 95. Results of 0 and 100 become 1 and 99.
    struct Row {
        s32 centre;
        s32 lanes[20];
    } rows[] = {
        {50, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95}},
        // 10 - 9 x 1 = 1; 10 + 9 x 10 = 100 stays off the far edge.
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99}},
        // 9 / 9 = 1 reaches 0 at lane 0, which moves off the edge.
        {9, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 19, 29, 39, 49, 59, 69, 79, 89, 99}},
        // 5 / 9 = 0: the near side stays at the centre.
        {5, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 15, 25, 35, 45, 55, 65, 75, 85, 95}},
    };
    // The centres are big-endian words four bytes apart and must be in place before the call
    // below, which fills the lane table even though the race has no cars. Nine profiles reuse four
    // rows, so profiles 0, 4 and 8 share centre 50.
    for (u32 k = 0; k < 9; k++) PlantBE32(GameAddr::kAiLaneCentres + 4 * k, u32(rows[k % 4].centre));
    OnGame([] { Race_AssignSlotObjects(); });
    for (s32 k = 0; k < 9; k++) {
        const Row& r = rows[k % 4];
        for (s32 e = 0; e < 20; e++) EXPECT_EQ(gAiLaneTable[k][e], r.lanes[e]) << "centre " << r.centre << " lane " << e;
    }
}

TEST_F(Drivers, TheJitterTableHoldsTheLaneChangeOdds) {
    OnGame([] { InitLookupTables(); });
    struct Row {
        s32 index, want;
    } rows[] = {{0, 0}, {49, 0}, {50, 1}, {64, 1}, {65, -1}, {79, -1}, {80, 2}, {89, 2}, {90, -2}, {99, -2}};
    // The rows are the first and last index of each band: 50 entries of 0, 15 each of +1 and -1,
    // and 10 each of +2 and -2.
    for (const Row& r : rows) EXPECT_EQ(gAiLaneJitter[r.index], r.want) << r.index;
    s32 sum = 0;
    // The sum, 15 - 15 + 20 - 20, also covers the entries inside the bands, where a single wrong
    // value would tip it.
    for (s32 v : gAiLaneJitter) sum += v;
    EXPECT_EQ(sum, 0) << "changes either way are equally likely";
}

TEST_F(Drivers, TheIdTablesAreResetToMinusOne) {
    // Both tables are filled with something other than -1 first, so each -1 found later was
    // written by the reset.
    for (s32& w : gRaceIdTableA) w = 7;
    for (s32& w : gRaceIdTableB) w = 7;
    gCheatCars = 5;  // the byte after the second table
    OnGame([] { Race_ResetIdTables(); });
    for (s32 w : gRaceIdTableA) EXPECT_EQ(w, -1);
    for (s32 w : gRaceIdTableB) EXPECT_EQ(w, -1);
    // A reset that ran past the end of the second table would have changed this value.
    EXPECT_EQ(gCheatCars, 5);
}

}  // namespace
