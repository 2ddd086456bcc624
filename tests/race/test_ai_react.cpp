// The computer drivers' reactions to impacts and wrecks, and the evade aim:
// controllers on RaceScene cars; the new target choice is seen in the trace
// through a link-time wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/race/ai_controller.h"
#include "game/race/ai_react.h"
#include "game/race/modes.h"
#include "game/vehicle/car.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/race/race_kit.h"

// The reactions' new-target calls are noted in place of choosing, so each
// test sees which car a reaction sends looking (link-time wrap).
extern "C" void __wrap__Z13Ai_PickTargetP3Car(Car* car) { CallTrace_Notef("Ai_PickTarget(%d)", car ? car->id : -1); }

namespace {
constexpr u64 kNow = 9'000'000'000ull;

class AiReact : public RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        race->arena = 1;
        setNow(kNow);
    }
    // A car with a zeroed controller (state 0, interest 3) heading along +x.
    Car* driven(s32 id, s32 pad = -1) {
        Car* car = addCar(id, pad);
        AiController* c = nullptr;
        OnGame([&] { c = static_cast<AiController*>(Mem_Alloc(sizeof(AiController))); });
        std::memset(c, 0, sizeof *c);
        c->header.type = kObjTypeAiDriver;
        c->interest = 3;
        car->driver = c;
        car->rb.body.prev.rot[0] = {1, 0, 0};
        return car;
    }
    static AiController* ai(Car* car) { return static_cast<AiController*>(car->driver.get()); }
    static std::string trace() { return CallTrace_Text(); }
};

// ---- A player's car hits a computer driver ----

