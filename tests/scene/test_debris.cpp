// Damaged parts and flying debris: which display parts each broken zone
// takes, the texture swaps, the large pieces of the front and rear, bursts
// of small pieces by impact and their limits, and the pieces' flight.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/scene/debris.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "src/libc/gmor_math.h"
#include "src/pool/pool.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/car_scene_kit.h"

namespace {
// Drives the damage and debris routines on cars from the CarScene kit and checks what they leave
// behind. Damage shows in a car's part flags and in the texture commands of its body model; thrown
// pieces show in the list that gDebrisLists keeps under the car's id. Cars with the same id
// therefore share one list, and gDebrisCount, gRandSeed and gParticlePool are shared by all cars,
// so tests set or restore them around a call. Game routines run through RunOnGameStack.
class Debris_ : public CarScene {
protected:
    // New pieces go in at the head, so index 0 is the latest thrown and the last index the
    // earliest. The pointers lead into the live list and go stale once a step frees a piece.
    std::vector<Debris*> Pieces(Car* car) {
        std::vector<Debris*> out;
        for (Debris* d = gDebrisLists[car->id]; d; d = d->next) out.push_back(d);
        return out;
    }
    // Lists the flagged parts in index order, so the text does not tell in which order they were
    // damaged; no damage gives an empty string.
    std::string Damaged(Car* car) {
        std::string s;
        for (s32 p = 0; p < 12; p++)
            if (car->partDamaged[p]) s += (s.empty() ? "" : ",") + std::to_string(p);
        return s;
    }
    Gfx* PartCmd(Car* car, s32 p) {
        return static_cast<ModelHeader*>(car->bodyModel.get())->slots.get()[p].cmd;
    }
    void Spawn(Car* car, s32 amount, Vec3f off = {0, 0, 0}) {
        RunOnGameStack([&] { Debris_Spawn(car, &off, amount); });
    }
    // Sets the clock before the call, because the movement is scaled by deltaSeconds. The text
    // covers the commands from the start of the list to the returned end, so it is empty when
    // nothing was drawn.
    std::string Step(Car* car, f32 dt, u8 paused = 0) {
        gGame->sceneClock.deltaSeconds = dt;
        gGame->sceneClock.paused = paused;
        Gfx* end = nullptr;
        RunOnGameStack([&] { end = Debris_UpdateDraw(car, list); });
        return Tokens(list, end);
    }
};

// Parts 0 and 1 need two zones: zone 1 alone takes 2 and 6, but with zone 4 already broken it
// takes 0 as well, and the same holds the other way round. Zones 3 and 6 do this for part 1.
TEST_F(Debris_, EachBrokenZoneTakesItsParts) {
    struct Case {
        std::vector<s32> brokenBefore;
        s32 zone;
        const char* parts;
    } cases[] = {
        {{}, 0, "0,2,3"},   {{}, 1, "2,6"},      {{4}, 1, "0,2,6"},  {{}, 4, "3,7"},     {{1}, 4, "0,3,7"},
        {{}, 2, "8"},       {{}, 3, "4,10"},     {{6}, 3, "1,4,10"}, {{}, 6, "5,11"},    {{3}, 6, "1,5,11"},
        {{}, 5, "9"},       {{}, 7, "1,4,5"},    {{}, 10, "0,1,2,3,4,5,6,7,8,9,10,11"},
        {{}, 8, ""},        {{}, 9, ""},         {{}, 11, ""},       {{}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << c.zone << " after " << c.brokenBefore.size());
        Car* car = NewCar(4);
        // Only the zone's broken flag is set, not its parts, so the result shows just what the
        // call for c.zone adds.
        for (s32 z : c.brokenBefore) car->parts[z].broken = 1;
        RunOnGameStack([&] { Car_SetPartsForMode(car, c.zone); });
        EXPECT_EQ(Damaged(car), c.parts);
    }
}

TEST_F(Debris_, APartSwapsToItsDamagedTexturesOnceAndTheFrontFliesOff) {
    Car* car = NewCar(4);
    RunOnGameStack([&] { Car_DamagePart(car, 3); });
    // The pairs lie 0x100 apart here: 0x80001000 is the undamaged texture, 0x80001100 pair 1 and
    // 0x80001200 pair 2.
    EXPECT_EQ(PartCmd(car, 3)->w1, 0x80001100u) << "damaged pair 1";
    EXPECT_EQ(PartCmd(car, 3)[6].w1, 0x80001000u) << "only parts 0 and 1 have a second command";
    EXPECT_EQ(gDebrisCount, 0);
    RunOnGameStack([&] { Car_DamagePart(car, 0); });
    EXPECT_EQ(PartCmd(car, 0)->w1, 0x80001200u) << "second damaged pair 2";
    EXPECT_EQ(PartCmd(car, 0)[6].w1, 0x80001100u) << "six commands on: damaged pair 1";
    ASSERT_EQ(Pieces(car).size(), 1u);
    const Debris* d = Pieces(car)[0];
    // 1.5 ahead along the frame-start forward row, 1 up.
    EXPECT_FLOAT_EQ(d->pos.x, 1.5f);
    EXPECT_FLOAT_EQ(d->pos.y, 1.0f);
    EXPECT_FLOAT_EQ(d->startY, 1.0f);
    EXPECT_FLOAT_EQ(d->vel.y, 10.0f);
    EXPECT_FLOAT_EQ(d->inst.scale, 0.01f);
    // Again: nothing changes and no second piece.
    PartCmd(car, 0)->w1 = 0x12345678;
    // The marker written into the command would be overwritten by a second swap, so its survival
    // shows that an already damaged part is left alone.
    RunOnGameStack([&] { Car_DamagePart(car, 0); });
    EXPECT_EQ(PartCmd(car, 0)->w1, 0x12345678u);
    EXPECT_EQ(Pieces(car).size(), 1u);
    // The rear goes backwards.
    RunOnGameStack([&] { Car_DamagePart(car, 1); });
    EXPECT_FLOAT_EQ(Pieces(car)[0]->pos.x, -1.5f);
    EXPECT_EQ(gDebrisCount, 2);
}

TEST_F(Debris_, DamagedCartDataSwapsNothing) {
    Car* car = NewCar(4);
    ModelHeader* h = static_cast<ModelHeader*>(car->bodyModel.get());
    h->slots.get()[5].damaged = 4;  // one past the four pairs
    // Pair 3 is a valid choice, so for part 6 only the check of the command itself can stop the
    // swap.
    h->slots.get()[6].damaged = 3;
    PartCmd(car, 6)->w0 = 0xE7000000;  // not a texture command
    RunOnGameStack([&] {
        Car_DamagePart(car, 5);
        Car_DamagePart(car, 6);
    });
    EXPECT_EQ(PartCmd(car, 5)->w1, 0x80001000u);
    EXPECT_EQ(PartCmd(car, 6)->w1, 0x80001000u);
    // The part counts as damaged even when its texture swap is refused; below, the same holds with
    // no body model at all.
    EXPECT_EQ(Damaged(car), "5,6");
    car->bodyModel = nullptr;
    RunOnGameStack([&] { Car_DamagePart(car, 7); });
    EXPECT_EQ(Damaged(car), "5,6,7");
}

TEST_F(Debris_, LosingTheFrontOfAHumansCarMayPromptTheAnnouncer) {
    s32 asked = 0;
    for (s32 seed = 0; seed < 40; seed++) {
        for (bool human : {true, false}) {
            Car* car = NewCar(4, human);
            // Seeded after the car is made, so the human and the computer car start the damage
            // call from the same random state.
            gRandSeed = seed;
            CallTrace_Clear();
            RunOnGameStack([&] { Car_DamagePart(car, 0); });
            std::string t = CallTrace_Text();
            bool ask = t.find("Commentary_PickRandom(2:177") != std::string::npos;
            if (!human) {
                EXPECT_FALSE(ask) << "computer cars never prompt";
            }
            asked += ask;
        }
        race->carCount = 0;
    }
    // Wide bounds on 40 human trials: the prompt must depend on chance, neither missing nor coming
    // every time, without fixing the exact odds.
    EXPECT_GT(asked, 4);
    EXPECT_LT(asked, 30);
}

// The rows sit on both sides of each step: 5 gives 2 pieces and 6 gives 4, 10 gives 4 and 11 gives
// 5, and so on up to 8 from 51.
TEST_F(Debris_, BurstSizeByAmount) {
    struct Case {
        s32 amount;
        size_t pieces;
    } cases[] = {{-3, 2}, {5, 2}, {6, 4}, {10, 4}, {11, 5}, {20, 5}, {21, 6},
                 {40, 6}, {41, 7}, {50, 7}, {51, 8}, {1000, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Car* car = NewCar(9);
        // Every row's car has id 9 and so the same list; without this the second row would find 2
        // + 2 pieces. The twelve bursts add 64 to gDebrisCount, still under the 76 at which bursts
        // stop, which matters when adding rows.
        gDebrisLists[9] = nullptr;
        Spawn(car, c.amount);
        EXPECT_EQ(Pieces(car).size(), c.pieces);
    }
}

TEST_F(Debris_, BurstsStopAtTheLiveLimitAndTheHumanCountButPartsStillFly) {
    Car* car = NewCar(2);
    struct Case {
        s32 live, humans;
        u32 poolFree;
        s32 added;
    } cases[] = {
        {74, 1, 65536, 2}, {75, 1, 65536, 1}, {76, 1, 65536, 0},
        {0, 2, 65536, 8}, {0, 3, 65536, 0}, {0, 4, 65536, 0},
        {0, 1, 8192, 0}, {0, 1, 8193, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.live << " live, " << c.humans << " humans, pool " << c.poolFree);
        gDebrisCount = c.live;
        gGameRoot.humanCount = u8(c.humans);
        const u32 free = gParticlePool.sizeFree;
        gParticlePool.sizeFree = c.poolFree;
        // An amount of 60 asks for 8 pieces, so any smaller gain comes from a limit. From 74 live,
        // two fit before 76 is reached.
        Spawn(car, 60);
        gParticlePool.sizeFree = free;
        // Compares the count and not the list, since the pieces of earlier rows are still on this
        // car's list.
        EXPECT_EQ(gDebrisCount, c.live + c.added);
    }
    gGameRoot.humanCount = 1;
    gDebrisCount = 76;
    RunOnGameStack([&] { Car_SpawnPartDebris(car, 0); });
    EXPECT_EQ(gDebrisCount, 77) << "a part coming off has no live limit";
    gParticlePool.sizeFree = 8192;
    RunOnGameStack([&] { Car_SpawnPartDebris(car, 0); });
    EXPECT_EQ(gDebrisCount, 77) << "but needs the pool";
}

TEST_F(Debris_, ASeededPieceIsExact) {
    Car* car = NewCar(6);
    car->rb.body.state.pos = {10, 2, -3};
    std::vector<f32> r;
    gRandSeed = 77;
    RunOnGameStack([&] {
        for (s32 i = 0; i < 7; i++) r.push_back(f32(gmor_rand()) / 32767.0f);
    });
    // Seeding again makes the burst draw the same seven numbers just recorded: r[0] for the scale,
    // r[1] to r[3] for the rotation, r[4] to r[6] for the velocity. The second piece uses later
    // draws, so only the first can be checked.
    gRandSeed = 77;
    Spawn(car, 1, {1, 2, 3});
    ASSERT_EQ(Pieces(car).size(), 2u);
    const Debris* d = Pieces(car)[1];  // the first thrown, now last on the list
    EXPECT_FLOAT_EQ(d->inst.scale, r[0] * 0.0006f + 0.001f);
    EXPECT_FLOAT_EQ(d->rot.x, r[1] * 0.02f + 0.02f);
    EXPECT_FLOAT_EQ(d->rot.z, r[3] * 0.02f + 0.02f);
    EXPECT_FLOAT_EQ(d->vel.x, r[4] * 7 - 3.5f);
    EXPECT_FLOAT_EQ(d->vel.y, r[5] * 3 + 2.5f);
    EXPECT_FLOAT_EQ(d->vel.z, r[6] * 7 - 3.5f);
    // Car position plus offset: 10 + 1, 2 + 2 + 1 and -3 + 3.
    EXPECT_FLOAT_EQ(d->pos.x, 11);
    EXPECT_FLOAT_EQ(d->pos.y, 5) << "the offset is raised by 1";
    EXPECT_FLOAT_EQ(d->pos.z, 0);
    EXPECT_FLOAT_EQ(d->startY, 5);
}

TEST_F(Debris_, PiecesFlyTumbleAndGoFiveBelowTheirStart) {
    Car* car = NewCar(6);
    RunOnGameStack([&] { Car_SpawnPartDebris(car, 0); });
    Debris* d = Pieces(car)[0];
    d->vel = {2, 4, 0};
    d->rot = {0, 300, 350};
    EXPECT_EQ(Step(car, 0.5f), "debris");
    EXPECT_FLOAT_EQ(d->pos.x, 1.5f + 1);
    // The height moves by the old velocity, 4 * 0.5, and gravity of 12.8 a second is taken off
    // afterwards. The other order would give 1 - 1.2.
    EXPECT_FLOAT_EQ(d->pos.y, 1 + 2);
    EXPECT_FLOAT_EQ(d->vel.y, 4 - 6.4f);
    EXPECT_FLOAT_EQ(d->rot.x, 45);
    EXPECT_FLOAT_EQ(d->rot.y, 345);
    // 485 wraps to 125, which keeps the angle below 360.
    EXPECT_FLOAT_EQ(d->rot.z, 350 + 135 - 360);
    // Paused: drawn where it is.
    const Vec3f held = d->pos;
    EXPECT_EQ(Step(car, 0.5f, 1), "debris");
    EXPECT_FLOAT_EQ(d->pos.y, held.y);
    // Exactly 5 below the start stays one more frame; below it goes.
    d->vel = {0, 0, 0};
    // With no velocity the step does not move the piece, so the limit is tested at exactly 5
    // below.
    d->pos.y = d->startY - 5;
    EXPECT_EQ(Step(car, 0.5f), "debris");
    ASSERT_EQ(Pieces(car).size(), 1u);
    d->pos.y = d->startY - 5.01f;
    EXPECT_EQ(Step(car, 0.5f), "debris") << "drawn once more, then freed";
    EXPECT_TRUE(Pieces(car).empty());
    EXPECT_EQ(gDebrisCount, 0);
    EXPECT_EQ(Step(car, 0.5f), "");
}

TEST_F(Debris_, OutsideTheRaceSceneNothingMoves) {
    Car* car = NewCar(6);
    RunOnGameStack([&] { Car_SpawnPartDebris(car, 0); });
    gGame->kind = kSceneMenus;
    EXPECT_EQ(Step(car, 0.5f), "");
    // Still at its spawn height; the upward speed of 10 would have raised it by 5.
    EXPECT_FLOAT_EQ(Pieces(car)[0]->pos.y, 1);
}

TEST_F(Debris_, TwinsOfTheDoubledFieldStepTheirSharedListOnce) {
    Car* first = NewCar(8);
    Car* twin = NewCar(8);
    RunOnGameStack([&] { Car_SpawnPartDebris(twin, 0); });
    Debris* d = Pieces(twin)[0];
    d->vel = {0, 2, 0};
    EXPECT_EQ(Step(first, 1), "debris");
    EXPECT_EQ(Step(twin, 1), "debris");
    // A second move would start from 3 with a velocity of 2 - 12.8 and end at -7.8.
    EXPECT_FLOAT_EQ(d->pos.y, 1 + 2) << "moved by the first car only";
}

TEST_F(Debris_, FreeingACarLeavesTheCountAndSetUpClearsIt) {
    Car* car = NewCar(3);
    Spawn(car, 60);
    EXPECT_EQ(gDebrisCount, 8);
    RunOnGameStack([&] { Debris_FreeCar(car); });
    EXPECT_TRUE(Pieces(car).empty());
    EXPECT_EQ(gDebrisCount, 8);
    // A planted head in a list this test has not used shows that the set-up clears all lists, not
    // just that of the car above.
    gDebrisLists[5] = GamePtr<Debris>::fromAddr(0x80001000);
    RunOnGameStack([&] { Debris_Init(); });
    EXPECT_EQ(gDebrisCount, 0);
    for (s32 i = 0; i < kDebrisLists; i++) EXPECT_FALSE(gDebrisLists[i]) << i;
    // The set-up's scale matrix: 1, 0.5, 0.5 on the diagonal (s15.16).
    EXPECT_EQ(Port_Rd32(At(GameAddr::gDebrisScaleMtx)), 0x00010000u);
}
}  // namespace
