// Computer drivers' target choice: the strategies, the random player pick,
// the target-behind test, the chase re-check, the line-up search on
// circuits and the intercept estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/core/game.h"
#include "game/race/ai_controller.h"
#include "game/race/ai_target.h"
#include "game/race/player_slot.h"
#include "tests/race/ai_kit.h"

namespace {
// The tables give angles in degrees while std::cos and std::sin take radians, so angles pass
// through this factor.
constexpr f32 kDeg = 3.14159265358979f / 180;

// Adds two builders to the AI scene: a position list, which the line-up search walks from its
// head, and a car placed by distance and bearing instead of by coordinates.
class AiTarget : public AiScene {
protected:
    // The position list, leader first.
    void standings(const std::vector<Car*>& order) {
        // `prev` carries the last node from one turn of the loop to the next, so each new node can
        // be linked both ways. It is null only for the first car.
        StandingsNode* prev = nullptr;
        for (Car* c : order) {
            StandingsNode* n = nullptr;
            OnGame([&] { n = static_cast<StandingsNode*>(Mem_Alloc(sizeof(StandingsNode))); });
            n->car = c, n->next = nullptr, n->prev = prev;
            // The first node has no predecessor and becomes the head; later ones hook onto the
            // node before. With an empty `order` the loop does not run and the head keeps its old
            // value.
            if (prev) prev->next = n;
            else race->positionList.head = n;
            prev = n;
        }
    }
    // A car `dist` ahead of the origin, `deg` to the left of +x.
    Car* ahead(s32 id, f32 dist, f32 deg) { return aiCar(id, dist * std::cos(deg * kDeg), dist * std::sin(deg * kDeg)); }
};

// The eligible cars are c1 to c4, each nearer than the one before. Health and score are tied on
// purpose so that table order decides: c1 and c3 both have health 60 and score 8, so strongest and
// leader must give c1.
TEST_F(AiTarget, EachStrategyPicksItsCar) {
    Car* self = aiCar(0);
    Car* wreck = aiCar(1, 1, 0);  // would win every key
    wreck->wrecked = 1, wreck->health = 300, wreck->score = 300, wreck->counterD = 300;
    Car* c1 = aiCar(2, 30, 0);
    Car* c2 = aiCar(3, 20, 0, 0);  // player 0
    Car* c3 = aiCar(4, 10, 0);
    Car* c4 = aiCar(5, 5, 0);
    c1->health = 60, c1->score = 8;
    c2->health = 20, c2->score = 3;
    c3->health = 60, c3->score = 8;  // ties c1 on health and score
    gGameRoot.humanCount = 1;
    // `draw` is the index the random draw should give, or -1 when the strategy must not draw at
    // all. `c4Health` matters because health 0 wins the weakest strategy but rules the car out of
    // the nearest one: with c4 at 0 the nearest is c3 at 10, with c4 at 20 it is c4 at 5.
    struct Row {
        s32 strategy, c4Health, draw;
        Car* want;
        const char* what;
    } rows[] = {
        {0, 0, -1, c4, "weakest: health 0 is the weakest"},
        {0, 20, -1, c2, "weakest: a tie keeps the earlier car"},
        {1, 0, -1, c1, "strongest: a tie keeps the earlier car"},
        {2, 0, -1, c1, "leader: a tie keeps the earlier car"},
        {3, 0, -1, c1, "spare counter: the first eligible car"},
        {4, 0, -1, c3, "nearest: health 0 is skipped"},
        {4, 20, -1, c4, "nearest"},
        {5, 0, 2, c3, "random other: entry 2 of c1..c4"},
        {6, 0, 0, c2, "hunt: the player's car"},
        {7, 0, 1, c2, "none, then a random other"},
        {8, 0, 1, c2, "outside 0-7 acts as 7"},
        {-1, 0, 1, c2, "outside 0-7 acts as 7"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        c4->health = r.c4Health;
        ai(self)->strategy = r.strategy;
        ai(self)->target = nullptr;
        // Interest starts at 0 with a reset value of 4, so the later check for 4 proves that a
        // pick copies the reset value over.
        ai(self)->interest = 0;
        ai(self)->interestReset = 4;
        // The seed must match the number of choices: hunting draws among the one human player, the
        // random strategies among the four unwrecked cars. Draw 2 of 4 gives c3, the third of c1
        // to c4. The 99 has no meaning beyond having to come back unchanged.
        const s32 seed = r.draw >= 0 ? SeedForDraw(r.draw, r.strategy == 6 ? 1 : 4) : 99;
        gRandSeed = seed;
        OnGame([&] { Ai_PickTarget(self); });
        EXPECT_EQ(ai(self)->target.get(), r.want);
        EXPECT_EQ(ai(self)->interest, 4);
        if (r.draw < 0) EXPECT_EQ(gRandSeed, seed) << "no draw";
    }
}

// The only other car is also player 0, so hunting meets the same wreck as the rest. The target is
// preset to that car, which means a null afterwards was written by the pick and is not left over.
TEST_F(AiTarget, WithEveryOtherCarWreckedTheTargetIsZeroWithoutADraw) {
    Car* self = aiCar(0);
    Car* other = aiCar(1, 10, 0, 0);
    gGameRoot.humanCount = 1;
    for (s32 strategy : {0, 4, 5, 6, 7}) {
        SCOPED_TRACE(strategy);
        other->wrecked = 1;
        ai(self)->strategy = strategy;
        ai(self)->target = other;
        gRandSeed = 7;
        OnGame([&] { Ai_PickTarget(self); });
        EXPECT_EQ(ai(self)->target.get(), nullptr);
        EXPECT_EQ(gRandSeed, 7);
        EXPECT_EQ(ai(self)->targetBehind, 0);
    }
}

TEST_F(AiTarget, ACarWithoutAControllerGetsNothing) {
    Car* self = aiCar(0);
    aiCar(1, 10, 0);
    self->driver = nullptr;
    // The -1 fields and the 9 are markers. A `found` of 0 shows the search returned an answer of
    // its own, and a distance still at -1 shows the chase left the result alone.
    InterceptResult out = {-1, -1, -1, -1};
    u8 found = 9;
    OnGame([&] {
        Ai_PickTarget(self);
        Ai_PickTarget2(self, &out);
        found = AI_FindTargetAhead(self);
    });
    EXPECT_EQ(found, 0);
    EXPECT_EQ(out.distance, -1.0f);
}

// The two cars sit in player slots 0 and 1. A drawn car without health sends the pick to a scan
// from the first slot, which ends at the first car whose health is not below 0. With healths -5
// and 0 it ends at p1, whose health of 0 still gives no car.
TEST_F(AiTarget, ARandomPlayerCarOnlyFromThePlayersInPlay) {
    Car* p0 = aiCar(0, 0, 0, 0);
    Car* p1 = aiCar(1, 0, 0, 1);
    struct Row {
        s32 humans, h0, h1, draw;
        bool slot1Empty;
        Car* want;
        const char* what;
    } rows[] = {
        {0, 50, 50, -1, false, nullptr, "no player: no car and no draw"},
        {200, 50, 50, -1, false, nullptr, "the count is read as signed: -56, no car and no draw"},
        {1, 50, 50, 0, false, p0, "one player"},
        {2, 50, 30, 1, false, p1, "the drawn player"},
        {2, 50, 0, 1, false, p0, "the drawn car has health 0: the first with health"},
        {2, -5, 0, 1, false, nullptr, "the first car not below 0 has health 0"},
        {2, -5, -1, 0, false, nullptr, "every car below 0"},
        {2, 40, 30, 1, true, p0, "an empty slot is passed over"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The count is stored as an unsigned byte. 200 read back as a signed byte is 200 - 256 =
        // -56, which the pick treats like having no players.
        gGameRoot.humanCount = u8(r.humans);
        p0->health = r.h0, p1->health = r.h1;
        gPlayerSlots[1].car = r.slot1Empty ? nullptr : p1;
        const s32 seed = r.draw >= 0 ? SeedForDraw(r.draw, r.humans) : 5;
        gRandSeed = seed;
        // A bogus non-null pointer, so that an expected null has to come from the call itself.
        Car* got = reinterpret_cast<Car*>(1);
        OnGame([&] { got = Car_PickRandomActive(); });
        EXPECT_EQ(got, r.want);
        if (r.draw < 0) EXPECT_EQ(gRandSeed, seed);
    }
}

// The limit is 90 in whatever unit the planted factor yields. 180/pi gives degrees, so 91 is
// behind. 200/pi gives gradians, ten for every nine degrees, so 82 degrees becomes 91.1 and
// already counts as behind, while 80 becomes 88.9 and does not.
TEST_F(AiTarget, TheBehindFlagFollowsThePlantedAngleUnit) {
    Car* self = aiCar(0);
    Car* target = aiCar(1);
    // The nearest strategy with a single other car fixes the choice, so only the angle changes
    // between rows.
    ai(self)->strategy = 4;
    struct Row {
        f64 scale;
        f32 deg;
        u8 behind;
        const char* what;
    } rows[] = {
        {57.29577951308232, 0, 0, "straight ahead"},
        {57.29577951308232, 89, 0, "89 degrees"},
        {57.29577951308232, 90, 0, "beside: no dot product to measure"},
        {57.29577951308232, 91, 1, "91 degrees"},
        {57.29577951308232, 180, 1, "straight behind"},
        {63.66197723675813, 80, 0, "80 degrees is 88.9 gradians"},
        {63.66197723675813, 82, 1, "82 degrees is 91.1 gradians"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        PlantBEDouble(GameAddr::kAiBehindAngleScale, r.scale);
        place(target, 20 * std::cos(r.deg * kDeg), 20 * std::sin(r.deg * kDeg));
        // Cleared by hand for each row, because a pick with the target in front leaves an older 1
        // standing.
        ai(self)->targetBehind = 0;
        OnGame([&] { Ai_PickTarget(self); });
        ASSERT_EQ(ai(self)->target.get(), target);
        EXPECT_EQ(ai(self)->targetBehind, r.behind);
    }
    // The test only ever sets the flag.
    place(target, 20, 0);
    // The flag is still 1 from the last row, at 82 degrees. The target is now straight ahead and
    // the pick must not clear it.
    OnGame([&] { Ai_PickTarget(self); });
    EXPECT_EQ(ai(self)->targetBehind, 1);
}

// Sets up the chase re-check with three cars in table order at 40, 30 and 20, so a later car is
// also a nearer one. The damage value 7 is a marker that shows whether a switch reset it, and 3 is
// what the countdown restarts from.
class AiChase : public AiTarget {
protected:
    Car *self, *c1, *c2, *c3;
    InterceptResult out;
    void SetUp() override {
        AiTarget::SetUp();
        self = aiCar(0);
        c1 = aiCar(1, 40, 0);
        c2 = aiCar(2, 30, 0);
        c3 = aiCar(3, 20, 0);
        AiController* a = ai(self);
        a->switchRange = 100;
        a->keepPeriod = 3;
        a->damageFromTarget = 7;
    }
    // Runs one chase step on a fresh result. The -1 distance is more than a marker: cars that come
    // before the target in the table are compared against it, and no real distance is below it.
    void chase() {
        out = {-1, -1, -1, -1};
        OnGame([&] { Ai_PickTarget2(self, &out); });
    }
};

// A re-check needs interest below 10 and a countdown already at 0. With interest 9 and countdown 1
// the call only counts down to 0 and keeps c1; started at 0 it switches to c3 and reloads the
// period of 3. The distance is filled in either way: 40 for the kept c1, 20 for c3.
TEST_F(AiChase, InterestTenOrARunningCountdownKeepsTheTarget) {
    AiController* a = ai(self);
    a->switchToNearer = 1;
    struct Row {
        s32 interest, countdown;
        Car* want;
        s32 countdownAfter;
    } rows[] = {
        {10, 0, c1, 0},   // never re-checks, whatever the countdown
        {10, 2, c1, 1},
        {9, 1, c1, 0},    // the countdown runs down
        {9, 0, c3, 3},    // re-check: the nearest later car takes over, the countdown restarts
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.interest * 10 + r.countdown);
        a->target = c1, a->interest = r.interest, a->keepCountdown = r.countdown;
        chase();
        EXPECT_EQ(a->target.get(), r.want);
        EXPECT_EQ(a->keepCountdown, r.countdownAfter);
        EXPECT_EQ(out.distance, r.want == c1 ? 40.0f : 20.0f);
    }
}

TEST_F(AiChase, OnlyCarsAfterTheTargetInTheTableTakeOver) {
    AiController* a = ai(self);
    a->switchToNearer = 1;
    // c1 (index 1) is nearer than the target c2 but comes before it: out
    // still holds -1 when it is looked at.
    place(c1, 5, 0);
    // c3 moves out to 40, beyond the target at 30, so the one car in a position to take over is
    // not nearer.
    place(c3, 40, 0);
    a->target = c2, a->interest = 0;
    chase();
    EXPECT_EQ(a->target.get(), c2);
    EXPECT_EQ(out.distance, 30.0f);
    // A later car that is nearer and within range takes over; the interest
    // rises and the damage from the target starts again.
    place(c3, 20, 0);
    // Zeroed so that the second call re-checks as well; a running countdown would keep c2.
    a->keepCountdown = 0;
    chase();
    EXPECT_EQ(a->target.get(), c3);
    EXPECT_EQ(a->interest, 1);
    EXPECT_EQ(a->damageFromTarget, 0);
    EXPECT_EQ(out.distance, 20.0f);
}

// Both limits are strict. The car at 20 is refused for a range of 20 and accepted for 20.01, and
// health 19 counts as weak while 20 does not. c2, at 30, is the target at the start of each row.
TEST_F(AiChase, TheSwitchRangeAndTheWeakRuleBoundTheSwitch) {
    AiController* a = ai(self);
    struct Row {
        s32 nearer, weaker;
        f32 range;
        s32 health;
        Car* want;
        const char* what;
    } rows[] = {
        {1, 0, 20.0f, 100, c2, "20 away is not inside a range of 20"},
        {1, 0, 20.01f, 100, c3, "inside the range"},
        {0, 1, 100, 20, c2, "weaker: health 20 is not weak"},
        {0, 1, 100, 19, c3, "weaker: health 19"},
        {0, 0, 100, 1, c2, "neither rule: no switch"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        a->switchToNearer = r.nearer, a->switchToWeaker = r.weaker, a->switchRange = r.range;
        a->target = c2, a->interest = 0, a->keepCountdown = 0, a->damageFromTarget = 7;
        c3->health = r.health;
        chase();
        EXPECT_EQ(a->target.get(), r.want);
        // The reason for the switch matters: taking a nearer car clears the damage count, taking a
        // weaker one leaves it at 7.
        if (r.want == c3) EXPECT_EQ(a->damageFromTarget, r.nearer ? 0 : 7);
    }
}

// Interest 12 would normally rule out a re-check, but a wrecked target forces a new pick first.
// The countdown of 3 shows the re-check then ran in the same call. c3 is later and nearer, yet c2
// stays, as the test turns on neither switch rule.
TEST_F(AiChase, AWreckedTargetIsReplacedAndReChecked) {
    AiController* a = ai(self);
    a->target = c1, a->interest = 12, a->keepCountdown = 0;
    c1->wrecked = 1;
    gRandSeed = SeedForDraw(0, 2);  // c2 of c2, c3
    chase();
    EXPECT_EQ(a->target.get(), c2);
    EXPECT_EQ(a->keepCountdown, 3);
    EXPECT_EQ(out.distance, 30.0f);
}

// A later car replaces the current best only if it is both nearer and better aligned. Car a wins
// on angle, 5 against 8 degrees, and car b on distance, 20 against 40, so neither can displace the
// other and the first one met stays.
TEST_F(AiTarget, LiningUpTakesTheBestCarMetInOrder) {
    Car* self = aiCar(0);
    Car* a = ahead(1, 40, 5);
    Car* b = ahead(2, 20, 8);
    struct Row {
        std::vector<Car*> order;
        u8 found;
        Car* want;
        const char* what;
    } rows[] = {
        {{a, b, self}, 1, a, "5 deg at 40 first: 8 deg at 20 is nearer but not better aligned"},
        {{b, a, self}, 1, b, "8 deg at 20 first: 5 deg at 40 is not nearer"},
        {{self, a, b}, 0, nullptr, "the walk stops at the car itself"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        race->positionList.head = nullptr;
        standings(r.order);
        ai(self)->target = nullptr;
        u8 found = 9;
        OnGame([&] { found = AI_FindTargetAhead(self); });
        EXPECT_EQ(found, r.found);
        EXPECT_EQ(ai(self)->target.get(), r.want);
    }
}

TEST_F(AiTarget, LiningUpNeedsACarWithinTenDegreesAndThreeThousand) {
    Car* self = aiCar(0);
    Car* c = aiCar(1);
    standings({c, self});
    struct Row {
        f32 dist, deg;
        u8 found;
    } rows[] = {{100, 9.9f, 1}, {100, 10.1f, 0}, {2999, 0, 1}, {3001, 0, 0}, {100, -9.9f, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dist * 100 + r.deg);
        place(c, r.dist * std::cos(r.deg * kDeg), r.dist * std::sin(r.deg * kDeg));
        u8 found = 9;
        OnGame([&] { found = AI_FindTargetAhead(self); });
        EXPECT_EQ(found, r.found);
    }
}

// The walk ends at the searching car, which is normally recognised by its type, so a twin ahead of
// it in the standings ends the walk early. With 13 cars the comparison is by pointer: the walk
// passes the twin, which is behind and not lined up, and reaches car a at 2 degrees.
TEST_F(AiTarget, LiningUpStopsAtTheFirstCarOfItsTypeUnlessTheFieldIsDoubled) {
    Car* self = aiCar(3);
    Car* twin = aiCar(3, -50, 0);  // same car type, behind
    Car* a = ahead(1, 40, 2);
    standings({twin, a, self});
    u8 found = 9;
    OnGame([&] { found = AI_FindTargetAhead(self); });
    EXPECT_EQ(found, 0) << "the walk stops at the twin";
    race->carCount = 13;  // the doubled field: cars are told apart by pointer
    OnGame([&] { found = AI_FindTargetAhead(self); });
    EXPECT_EQ(found, 1);
    EXPECT_EQ(ai(self)->target.get(), a);
}

// The closing speed is built from our own speed, not from the sum of both. A target standing still
// gives 2 x 10 = 20, and one moving away gives 10. Time is distance over the size of that speed,
// 50 / 20 = 2.5, but becomes 0 for a target slower than 0.8 or one only 2.5 away; at 3 away it is
// 3 / 20 = 0.15.
TEST_F(AiTarget, InterceptTimes) {
    Car* self = aiCar(0);
    Car* target = aiCar(1);
    struct Row {
        f32 tx;          // target at (tx, 0); self at the origin
        f32 vs, vt;      // x velocities
        f32 closing, time;
        const char* what;
    } rows[] = {
        {50, 10, -10, 20, 2.5f, "toward: twice our speed"},
        {50, 10, 10, 10, 5, "away: our speed along its way"},
        {50, -10, 10, -10, 5, "away while we drive off: the size of the speed"},
        {50, 10, 0.5f, 10, 0, "a parked target (speed below 0.8)"},
        {50, 10, 0.8f, 10, 5, "speed 0.8 is moving"},
        {2.5f, 10, -10, 20, 0, "2.5 apart"},
        {3, 10, -10, 20, 0.15f, "3 apart"},
        {50, 0, 0, 0, 0, "both standing"},
        {50, 10, 0, 20, 0, "a standing target"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        place(target, r.tx, 0);
        velocity(self, r.vs, 0);
        velocity(target, r.vt, 0);
        InterceptResult out = {-1, -1, -1, -1};
        OnGame([&] { Ai_ComputeIntercept(self, target, &out); });
        EXPECT_FLOAT_EQ(out.distance, r.tx);
        EXPECT_FLOAT_EQ(out.closingSpeed, r.closing);
        EXPECT_FLOAT_EQ(out.timeToReach, r.time);
        // The fourth field is not written by the estimate, so it keeps the caller's -1.
        EXPECT_EQ(out.spare, -1.0f);
    }
}

// The time uses the size of the closing speed, so -20 over a distance of 40 still gives 2 seconds.
TEST_F(AiTarget, InterceptOfACrossingOrCoincidentTargetStaysFinite) {
    Car* self = aiCar(0);
    Car* target = aiCar(1, 0, 40);
    velocity(self, 10, 0);
    velocity(target, 10, 0);  // crossing our line of sight
    InterceptResult out = {-1, -1, -1, -1};
    OnGame([&] { Ai_ComputeIntercept(self, target, &out); });
    EXPECT_FLOAT_EQ(out.closingSpeed, -20.0f);  // 2 x 10 x cos(180)
    EXPECT_FLOAT_EQ(out.timeToReach, 2.0f);
    // Both cars now stand on the same spot. The distance is reported as 1 instead of 0, and the
    // closing speed must stay a finite number.
    place(target, 0, 0);
    velocity(self, 0, 0);
    velocity(target, 0, 0);
    OnGame([&] { Ai_ComputeIntercept(self, target, &out); });
    EXPECT_EQ(out.distance, 1.0f);
    EXPECT_TRUE(std::isfinite(out.closingSpeed));
    EXPECT_EQ(out.timeToReach, 0.0f);
}
}  // namespace