TEST_F(AiReact, HitByTheChasedPlayerCountsDamageUntilTwiceTheInterest) {
    struct Row {
        s32 damageBefore, hit, zone, arena;
        s32 wantDamage, wantState;
        bool picks;
    } rows[] = {
        {3, 2, 7, 1, 5, 0, false},   // 5 < 6: kept, a rear hit changes no state
        {4, 2, 7, 1, 0, 0, true},    // 6 is not below 6: gives up
        {4, 2, 0, 1, 0, 5, true},    // ... and a frontal hit in an arena backs off
        {0, 1, 1, 1, 1, 5, false},
        {0, 1, 4, 1, 1, 5, false},
        {0, 1, 2, 1, 1, 0, false},   // zone 2 is a side
        {0, 1, 0, 0, 1, 0, false},   // on a circuit no state changes
    };
    for (const Row& r : rows) {
        SetUp();
        race->arena = r.arena;
        Car* cpu = driven(0);
        Car* player = driven(1, 0);
        ai(cpu)->target = player;
        ai(cpu)->damageFromTarget = r.damageBefore;
        OnGame([&] { Ai_OnHitByPlayer(player, r.hit, cpu, r.zone); });
        SCOPED_TRACE(testing::Message() << "damage " << r.damageBefore << "+" << r.hit << " zone " << r.zone);
        EXPECT_EQ(ai(cpu)->damageFromTarget, r.wantDamage);
        EXPECT_EQ(ai(cpu)->state, r.wantState);
        EXPECT_EQ(ai(cpu)->timer, r.wantState == 5 ? kNow + 3'000'000'000ull : 0u);
        EXPECT_EQ(trace().find("Ai_PickTarget(0)") != std::string::npos, r.picks) << trace();
        EXPECT_EQ(ai(cpu)->interest, 3);
    }
}

TEST_F(AiReact, HitByAnotherPlayerTurnsOnItWhileInterestIsBelowTen) {
    struct Row {
        s32 interest;
        bool turns;
    } rows[] = {{8, true}, {9, true}, {10, false}, {12, false}};
    for (const Row& r : rows) {
        SetUp();
        Car* cpu = driven(0);
        Car* chased = driven(1);
        Car* player = driven(2, 0);
        ai(cpu)->target = chased;
        ai(cpu)->interest = r.interest;
        ai(cpu)->damageFromTarget = 4;
        OnGame([&] { Ai_OnHitByPlayer(player, 3, cpu, 0); });
        SCOPED_TRACE(r.interest);
        EXPECT_EQ(static_cast<Car*>(ai(cpu)->target), r.turns ? player : chased);
        EXPECT_EQ(ai(cpu)->interest, r.turns ? r.interest + 2 : r.interest);
        EXPECT_EQ(ai(cpu)->damageFromTarget, r.turns ? 0 : 4);
        EXPECT_EQ(ai(cpu)->state, 0) << "no back-off for a car it was not chasing";
        EXPECT_EQ(trace(), "");
    }
}

TEST_F(AiReact, NothingReachesAWreckedCarAMissingPartnerOrAMissingController) {
    Car* cpu = driven(0);
    Car* player = driven(1, 0);
    Car* bare = addCar(2);   // computer-driven, without a controller
    Car* bareHuman = addCar(3, 1);
    ai(cpu)->target = player;
    ai(cpu)->damageFromTarget = 5;
    OnGame([&] {
        Ai_OnHitByPlayer(nullptr, 50, cpu, 0);
        Ai_OnHitByPlayer(player, 50, nullptr, 0);
        Ai_OnHitByPlayer(player, 50, bare, 0);
        Ai_OnCollision(cpu, 50, 0, nullptr, 50, 0);
        Ai_OnCollision(nullptr, 50, 0, cpu, 50, 0);
        Ai_OnCollision(bare, 50, 0, bareHuman, 50, 0);
        CarAI_OnCollision(cpu, 50, 0, bare, 50, 0);   // cpu is not chasing it
        Ai_SetEvadePoint(bare);
        Ai_OnCarWrecked(nullptr);
    });
    EXPECT_EQ(ai(cpu)->damageFromTarget, 5);
    EXPECT_EQ(ai(cpu)->state, 0);
    player->wrecked = 1;
    OnGame([&] { Ai_OnHitByPlayer(player, 50, cpu, 0); });
    player->wrecked = 0, cpu->wrecked = 1;
    OnGame([&] { Ai_OnHitByPlayer(player, 50, cpu, 0); });
    EXPECT_EQ(ai(cpu)->damageFromTarget, 5);
    EXPECT_EQ(trace(), "");
}

// ---- Dispatch ----

TEST_F(AiReact, CollisionGoesToTheComputerDriversSide) {
    // a computer chasing the player b: b's damage to a and a's own zone.
    Car* a = driven(0);
    Car* b = driven(1, 0);
    ai(a)->target = b;
    ai(a)->interest = 5;
    OnGame([&] { Ai_OnCollision(a, 100, 0, b, 4, 7); });
    EXPECT_EQ(ai(a)->damageFromTarget, 4);
    EXPECT_EQ(ai(a)->state, 5);
    // Swapped: the player first; a's zone is now the second.
    ai(a)->state = 0;
    OnGame([&] { Ai_OnCollision(b, 3, 0, a, 100, 7); });
    EXPECT_EQ(ai(a)->damageFromTarget, 7);
    EXPECT_EQ(ai(a)->state, 0);
    // Two players: nothing, even with controllers.
    Car* c = driven(2, 1);
    ai(c)->target = b;
    OnGame([&] { Ai_OnCollision(b, 5, 0, c, 5, 0); });
    EXPECT_EQ(ai(c)->damageFromTarget, 0);
    EXPECT_EQ(ai(c)->state, 0);
}

// ---- Two computer drivers ----

TEST_F(AiReact, TwoDriversChasingEachOtherBothCountAndBothBackOff) {
    Car* a = driven(0);
    Car* b = driven(1);
    ai(a)->target = b;
    ai(b)->target = a;
    // a dealt 4 to b, b dealt 6 to a; both hit with their fronts.
    OnGame([&] { CarAI_OnCollision(a, 4, 0, b, 6, 1); });
    // a: 6 reached 2 x 3, gave up (picked), then b turned on a (interest
    // 5); b: 4 of 10 counted, then a, still below 10, turned on b.
    EXPECT_EQ(trace(), "Ai_PickTarget(0)");
    EXPECT_EQ(static_cast<Car*>(ai(a)->target), b);
    EXPECT_EQ(ai(a)->damageFromTarget, 0);
    EXPECT_EQ(ai(a)->interest, 5);
    EXPECT_EQ(static_cast<Car*>(ai(b)->target), a);
    EXPECT_EQ(ai(b)->damageFromTarget, 4);
    EXPECT_EQ(ai(b)->interest, 5);
    EXPECT_EQ(ai(a)->state, 5);
    EXPECT_EQ(ai(b)->state, 5);
    EXPECT_EQ(ai(b)->timer, kNow + 3'000'000'000ull);
}

TEST_F(AiReact, OnlyTheDriverChasingTheOtherReactsAndItsVictimTurnsOnIt) {
    Car* a = driven(0);
    Car* b = driven(1);
    Car* c = driven(2);
    ai(a)->target = b;
    ai(b)->target = c;
    ai(b)->interest = 10;     // keeps its target
    ai(b)->damageFromTarget = 2;
    OnGame([&] { CarAI_OnCollision(a, 1, 7, b, 1, 0); });
    EXPECT_EQ(ai(a)->damageFromTarget, 1);
    EXPECT_EQ(ai(a)->state, 0) << "a rear hit";
    EXPECT_EQ(static_cast<Car*>(ai(b)->target), c);
    EXPECT_EQ(ai(b)->damageFromTarget, 2);
    EXPECT_EQ(ai(b)->state, 0) << "b was not chasing a: nothing for b";
    // A wrecked partner: nothing at all.
    b->wrecked = 1;
    OnGame([&] { CarAI_OnCollision(a, 1, 0, b, 1, 0); });
    EXPECT_EQ(ai(a)->damageFromTarget, 1);
    EXPECT_EQ(ai(a)->state, 0);
}

// ---- Wrecks ----

TEST_F(AiReact, AWreckSendsItsChasersAfterAnotherAndAFallenHunterStartsTheHunt) {
    struct Row {
        s32 humansInPlay, wreckedStrategy;
        const char* trace;
    } rows[] = {
        {1, 6, "Ai_PickTarget(1) Ai_PickTarget(1) Ai_PickTarget(4)"},
        {0, 6, "Ai_PickTarget(1)"},
        {1, 5, "Ai_PickTarget(1)"},
    };
    for (const Row& r : rows) {
        SetUp();
        race->humansInPlay = r.humansInPlay;
        Car* w = driven(0);
        Car* chaser = driven(1);
        Car* hunter = driven(2);
        Car* human = driven(3, 0);
        Car* other = driven(4);
        Car* bare = addCar(5);
        ai(w)->strategy = r.wreckedStrategy;
        w->wrecked = 1;
        ai(chaser)->target = w;
        ai(chaser)->strategy = 2;
        ai(hunter)->target = human;
        ai(hunter)->strategy = 6;
        ai(human)->target = w;    // a human's car is not a computer driver
        ai(other)->target = hunter;
        ai(other)->strategy = 0;
        (void)bare;
        OnGame([&] { Ai_OnCarWrecked(w); });
        SCOPED_TRACE(r.trace);
        EXPECT_EQ(trace(), r.trace);
        bool hunt = r.humansInPlay > 0 && r.wreckedStrategy == 6;
        EXPECT_EQ(ai(chaser)->strategy, hunt ? 6 : 2);
        EXPECT_EQ(ai(other)->strategy, hunt ? 6 : 0);
        EXPECT_EQ(ai(human)->strategy, 0);
    }
}

// ---- Evade point ----

struct Placed {
    f32 x, y, z;
    s32 chases;   // 1: a computer driver whose target is the fleeing car
    u8 wrecked;
};

TEST_F(AiReact, EvadeFleesFromTheNearestHunterElseTheNearestCar) {
    struct Row {
        const char* name;
        std::vector<Placed> others;
        Vec3f aim;
        f32 side;
    } rows[] = {
        {"hunters at 30 and 10, an idle car at 5", {{30, 0, 0, 1, 0}, {0, 0, 10, 1, 0}, {5, 0, 0, 0, 0}},
         {0, 0, -100}, 1},
        {"no hunter: the nearest car", {{5, 0, 0, 0, 0}, {0, 0, 8, 0, 0}}, {-100, 0, 0}, 1},
        {"a wrecked hunter does not count", {{0, 0, 4, 1, 1}, {0, 0, -20, 1, 0}}, {0, 0, 100}, -1},
        {"y is carried along", {{0, 3, 4, 1, 0}}, {0, -75, -100}, 1},
        {"ties keep the earlier car", {{0, 0, 10, 1, 0}, {10, 0, 0, 1, 0}}, {0, 0, -100}, 1},
    };
    for (const Row& r : rows) {
        SetUp();
        Car* me = driven(0);
        place(me, 0, 0);
        for (size_t i = 0; i < r.others.size(); i++) {
            const Placed& p = r.others[i];
            Car* o = driven(s32(i) + 1);
            o->rb.body.state.pos = {p.x, p.y, p.z};
            o->wrecked = p.wrecked;
            if (p.chases) ai(o)->target = me;
        }
        ai(me)->aimSide = 0;
        OnGame([&] { Ai_SetEvadePoint(me); });
        SCOPED_TRACE(r.name);
        EXPECT_FLOAT_EQ(ai(me)->aim.x, r.aim.x);
        EXPECT_FLOAT_EQ(ai(me)->aim.y, r.aim.y);
        EXPECT_FLOAT_EQ(ai(me)->aim.z, r.aim.z);
        EXPECT_EQ(ai(me)->aimSide, r.side);
    }
}

TEST_F(AiReact, EvadeWithNoEligibleCarKeepsTheAim) {
    Car* me = driven(0);
    Car* gone = driven(1);
    gone->wrecked = 1;
    place(gone, 3, 0);
    ai(me)->aim = {7, 8, 9};
    ai(me)->aimSide = -1;
    OnGame([&] { Ai_SetEvadePoint(me); });
    EXPECT_EQ(ai(me)->aim.x, 7);
    EXPECT_EQ(ai(me)->aim.z, 9);
    EXPECT_EQ(ai(me)->aimSide, -1);
    // Farther than 100000 counts as none too.
    gone->wrecked = 0;
    place(gone, 200000, 0);
    OnGame([&] { Ai_SetEvadePoint(me); });
    EXPECT_EQ(ai(me)->aim.x, 7);
}
}  // namespace
