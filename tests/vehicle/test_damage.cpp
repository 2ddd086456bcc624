/*
 * Checks how hits on cars turn into lost health, broken zones, dents, score, sounds and speech.
 * The fixture plants vehicle data and a plane mesh, builds two computer-driven cars and sets the
 * race globals to known values. Tests then enter the hit code at different depths: the contact
 * event with its filters, the rule for a pair of cars, or the damage step alone. Results are read
 * from car fields and from a text trace of noted calls. The event filter remembers the last pair
 * between calls, so tests that repeat a contact reset it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/core/game.h"
#include "game/core/model_res.h"
#include "game/core/pads.h"
#include "game/core/gfxtask.h"
#include "game/race/geom.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/track.h"
#include "game/scene/particles.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/damage.h"
#include "game/vehicle/physics.h"
#include "src/heap/heap.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/vehicle/collide_kit.h"

// What the hit rules hand to the game-type rules, noted: the bomb's pass
// and the computer driver's stuck test only noted (their own tests run
// them), the flag's return noted and done.
extern "C" {
// The linker's wrap option sends calls of the plain symbol to the __wrap_ name, while __real_
// still reaches the game's own function. The names are mangled, so a changed parameter type in the
// game needs a changed name here too. A null car is noted as -1.
void __wrap__Z13Ai_CheckStuckP3Car(Car* car) { CallTrace_Notef("Ai_CheckStuck(%d)", car ? car->id : -1); }
void __real__Z16Flag_ResetToBaseP8FlagData(FlagData* flag);
void __wrap__Z10Tag_PassToP3Car(Car* car) { CallTrace_Notef("Tag_PassTo(%d)", car ? car->id : -1); }
void __wrap__Z16Flag_ResetToBaseP8FlagData(FlagData* flag) {
    CallTrace_Note("Flag_ResetToBase");
    __real__Z16Flag_ResetToBaseP8FlagData(flag);
}
}

namespace {
constexpr f32 kDeg = 3.14159265f / 180;

// Fixture for all the tests here. Cars a and b carry ids 3 and 5, which is how they are told apart
// in the trace strings.
class Damage : public VehicleData {
protected:
    Game* g = nullptr;
    Car* a = nullptr;
    Car* b = nullptr;
    void SetUp() override {
        VehicleData::SetUp();
        Plant(Cart_DefaultVehicleData(36));
    }
    // Kept apart from SetUp so that a test can plant altered vehicle data. A second call builds
    // new cars and overwrites a and b, so changes made to the earlier cars are lost to the test.
    void Plant(const CartVehicleData& d) {
        PlantVehicleData(d);
        PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
        // ASSERT_EQ returns from Plant alone. Called through SetUp, a failure keeps the test body
        // from running; called from a test body, the test goes on with the old cars.
        ASSERT_EQ(m.checked, 0);
        g = gGame;
        g->mode = kModeRace;
        // With 0 cars in play a car that loses its last health gets no wreck time, so the count
        // has to be set for the wreck rules to work.
        TestRace()->carsInPlay = 2;
        a = NewHullCar(3);
        b = NewHullCar(5);
        AddToRace(a);
        AddToRace(b);
        Wr32(GameAddr::gRaceSettling, u32(0));
        Wr32(GameAddr::gRaceSetupGameType, u32(0));
        Wr32(GameAddr::gRaceSetupSubType, u32(0));
        // This global is the difficulty the damage rules read. At 3 a human takes full zone
        // damage, and a computer car hits a human 1.5 times as hard.
        Wr32(GameAddr::gRaceSetupCup, u32(3));
        Port_Wr8(At(GameAddr::gRaceSetupMirror), u8(0));
        Wr32(GameAddr::gRaceSetupTrack, u32(5));
        // Forgets the last pair, so that the first contact of a test is not dropped as a repeat.
        Collision_ResetLastPair();
        // Comes last because some tests compare the whole trace, where a call noted during set-up
        // would show.
        CallTrace_Clear();
    }
    std::string Trace() { return CallTrace_Text(); }
    bool Has(const std::string& what) { return Trace().find(what) != std::string::npos; }
    s32 CountOf(const std::string& what) {
        std::string t = Trace();
        s32 n = 0;
        // The search resumes one character after the start of the last match, so overlapping
        // matches count as well. An empty string must not be passed as a call name, since it
        // matches at each position.
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) n++;
        return n;
    }
    // A human car with a player slot on pad 0 and a camera object.
    CameraObject* MakeHuman(Car* car) {
        // Both objects are allocated on the game stack and zeroed, so camera mode and the other
        // slot fields start at 0. The camera is returned because a test switches its mode to put
        // the player out. Cars made human here all share pad 0.
        PlayerSlot* slot = nullptr;
        CameraObject* cam = nullptr;
        RunOnGameStack([&] {
            slot = static_cast<PlayerSlot*>(Mem_Alloc(sizeof(PlayerSlot)));
            cam = static_cast<CameraObject*>(Mem_Alloc(sizeof(CameraObject)));
        });
        std::memset(slot, 0, sizeof *slot);
        std::memset(cam, 0, sizeof *cam);
        slot->camera = cam;
        slot->padIndex = 0;
        car->slot = slot;
        car->computer = 0;
        return cam;
    }
    // The clock counts nanoseconds while wreck times are float seconds: 7000000000 here gives a
    // wreck time based on 7.
    void SetRaceClock(u64 ns) { g->subClocks[1].total = ns; }
};
}  // namespace

// ---- Plane geometry ----

TEST_F(Damage, AngleBetweenAndCrossSign) {
    EXPECT_FLOAT_EQ(Vec3f_AngleBetween({1, 0, 0}, {0, 0, 1}), 0);   // perpendicular: 0 by contract
    EXPECT_NEAR(Vec3f_AngleBetween({1, 0, 0}, {-1, 0, 0}), 180, 1e-3f);
    EXPECT_NEAR(Vec3f_AngleBetween({1, 0, 0}, {1, 0, 1}), 45, 1e-3f);
    EXPECT_NEAR(Vec3f_AngleBetween({3, 0, 0}, {3, 0, 0}), 0, 1e-3f);  // never NaN for parallel vectors
    // The sign is that of z1 * x2 - x1 * z2. Parallel vectors give 2 * 1 - 1 * 2 = 0, which must
    // count as +1; the next pair gives 0 * 0 - 1 * 1 = -1.
    EXPECT_FLOAT_EQ(Vec3f_CrossYSign({1, 0, 2}, {1, 0, 2}), 1);
    EXPECT_FLOAT_EQ(Vec3f_CrossYSign({1, 0, 0}, {0, 0, 1}), -1);
    EXPECT_FLOAT_EQ(Vec3f_CrossYSign({1, 0, 0}, {0, 0, -1}), 1);
}

// ---- Hit zones ----

TEST_F(Damage, ArmsFallInTheirZones) {
    // Arms are offsets from the car's centre, x forward and y up. Height is tested before the
    // angle: beyond 0.5 up or down gives zone 8 or 9. Otherwise the angle from the front picks the
    // zone and the sign of z picks the side. For example {1.5, 0, 1} lies at 33.7 degrees, past
    // the bound near 30, so it is zone 1, and {1.5, 0, -1} is zone 4.
    struct Case {
        Vec3f arm;
        s32 zone;
    } cases[] = {
        {{2, 0, 0}, 0},
        {{std::cos(29.5f * kDeg), 0, std::sin(29.5f * kDeg)}, 0},   // either side of the first bound
        {{std::cos(30.5f * kDeg), 0, std::sin(30.5f * kDeg)}, 1},
        {{1.5f, 0, 1}, 1},        // the side the side row points to: front, middle, rear
        {{0.1f, 0, 1}, 2},
        {{-1.5f, 0, 1}, 3},
        {{1.5f, 0, -1}, 4},       // the other side
        {{0.1f, 0, -1}, 5},
        {{-1.5f, 0, -1}, 6},
        {{-2, 0, 0}, 7},
        {{0, 0, 1}, 0},           // exactly beside: the angle is 0
        {{-2, 0.6f, 0}, 8},
        {{2, -0.6f, 0}, 9},
        {{-2, 0.5f, 0}, 7},       // exactly 0.5 up goes by angle
        {{2, -0.5f, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arm.x * 1000 + c.arm.y * 100 + c.arm.z);
        EXPECT_EQ(Car_GetHitZone(a, &c.arm), c.zone);
    }
    // The frame-start rows count: turned half round, front and rear swap.
    SetHeading(a, 180 * kDeg);
    Vec3f front = {2, 0, 0};
    EXPECT_EQ(Car_GetHitZone(a, &front), 7);
}

// Lowering the last bound to 170 leaves a gap behind the car. An angle in the gap matches no bound
// and falls back to zone 0, although the arm points to the rear.
TEST_F(Damage, AnAngleAboveEveryBoundIsTheFront) {
    CartVehicleData d = Cart_DefaultVehicleData(36);
    d.zoneBounds[4] = 170;
    // Must come before the calls below, as it replaces the car that reads the new bounds.
    Plant(d);
    Vec3f rear = {-2, 0, 0}, offRear = {-2, 0, 0.3f}, nearRear = {-2, 0, 0.5f};
    EXPECT_EQ(Car_GetHitZone(a, &rear), 0);      // 180
    EXPECT_EQ(Car_GetHitZone(a, &offRear), 0);   // 171.5
    EXPECT_EQ(Car_GetHitZone(a, &nearRear), 7);  // 166
}

TEST_F(Damage, MirroredTracksSwapTheSidesOnTheDisplay) {
    // Zones 1, 2, 3 change places with 4, 5, 6; front, rear, top and bottom map to themselves.
    const s32 mirrored[10] = {0, 4, 5, 6, 1, 2, 3, 7, 8, 9};
    for (s32 z = 0; z < 10; z++) {
        Port_Wr8(At(GameAddr::gRaceSetupMirror), u8(0));
        EXPECT_EQ(Hud_MirrorZone(z), z);
        Port_Wr8(At(GameAddr::gRaceSetupMirror), u8(1));
        EXPECT_EQ(Hud_MirrorZone(z), mirrored[z]);
    }
    // The loop leaves the mirror flag at 1, so a hit on zone 2 is shown on zone 5. The trace
    // arguments are car id, damage and displayed zone; the damage is 5 because a computer car
    // takes half of 10.
    Car_ApplyDamage(a, 2, 10);
    EXPECT_TRUE(Has("Hud_FlashDamageZone(3,5,5)")) << Trace();
}

// ---- Zone damage ----

TEST_F(Damage, DamageScalesByDriverAndDifficulty) {
    struct Case {
        s32 computer, difficulty, damage;
    } cases[] = {
        {1, 3, 5},  // computer cars: 50
        {0, 3, 10}, {0, 2, 8}, {0, 1, 7},
        {0, 0, 5}, {0, 4, 5}, {0, -1, 5},  // any other difficulty: 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer * 10 + c.difficulty);
        // Health and the zone's hit points are both refilled, since both lose the same amount and
        // would carry over into the next case.
        a->health = 100;
        a->parts[0].hitPoints = 100;
        a->computer = c.computer;
        Wr32(GameAddr::gRaceSetupCup, u32(c.difficulty));
        Car_ApplyDamage(a, 0, 10);
        EXPECT_EQ(a->health, 100 - c.damage);
        EXPECT_EQ(a->parts[0].hitPoints, 100 - c.damage);
    }
}

// An amount below 0.5 is dropped before anything is shown. Game type 2, and type 3 with subtype 1
// or 2, take no zone damage whatever the amount.
TEST_F(Damage, SmallAmountsAndSomeGamesDoNothing) {
    struct Case {
        s32 type, sub;
        f32 amount;
        bool flashes;
    } cases[] = {
        {0, 0, 0.49f, false}, {0, 0, 0.5f, true},
        {2, 0, 50, false},
        {3, 1, 50, false}, {3, 2, 50, false}, {3, 0, 50, true}, {3, 3, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.sub * 10 + c.amount);
        CallTrace_Clear();
        a->health = 100;
        Wr32(GameAddr::gRaceSetupGameType, u32(c.type));
        Wr32(GameAddr::gRaceSetupSubType, u32(c.sub));
        Car_ApplyDamage(a, 2, c.amount);
        EXPECT_EQ(Has("Hud_FlashDamageZone"), c.flashes) << Trace();
        // Health is checked just for the silent cases. A flash does not prove a loss: 0.5 on
        // armour 50 for a computer car is trunc(50 x 0.5 / 50 x 0.5) = 0, yet it flashes.
        if (!c.flashes) EXPECT_EQ(a->health, 100);
    }
}

// An armour of 0 would divide by zero, so it is raised to 1. The full armour switch then replaces
// the same stored 0 by 100, which is why the second hit costs 2 and not 250.
TEST_F(Damage, ArmourZeroCountsAsOneAndTheCheatsApply) {
    a->parts[1].armour = 0;
    Car_ApplyDamage(a, 1, 1);
    EXPECT_EQ(a->health, 100 - 25);  // trunc(50 x 1 / 1 x 0.5)
    a->health = 100;
    a->cheats[kCheatFullArmour] = 1;
    Car_ApplyDamage(a, 1, 10);
    EXPECT_EQ(a->health, 98);        // trunc(50 x 10 / 100 x 0.5)
    a->cheats[kCheatNoDamage] = 1;   // no damage taken, still shown
    CallTrace_Clear();
    Car_ApplyDamage(a, 1, 10);
    EXPECT_EQ(a->health, 98);
    EXPECT_TRUE(Has("Hud_FlashDamageZone(3,2,1)")) << Trace();
}

// Switch n is byte n-1 of the car's switches. Each switch, set alone on the
// car that is hit, changes its own rule and no other: switch 1 keeps the
// health, switch 3 makes the zone armour and strength 100 (so the hit car
// also hits back harder), switches 2 and 4 change nothing here.
TEST_F(Damage, EachCheatSwitchChangesOnlyItsOwnDamageRule) {
    struct Case {
        const char* what;
        s32 sw;  // -1 none
        s32 zoneDamageHealth;      // b after a zone hit of 10 on armour 10
        s32 victimHealth, attackerHealth;  // b and a after a car hit of force 10
    } cases[] = {
        {"no switch", -1, 75, 90, 90},
        {"switch 1, no damage", kCheatNoDamage, 100, 100, 90},
        {"switch 2, no cut-off", kCheatNoCutoff, 75, 90, 90},
        {"switch 3, full armour", kCheatFullArmour, 98, 98, 50},
        {"switch 4, soft springs", kCheatSoftSprings, 75, 90, 90},
    };
    // The switches are cleared for each case because b is reused, and armour is set back to 10 so
    // that the zone hit starts from the same numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(b->cheats, 0, sizeof b->cheats);
        if (c.sw >= 0) b->cheats[c.sw] = 1;
        b->health = 100;
        b->parts[1].armour = 10;
        Car_ApplyDamage(b, 1, 10);  // trunc(50 x 10 / 10 x 0.5) = 25
        EXPECT_EQ(b->health, c.zoneDamageHealth);
        // Both cars are refilled so that the zone hit above does not count in the second result.
        a->health = b->health = 100;
        a->parts[0].strength = a->parts[0].armour = 20;
        b->parts[7].strength = b->parts[7].armour = 20;
        // With switch 3, b takes trunc(20 x 10) / 100 = 2 and deals trunc(100 x 10) / 20 = 50.
        // Unlike the zone hit, a hit between two computer cars is not halved.
        Car_OnCollision(a, 0, b, 7, 10);  // trunc(20 x 10) / 20 = 10 each way
        EXPECT_EQ(b->health, c.victimHealth);
        EXPECT_EQ(a->health, c.attackerHealth);
    }
}

// An amount of 0.1 is too small to damage or flash, so the trace holds nothing but the stuck
// tests. Three of the ten zones ask for one, and an arena asks for none.
TEST_F(Damage, FrontHitsOnCircuitsRunTheStuckTest) {
    for (s32 z = 0; z < 10; z++) Car_ApplyDamage(a, z, 0.1f);
    EXPECT_EQ(Trace(), "Ai_CheckStuck(3) Ai_CheckStuck(3) Ai_CheckStuck(3)");
    CallTrace_Clear();
    TestRace()->arena = 1;
    Car_ApplyDamage(a, 0, 0.1f);
    EXPECT_EQ(Trace(), "");
}

// Health stops at 0: 5 less a loss of 10 does not go negative. Scheduling is separate from losing
// health, so the car can be at 0 with no wreck time until Car_CheckWrecked runs with cars in play.
TEST_F(Damage, WrecksAreScheduledOnlyWhileTheRaceRuns) {
    SetRaceClock(7000000000ull);
    TestRace()->carsInPlay = 0;
    a->health = 5;
    Car_ApplyDamage(a, 2, 20);
    EXPECT_EQ(a->health, 0);
    EXPECT_FLOAT_EQ(a->wreckTime, 0);
    TestRace()->carsInPlay = 2;
    Car_CheckWrecked(a, 2);
    // Wreck time is the clock in seconds plus the delay passed in: 7 + 2 = 9.
    EXPECT_FLOAT_EQ(a->wreckTime, 7 + 2);
    EXPECT_EQ(a->wreckPending, 0);  // only the wreck blow, the cut-off or the bomb set it
}

// A hit of 20 costs a computer car 10, so the zone goes 15, 5, 0 and breaks on the second hit. The
// third finds it already broken and must not change the car's parts again.
TEST_F(Damage, AZoneBreaksOnce) {
    a->parts[6].hitPoints = 15;
    Car_ApplyDamage(a, 6, 20);
    EXPECT_EQ(a->parts[6].hitPoints, 5);
    EXPECT_EQ(a->parts[6].broken, 0);
    Car_ApplyDamage(a, 6, 20);
    EXPECT_EQ(a->parts[6].hitPoints, 0);
    EXPECT_EQ(a->parts[6].broken, 1);
    Car_ApplyDamage(a, 6, 20);
    EXPECT_EQ(CountOf("Car_SetPartsForMode(3,6)"), 1) << Trace();
}

// ---- Dents ----

namespace {
// Gives a test direct access to the vertices the car's model uses. The block belongs to the game
// heap; the struct is a plain view and frees nothing. Vertex i has x, y, z at 8 * i, 8 * i + 1 and
// 8 * i + 2.
struct DentModel {
    s16* verts;  // 6 vertices of 8 s16
};

// Builds the least model the dent code can walk: a header, a display list that loads vertices, and
// the vertices themselves. Positions are chosen round the point (50, 30) in x and z, on and just
// past the edge of the dent box.
DentModel MakeBodyModel(Car* car) {
    ModelHeader* h = nullptr;
    u32* list = nullptr;
    s16* verts = nullptr;
    RunOnGameStack([&] {
        h = static_cast<ModelHeader*>(Mem_Alloc(sizeof(ModelHeader)));
        list = static_cast<u32*>(Mem_Alloc(8 * 4));
        verts = static_cast<s16*>(Mem_Alloc(6 * 16));
    });
    std::memset(h, 0, sizeof *h);
    std::memset(verts, 0, 6 * 16);
    const s16 pos[6][3] = {{50, 7, 30}, {100, 7, 30}, {101, 7, 30}, {50, 7, 81}, {-20, 7, -20}, {60, 9, 40}};
    for (s32 i = 0; i < 6; i++)
        for (s32 k = 0; k < 3; k++) verts[8 * i + k] = pos[i][k];
    // List words are 32 bits wide, so the vertices are named by game address and not by host
    // pointer. A load is two words, the vertex count shifted left by 12 and the source; base + 32
    // skips two vertices of 16 bytes.
    u32 base = GamePtr<void>::toAddr(verts);
    // Vertices 0-3 from the model's own block (segment offset), then 2-5
    // by address: 2 and 3 are loaded twice.
    list[0] = 0x01000000u | (4u << 12), list[1] = 0x06000000u;
    list[2] = 0x01000000u | (4u << 12), list[3] = base + 32;
    list[4] = 0xDF000000u, list[5] = 0;
    list[6] = 0x01000000u | (1u << 12), list[7] = base;  // after the end: not read
    h->list = reinterpret_cast<Gfx*>(list);
    h->vertices = verts;
    car->bodyModel = h;
    return {verts};
}
}  // namespace

// The dent scales x and z towards the model's origin, less strongly the farther a vertex lies from
// the impact. The arm is in car units and the model in hundredths of them.
TEST_F(Damage, DentsPullTheBodyInOncePerVertex) {
    DentModel m = MakeBodyModel(a);
    const Vec3f arm = {0.5f, 0, 0.3f};  // (50, 0, 30) in model units
    Car_DeformMeshAtImpact(a, 1, &arm, 5);
    EXPECT_EQ(m.verts[0], 50);  // a 1-point loss does nothing
    Car_DeformMeshAtImpact(a, 40, &arm, 5);
    // k = 0.95 - 0.0015 x 50 = 0.875
    auto s = [](f32 dx, f32 dy, f32 dz) { return 0.875f - std::sqrt(dx * dx + dy * dy + dz * dz) / 900.0f; };
    // The distance from (50, 0, 30) is 7, so the factor is 0.875 - 7 / 900 = 0.867 and x goes from
    // 50 to 43. A second pull on the same vertex would make it smaller still.
    EXPECT_EQ(m.verts[0], s16(50 * s(0, 7, 0)));
    EXPECT_EQ(m.verts[2], s16(30 * s(0, 7, 0)));
    EXPECT_EQ(m.verts[1], 7);                              // y stays
    // The box reaches 50 units from the impact in x and z. A vertex at x = 100 is just inside and
    // ends at 81; x = 101 and z = 81 are each 51 away and stay.
    EXPECT_EQ(m.verts[8], s16(100 * s(50, 7, 0)));        // the box is inclusive
    EXPECT_EQ(m.verts[16], 101);                           // outside
    EXPECT_EQ(m.verts[24 + 2], 81);                        // outside in z
    EXPECT_EQ(m.verts[40], s16(60 * s(10, 9, 10)));       // loaded once by address
    EXPECT_EQ(m.verts[32], -20);
}

// ---- The collision event ----

TEST_F(Damage, TrackContactsOfOneTickMakeOneEvent) {
    Vec3f arm = {2, 0, 0};
    // Passing the same body on both sides is how a contact with the track is reported. The four
    // equal contacts stand for one tick, and the reset after them opens the next.
    for (s32 i = 0; i < 4; i++) Car_OnCollision2(&a->rb, &arm, &a->rb, &arm, 10);
    EXPECT_EQ(CountOf("Sound_PlayContact"), 1) << Trace();
    EXPECT_EQ(CountOf("Hud_FlashDamageZone(3,5,0)"), 1) << Trace();
    Collision_ResetLastPair();
    Car_OnCollision2(&a->rb, &arm, &a->rb, &arm, 10);
    EXPECT_EQ(CountOf("Sound_PlayContact"), 2) << Trace();
}

// The pair filter ignores order, so b against a straight after a against b is the same event. Just
// the last pair is remembered, which is why a track contact in between lets the pair through
// again.
TEST_F(Damage, APairsMirroredEventIsFilteredUntilTheNextTick) {
    Vec3f fa = {2, 0, 0}, rb = {-2, 0, 0};
    Car_OnCollision2(&a->rb, &fa, &b->rb, &rb, 10);
    Car_OnCollision2(&b->rb, &rb, &a->rb, &fa, 10);
    EXPECT_EQ(CountOf("Ai_OnCollision"), 1) << Trace();
    // For two cars the arguments are both ids, both zones, the force and a flag that is 1 for an
    // impact and 0 for a scrape. Here a's front, zone 0, met b's rear, zone 7.
    EXPECT_TRUE(Has("Sound_PlayContact(3,5,0,7,10.000,1)")) << Trace();
    // Another pair in between ends the suppression.
    Car_OnCollision2(&a->rb, &fa, &a->rb, &fa, 10);
    Car_OnCollision2(&b->rb, &rb, &a->rb, &fa, 10);
    EXPECT_EQ(CountOf("Ai_OnCollision"), 2) << Trace();
    Collision_ResetLastPair();
    Car_OnCollision2(&b->rb, &rb, &a->rb, &fa, 10);
    EXPECT_EQ(CountOf("Ai_OnCollision"), 3) << Trace();
}

TEST_F(Damage, TrackHitsSparkAndScrapeBySurfaceAndZone) {
    // For a track hit the second id is -1 and the fourth argument follows the surface: 5 gives 4,
    // 8 gives 3 and 3 gives 7. Sparks need both a side zone and a surface that throws them, so
    // surface 5 at the front has the sound but no sparks.
    struct Case {
        Vec3f arm;
        s32 surface;
        bool sparks;
        const char* sound;
    } cases[] = {
        {{0.1f, 0, 1}, 5, true, "Sound_PlayContact(3,-1,0,4,10.000,0)"},   // side zone over 5
        {{0.1f, 0, -1}, 8, true, "Sound_PlayContact(3,-1,0,3,10.000,0)"},  // and 8
        {{0.1f, 0, 1}, 3, false, "Sound_PlayContact(3,-1,0,7,10.000,0)"},
        {{2, 0, 0}, 5, false, "Sound_PlayContact(3,-1,0,4,10.000,1)"},     // front: an impact
        {{0, 0.6f, 0}, 5, false, "Sound_PlayContact(3,-1,0,4,10.000,0)"},  // top: a scrape
        {{0, -0.6f, 0}, 5, false, "Sound_PlayContact(3,-1,0,4,10.000,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        CallTrace_Clear();
        // The cases all report the same car against the track; without the reset the later ones
        // would be filtered out.
        Collision_ResetLastPair();
        a->rb.body.lastSurface = c.surface;
        Vec3f arm = c.arm;
        Car_OnCollision2(&a->rb, &arm, &a->rb, &arm, 10);
        EXPECT_EQ(Has("Particles_EmitTrail(3"), c.sparks) << Trace();
        EXPECT_TRUE(Has(c.sound)) << Trace();
    }
}

TEST_F(Damage, SparksGoIntoTheRaceObjectsTrail) {
    // Sparks are stored in pool blocks, so the pool gets its 400 blocks of 64 bytes before the
    // particle object is created.
    RunOnGameStack([&] {
        void* buf = Mem_AllocAligned(400 * 64, 63, 0);
        Pool_Init(&gParticlePool, 64, buf, 400 * 64);
        gParticleObject = ParticleSys_Create();
    });
    auto* particles = static_cast<ParticleObject*>(gParticleObject.get());
    ASSERT_TRUE(particles);
    // Moved 5 units this frame: sparks at 0, 2 and 4 along.
    a->rb.body.prev.pos = a->rb.body.state.pos;
    // The path runs from the frame-start position to the current one, with a spark each 2 units. A
    // length of 5 gives offsets 0, 2 and 4, hence three entries.
    a->rb.body.prev.pos.x -= 5;
    a->rb.body.lastSurface = 5;
    Vec3f arm = {0.1f, 0, 1};
    Car_OnCollision2(&a->rb, &arm, &a->rb, &arm, 10);
    EXPECT_EQ(particles->trail.list.count, 3) << Trace();
}

TEST_F(Damage, EventsNeedTheRaceAndEnoughForce) {
    // The force limit is inclusive: 1.0 makes an event and 0.99 does not. The title race counts as
    // a race here, while mode 27 or a race still settling blocks even a force of 5.
    struct Case {
        s16 mode;
        s32 settling;
        f32 force;
        bool event;
    } cases[] = {
        {kModeRace, 0, 1.0f, true}, {kModeRace, 0, 0.99f, false},   // T1 = 1.0
        {kModeTitleAttract, 0, 5, true}, {27, 0, 5, false}, {kModeRace, 1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.settling * 10 + c.force);
        CallTrace_Clear();
        Collision_ResetLastPair();
        g->mode = c.mode;
        Wr32(GameAddr::gRaceSettling, u32(c.settling));
        Vec3f arm = {2, 0, 0};
        Car_OnCollision2(&a->rb, &arm, &a->rb, &arm, c.force);
        EXPECT_EQ(Has("Sound_PlayContact"), c.event) << Trace();
    }
}

TEST_F(Damage, RumbleFollowsTheForce) {
    MakeHuman(a);
    Port_Wr32(&gControllers[0].type, 1);
    struct Case {
        f32 force;
        s32 frames;
    } cases[] = {{9.9f, 5}, {10, 6}, {14.9f, 6}, {15, 7}, {19.9f, 7}, {20, 8}, {24.9f, 8}, {25, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.force);
        Collision_ResetLastPair();
        // The count is zeroed so that frames left by the previous case cannot pass for a new
        // result.
        Port_Wr32(&gControllers[0].rumbleFrames, 0);
        Vec3f arm = {2, 0, 0};
        Car_OnCollision2(&a->rb, &arm, &a->rb, &arm, c.force);
        EXPECT_EQ(s32(Port_Rd32(&gControllers[0].rumbleFrames)), c.frames);
    }
    // The title race does not rumble, nor does a wrecked car.
    g->mode = kModeTitleAttract;
    Collision_ResetLastPair();
    Port_Wr32(&gControllers[0].rumbleFrames, 0);
    Vec3f arm = {2, 0, 0};
    Car_OnCollision2(&a->rb, &arm, &a->rb, &arm, 30);
    EXPECT_EQ(s32(Port_Rd32(&gControllers[0].rumbleFrames)), 0);
}

// With one car wrecked the other is treated as if it had hit the track. It takes zone damage,
// trunc(50 x 10 / 50 x 0.5) = 5, where the pair rule would take 800 / 50 = 16, and the sound names
// no second car.
TEST_F(Damage, AWreckedCarOnlyDamagesTheOther) {
    a->wrecked = 1;
    Vec3f fa = {2, 0, 0}, rb = {-2, 0, 0};
    Car_OnCollision2(&a->rb, &fa, &b->rb, &rb, 10);
    EXPECT_EQ(b->health, 100 - 5);
    EXPECT_EQ(a->health, 100);
    EXPECT_TRUE(Has("Sound_PlayContact(5,-1,0,4,10.000,1)")) << Trace();
    EXPECT_FALSE(Has("Ai_OnCollision")) << Trace();
}

TEST_F(Damage, SideHitsBetweenCarsThrowDebrisAndDent) {
    // The model has to be in place before the hit. The arm sa lands on (50, 0, 30), right by
    // vertex 0, so any dent shows there.
    DentModel m = MakeBodyModel(a);
    Vec3f sa = {0.5f, 0, 0.3f}, sb = {0.1f, 0, -1};  // zones 1 and 5
    b->parts[5].armour = 10;
    Car_OnCollision2(&a->rb, &sa, &b->rb, &sb, 10);
    // a takes trunc(80 x 10) / 50 = 16, b trunc(80 x 10) / 10 = 80.
    EXPECT_EQ(a->health, 84);
    EXPECT_EQ(b->health, 20);
    // One search string holds both calls, so it checks their order as well and that nothing else
    // was noted between them. The arguments are car id and damage taken.
    EXPECT_TRUE(Has("Debris_Spawn(3,16) Debris_Spawn(5,80)")) << Trace();
    EXPECT_TRUE(Has("Sound_PlayContact(3,5,1,5,10.000,0)")) << Trace();
    EXPECT_NE(m.verts[0], 50);
}

// ---- Hit rules ----

TEST_F(Damage, ImpactDamageIsStrengthTimesForceOverArmour) {
    a->parts[0].strength = 80;
    b->parts[7].armour = 60;
    Car_OnCollision(a, 0, b, 7, 2.0f);
    EXPECT_EQ(b->health, 98);      // trunc(160) / 60 = 2
    EXPECT_EQ(a->counterA, 2);
    // The arguments are, for each car in turn, its id, the damage it deals and its zone.
    EXPECT_TRUE(Has("Ai_OnCollision(3,2,0,5,3,7)")) << Trace();  // b: 160 / 50 = 3
    b->parts[7].armour = 0;        // counts as 1
    // A force of 0.5 would be dropped by the contact event, but the pair rule called directly has
    // no such limit: trunc(80 x 0.5) / 1 = 40.
    Car_OnCollision(a, 0, b, 7, 0.5f);
    EXPECT_EQ(b->health, 98 - 40);
}

// The base damage of 10 is scaled by 1.5 at difficulty 3 and 1.2 at difficulty 1; 4 and -1 leave
// it alone. The factor depends on who hits whom, so the same blow from a human to a computer car
// stays at 10.
TEST_F(Damage, ComputersHitHumansHarderByDifficulty) {
    MakeHuman(b);
    struct Case {
        s32 difficulty, damage;
    } cases[] = {{3, 15}, {1, 12}, {4, 10}, {-1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        b->health = 100;
        Wr32(GameAddr::gRaceSetupCup, u32(c.difficulty));
        Car_ApplyImpactDamage(a, b, 0, 10);
        EXPECT_EQ(b->health, 100 - c.damage);
        // counterA is not reset between cases yet matches each time, so it holds the damage of the
        // latest hit and not a sum.
        EXPECT_EQ(a->counterA, c.damage);
    }
    // Not the other way round.
    a->health = 100;
    Wr32(GameAddr::gRaceSetupCup, u32(3));
    Car_ApplyImpactDamage(b, a, 0, 10);
    EXPECT_EQ(a->health, 90);
}

// Speed is the attacker's own, read from its frame-start velocity, and must be above 5 for any
// gain. From there the gain equals the damage up to 50.
TEST_F(Damage, HitsScoreByDamageAboveTheSpeedLimit) {
    struct Case {
        f32 speed;
        s32 damage;
        s32 gain;
    } cases[] = {
        {5.0f, 10, 0}, {5.01f, 10, 10},   // the speed limit is 5
        {10, 1, 1}, {10, 2, 2},           // [0.5, 1.5] counts as 1
        {10, 50, 50}, {10, 51, 100},      // above 50: a flat 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed * 100 + c.damage);
        a->score = 0;
        // Refilled so that the victim never runs out of health, which would bring in the wreck
        // bonus.
        b->health = 100;
        a->rb.body.prev.vel = {c.speed, 0, 0};
        Car_ApplyImpactDamage(a, b, 0, c.damage);
        EXPECT_EQ(a->score, c.gain);
    }
}

// Going from 29 to 30 enters a new score band and re-sorts the standings in both kinds of race.
// The extra second of cut-off time and its message belong to circuits alone.
TEST_F(Damage, ANewScoreBandExtendsAHumansCutOffOnCircuits) {
    MakeHuman(a);
    a->rb.body.prev.vel = {10, 0, 0};
    // At 4 s the clock is still short of the 5 s cut-off, so the car is in play when the extension
    // is given.
    SetRaceClock(4000000000ull);
    for (s32 arena = 0; arena < 2; arena++) {
        SCOPED_TRACE(arena);
        CallTrace_Clear();
        TestRace()->arena = arena;
        a->score = 29;
        a->cutoffTime = 5000000000ull;
        b->health = 100;
        Car_ApplyImpactDamage(a, b, 0, 1);
        EXPECT_EQ(a->score, 30);
        EXPECT_TRUE(Has("Standings_Resort(3)")) << Trace();
        if (!arena) {
            EXPECT_EQ(a->cutoffTime, 5000000000ull + 1000000000ull);
            EXPECT_TRUE(Has("Msg_Queue(240,0,1,0)")) << Trace();
        } else {
            EXPECT_EQ(a->cutoffTime, 5000000000ull);
            EXPECT_FALSE(Has("Msg_Queue(240")) << Trace();
        }
    }
    // 28 -> 29 stays in the band.
    CallTrace_Clear();
    TestRace()->arena = 0;
    a->score = 28;
    Car_ApplyImpactDamage(a, b, 0, 1);
    EXPECT_FALSE(Has("Standings_Resort")) << Trace();
}

// Camera mode 7 marks the player as out. Then no damage passes either way, and the other car's
// counterA is not touched; mode 6 is enough to make the car a target again.
TEST_F(Damage, PlayersWhoAreOutNeitherDealNorTake) {
    CameraObject* cam = MakeHuman(a);
    cam->mode = 7;
    Car_ApplyImpactDamage(a, b, 0, 10);
    EXPECT_EQ(b->health, 100);
    Car_ApplyImpactDamage(b, a, 0, 10);
    EXPECT_EQ(a->health, 100);
    EXPECT_EQ(b->counterA, 0);
    cam->mode = 6;
    Car_ApplyImpactDamage(b, a, 0, 10);
    EXPECT_LT(a->health, 100);
}

// Hitting the previous holder is the one case with a delay, and the limit is strict: exactly 3 s
// does not pass the bomb, one nanosecond more does.
TEST_F(Damage, TheBombPassesBackOnlyAfterThreeSeconds) {
    Wr32(GameAddr::gRaceSetupGameType, u32(kGameTypeMultiplayer));
    Wr32(GameAddr::gRaceSetupSubType, u32(kSubTypeBombTag));
    BombData* bomb = nullptr;
    RunOnGameStack([&] { bomb = static_cast<BombData*>(Mem_Alloc(sizeof(BombData))); });
    std::memset(bomb, 0, sizeof *bomb);
    Wr32(GameAddr::gBombData, GamePtr<void>::toAddr(bomb));
    bomb->holder = a;
    bomb->previous = b;
    struct Case {
        u64 clock;
        bool passes;
    } cases[] = {{3000000000ull, false}, {3000000001ull, true}};
    for (const Case& c : cases) {
        CallTrace_Clear();
        SetRaceClock(c.clock);
        // The pass is noted but not carried out, so a still holds the bomb in the second case and
        // b is still the previous holder.
        Car_OnCollision(b, 0, a, 0, 10);
        EXPECT_EQ(Has("Tag_PassTo(5)"), c.passes) << Trace();
    }
    // Another car takes it at once; with no holder in the pair nothing.
    Car* c3 = NewHullCar(9);
    CallTrace_Clear();
    SetRaceClock(0);
    Car_OnCollision(a, 0, c3, 0, 10);
    // The whole trace is compared: in this game a hit does nothing but pass the bomb, with no
    // damage and no driver reaction. The clock is 0, so a car that was not the previous holder has
    // no delay.
    EXPECT_EQ(Trace(), "Tag_PassTo(9)");
    CallTrace_Clear();
    Car_OnCollision(b, 0, c3, 0, 10);
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(c3->health, 100);
}

TEST_F(Damage, AFlagReturnedByItsOwnSideScores) {
    Wr32(GameAddr::gRaceSetupGameType, u32(kGameTypeMultiplayer));
    Wr32(GameAddr::gRaceSetupSubType, u32(kSubTypeTeamFlags));
    Wr32(GameAddr::gRaceSetupPlayers, u32(1));
    FlagData* flags[2];
    TeamRecord* teams[2];
    RunOnGameStack([&] {
        for (s32 i = 0; i < 2; i++) {
            flags[i] = static_cast<FlagData*>(Mem_Alloc(sizeof(FlagData)));
            teams[i] = static_cast<TeamRecord*>(Mem_Alloc(sizeof(TeamRecord)));
        }
    });
    for (s32 i = 0; i < 2; i++) {
        std::memset(flags[i], 0, sizeof(FlagData));
        std::memset(teams[i], 0, sizeof(TeamRecord));
        // Flags and teams are found through tables of 32-bit game addresses, hence the step of 4
        // bytes per side.
        Wr32(GameAddr::gFlagData + 4 * i, GamePtr<void>::toAddr(flags[i]));
        Wr32(GameAddr::gTeamRecord + 4 * i, GamePtr<void>::toAddr(teams[i]));
    }
    Car* c3 = NewHullCar(9);
    teams[0]->members[0] = b;   // side 1
    teams[1]->members[0] = c3;  // side 0
    // Entry 0 of both tables is side 1, so b touching the carrier returns its own flag and entry 0
    // gets the 5 points.
    flags[0]->carrier = a;      // side 1's flag carried by a
    flags[0]->carried = 1;
    Car_OnCollision(a, 0, b, 0, 10);
    EXPECT_EQ(b->counterC, 1);
    EXPECT_EQ(teams[0]->score, 5);
    EXPECT_TRUE(Has("Flag_ResetToBase")) << Trace();
    EXPECT_TRUE(Has("Announcer_QueueRandom(2:126,127")) << Trace();
    EXPECT_EQ(b->health, 100);  // no damage in the flag game
    // Side 0's flag meeting a car of the other side: nothing.
    CallTrace_Clear();
    // Clears the first carrier so that just side 0's flag is in play. The calls below also pass
    // the carrier second, where the first half passed it first: both orders must be recognised.
    flags[0]->carrier = nullptr;
    flags[1]->carrier = a;
    Car_OnCollision(b, 0, a, 0, 10);
    EXPECT_FALSE(Has("Flag_ResetToBase")) << Trace();
    Car_OnCollision(c3, 0, a, 0, 10);
    EXPECT_EQ(c3->counterC, 1);
    EXPECT_EQ(teams[1]->score, 5);
    EXPECT_TRUE(Has("Announcer_QueueRandom(2:125,127")) << Trace();
}

// b has no health left and its wreck time of 4 s is behind the clock at 5 s, so the next hit is
// the wreck blow. It pays 20 and sets wreckPending, and that mark keeps the second hit from paying
// again.
TEST_F(Damage, TheWreckBlowIsGivenOnce) {
    MakeHuman(a);
    SetRaceClock(5000000000ull);
    b->health = 0;
    b->wreckTime = 4;
    a->score = 0;
    Car_ApplyImpactDamage(a, b, 0, 10);
    EXPECT_EQ(a->score, 20);
    EXPECT_EQ(b->wreckPending, 1);
    EXPECT_TRUE(Has("Commentary_PickRandom(4:190,300,1)")) << Trace();
    Car_ApplyImpactDamage(a, b, 0, 10);
    EXPECT_EQ(a->score, 20);
    // A human victim costs its attacker twice the damage.
    Car* c = NewHullCar(9);
    AddToRace(c);
    MakeHuman(c);
    c->health = 0;
    c->wreckTime = 1;
    b->health = 100;
    b->counterC = 0;
    TestRace()->arena = 1;
    Car_ApplyImpactDamage(b, c, 0, 12);
    EXPECT_EQ(b->counterC, 20);  // the arena bonus
    EXPECT_EQ(c->wreckPending, 1);
    // The attacker pays here: 12 x 1.5 = 18, doubled to 36, which leaves b at 64. In an arena the
    // bonus goes to counterC and not to the score.
    EXPECT_EQ(b->health, 100 - 2 * 18);  // 12 x 1.5 against a human at difficulty 3
}

TEST_F(Damage, BigHitsAreCommentedInRaces) {
    // A human attacker's line is picked by damage, in steps from 10, 15, 25, 35 and 45, with each
    // lower bound included. A computer attacker gets a line just for 30 or more against a human.
    struct Case {
        bool humanAttacker, humanVictim;
        s32 damage;
        const char* line;  // "" for none
    } cases[] = {
        {false, true, 30, "Commentary_PickRandom(3:150,0,1)"},
        {false, true, 29, ""},                                   // a computer attacker: no ladder
        {true, true, 29, "Announcer_Request(178,0,1)"},
        {true, false, 45, "Announcer_Request(205,0,1)"},
        {true, false, 44, "Commentary_PickRandom(2:180,0,1)"},
        {true, false, 35, "Commentary_PickRandom(2:180,0,1)"},
        {true, false, 34, "Announcer_Request(178,0,1)"},
        {true, false, 25, "Announcer_Request(178,0,1)"},
        {true, false, 24, "Commentary_PickRandom(4:170,0,1)"},
        {true, false, 15, "Commentary_PickRandom(4:170,0,1)"},
        {true, false, 14, "Announcer_Request(179,0,1)"},
        {true, false, 10, "Announcer_Request(179,0,1)"},
        {true, false, 9, ""},
        {false, false, 60, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.humanAttacker) + std::to_string(c.humanVictim) + " " +
                     std::to_string(c.damage));
        // New cars are built for each case so that counters, score and wreck state from an earlier
        // hit cannot change the line.
        Car* att = NewHullCar(11);
        Car* vic = NewHullCar(12);
        if (c.humanAttacker) MakeHuman(att);
        if (c.humanVictim) MakeHuman(vic);
        // More than the largest damage of 60, so no case ends in a wreck and its own commentary.
        vic->health = 200;
        Wr32(GameAddr::gRaceSetupCup, 4);  // no computer factor
        CallTrace_Clear();
        Car_ApplyImpactDamage(att, vic, 0, c.damage);
        std::string t = Trace();
        // A silent case must have neither kind of speech call, so both names are searched for.
        bool spoke = t.find("Announcer_Request") != std::string::npos ||
                     t.find("Commentary_PickRandom") != std::string::npos;
        if (*c.line) EXPECT_NE(t.find(c.line), std::string::npos) << t;
        else EXPECT_FALSE(spoke) << t;
    }
    // Not outside the race.
    g->mode = kModeTitleAttract;
    CallTrace_Clear();
    MakeHuman(a);
    Car_ApplyImpactDamage(a, b, 0, 50);
    EXPECT_FALSE(Has("Announcer_Request")) << Trace();
}

TEST_F(Damage, HumanHeadOnAndRearHitsAreAnnounced) {
    MakeHuman(a);
    struct Case {
        s32 zoneA, zoneB;
        const char* line;
    } cases[] = {
        {0, 0, "Announcer_Request(184,0,1)"}, {1, 7, "Announcer_Request(101,0,1)"},
        {4, 0, "Announcer_Request(184,0,1)"}, {2, 0, ""}, {0, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoneA * 10 + c.zoneB);
        a->health = b->health = 100;
        CallTrace_Clear();
        // The small force keeps the damage below 10, where the human attacker's damage lines
        // start, so what is heard comes from the zones.
        Car_OnCollision(a, c.zoneA, b, c.zoneB, 2.0f);  // 160 / 50 = 3 each way
        std::string t = Trace();
        if (*c.line) EXPECT_NE(t.find(c.line), std::string::npos) << t;
        else {
            EXPECT_EQ(t.find("Announcer_Request(184"), std::string::npos) << t;
            EXPECT_EQ(t.find("Announcer_Request(101"), std::string::npos) << t;
        }
    }
}

// a2 is 3 times a1 and b2 is -3 times b1, so the true angles are 0 and 180. A cosine rounded past
// 1 or -1 would make acos return NaN, so it has to be held to the range first.
TEST_F(Damage, NearlyParallelVectorsHaveAnAngle) {
    // Products that round the cosine past 1 in single precision.
    const Vec3f a1 = {0.1f, 0.2f, 0.3f}, a2 = {0.3f, 0.6f, 0.9f};
    f32 angle = Vec3f_AngleBetween(a1, a2);
    EXPECT_TRUE(std::isfinite(angle));
    // The tolerance is wide because acos is steep near 1: a cosine short by 6e-8 already gives
    // about 0.02 degrees.
    EXPECT_NEAR(angle, 0, 0.1f);
    const Vec3f b1 = {-0.7f, 0, 0.1f}, b2 = {2.1f, 0, -0.3f};
    f32 back = Vec3f_AngleBetween(b1, b2);
    EXPECT_TRUE(std::isfinite(back));
    EXPECT_NEAR(back, 180, 0.1f);
}

// Tracks 2 and 11 dent three light blocks, while 5 and 3 dent the first alone. Fresh blocks are
// made for each track so that earlier dents do not show.
TEST_F(Damage, DentsReachTheLightBlocksOnTheTracksThatHaveThem) {
    struct Case {
        s32 track;
        s32 blocks;  // light vertex blocks dented
    } cases[] = {{5, 1}, {2, 3}, {11, 3}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        Wr32(GameAddr::gRaceSetupTrack, u32(c.track));
        s16* blocks[3];
        RunOnGameStack([&] {
            for (s32 k = 0; k < 3; k++) blocks[k] = static_cast<s16*>(Mem_Alloc(9 * 16));
        });
        for (s32 k = 0; k < 3; k++) {
            std::memset(blocks[k], 0, 9 * 16);
            // The vertices sit at x = 40 and z = 20, exactly where the arm (0.4, 0, 0.2) lands, so
            // a block that is processed at all must change.
            for (s32 v = 0; v < 9; v++) blocks[k][8 * v] = 40, blocks[k][8 * v + 2] = 20;
            a->lights[3 + k].ptr = blocks[k];
            a->lights[3 + k].word = HeapBlock_Word(9 * 16, 0);
        }
        const Vec3f arm = {0.4f, 0, 0.2f};
        Car_DeformMeshAtImpact(a, 40, &arm, 4);
        for (s32 k = 0; k < 3; k++) {
            bool dented = k < c.blocks;
            EXPECT_EQ(blocks[k][0] != 40, dented) << "block " << k;
            EXPECT_EQ(blocks[k][8 * 7] != 40, dented) << "block " << k;  // the 8th vertex
            // The block is allocated with 9 vertices so that a loop running one too far would show
            // here.
            EXPECT_EQ(blocks[k][8 * 8], 40) << "block " << k;             // a 9th is not the light's
        }
    }
}
