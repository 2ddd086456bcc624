// Computer drivers' controls: the steering and pedals of a think, the
// corrections between thinks, the end of the target-behind state and the
// stuck test on an injected race clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/ai_steer.h"
#include "game/race/ai_think.h"
#include "game/vehicle/physics.h"
#include "tests/race/ai_kit.h"

namespace {
constexpr f32 kDeg = 3.14159265358979f / 180;
constexpr u64 kS = 1'000'000'000ull;

class AiSteer : public AiScene {
protected:
    Car* car = nullptr;
    SegmentInfo* si = nullptr;
    void SetUp() override {
        AiScene::SetUp();
        straightPath(8);
        OnGame([&] { si = static_cast<SegmentInfo*>(Mem_Alloc(8 * sizeof(SegmentInfo))); });
        for (s32 i = 0; i < 8; i++) si[i] = {30, 0};
        race->nodeInfo = si;
        car = aiCar(0);
    }
    // Aim 100 ahead, `deg` degrees toward +z from the heading +x (toward
    // -x when reversing).
    void aimAt(f32 deg, bool behind = false) {
        const f32 x = 100 * std::cos(deg * kDeg), z = 100 * std::sin(deg * kDeg);
        ai(car)->aim = {behind ? -x : x, 0, z};
    }
    void speed(f32 v) { velocity(car, v, 0); }
    s32 steer() {
        OnGame([&] { Ai_Steer(car); });
        return in(car)->steer;
    }
    s32 correct() {
        OnGame([&] { Ai_UpdateSteer(car); });
        return in(car)->steer;
    }
};

TEST_F(AiSteer, TwelveSteeringStepsPerDegreeUpTo61) {
    // An aim toward +z lies on the heading's negative cross side.
    struct Row {
        f32 deg;
        s32 want;
    } rows[] = {{3.01f, 36}, {-3.01f, -36}, {5.05f, 60}, {-5.05f, -60}, {5.2f, 61}, {6, 61}, {-6, -61}, {90, 61},
                {0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deg);
        aimAt(r.deg);
        EXPECT_EQ(steer(), r.want);
    }
}

TEST_F(AiSteer, AnAimThatIsNotANumberSteersStraight) {
    ai(car)->aim = {std::numeric_limits<f32>::quiet_NaN(), 0, 5};
    in(car)->steer = 40;
    EXPECT_EQ(steer(), 0);
}

TEST_F(AiSteer, ReversingSteersNothingOnCircuitsAndMirroredInArenas) {
    ai(car)->reverse = 1;
    aimAt(3.01f, true);  // behind, toward +z
    race->arena = 0;
    EXPECT_EQ(steer(), 0);
    EXPECT_EQ(in(car)->reverse, 1);
    race->arena = 1;
    EXPECT_EQ(steer(), 36);  // -36 for the backward heading, mirrored
    ai(car)->reverse = 0;
    EXPECT_EQ(steer(), 61);  // forwards the same aim lies far round
    EXPECT_EQ(in(car)->reverse, 0);
}

TEST_F(AiSteer, PedalsOfAThinkByTheSegmentsSpeedLimit) {
    car->seg = 2;
    si[2].speedLimit = 30;
    aimAt(0);
    struct Row {
        s32 arena, state;
        f32 speed;
        u8 accelerate, brake;
        const char* what;
    } rows[] = {
        {0, 7, 30, 1, 0, "at the limit: accelerate"},
        {0, 7, 30.01f, 0, 1, "above: brake"},
        {0, 12, 26, 0, 1, "finished at limit - 4: brake"},
        {0, 12, 25, 1, 0, "finished at limit - 5: accelerate"},
        {1, 7, 300, 1, 0, "arena: always accelerate"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        race->arena = r.arena;
        ai(car)->state = r.state;
        speed(r.speed);
        in(car)->handbrake = 1;
        steer();
        EXPECT_EQ(in(car)->accelerate, r.accelerate);
        EXPECT_EQ(in(car)->brake, r.brake);
        EXPECT_EQ(in(car)->handbrake, 1) << "left alone";
    }
}

TEST_F(AiSteer, BetweenThinksTheSteeringHalvesAsTheCarComesRound) {
    race->arena = 1;
    aimAt(3);  // 3 degrees off: above the deadband, below the halving bound
    ai(car)->aimSide = -1;
    in(car)->steer = 61;
    std::vector<s32> seen;
    for (s32 i = 0; i < 7; i++) seen.push_back(correct());
    EXPECT_EQ(seen, (std::vector<s32>{30, 15, 7, 3, 1, 0, 0}));
    aimAt(-3);
    ai(car)->aimSide = 1;
    in(car)->steer = -61;
    EXPECT_EQ(correct(), -30);
}

TEST_F(AiSteer, BetweenThinksTheAimErrorDecides) {
    race->arena = 1;
    struct Row {
        f32 aimDeg, wheelDeg;
        u8 reverse;
        f32 aimSide;
        s32 want;
        bool released;
        const char* what;
    } rows[] = {
        {0.9f, 0, 0, -1, 0, true, "inside the deadband: released"},
        {-0.9f, 0, 0, 1, 0, true, "inside the deadband on the other side"},
        {1.1f, 0, 0, -1, 20, false, "just outside: halved"},
        {4.9f, 0, 0, -1, 20, false, "below the halving bound"},
        {5.1f, 0, 0, -1, 40, false, "above it: kept"},
        {7, 3, 0, -1, 20, false, "the wheels already turned 3 of the 7 degrees: halved"},
        {7, 0, 0, -1, 40, false, "7 degrees: kept"},
        {7, 0, 0, 1, 0, true, "the aim moved to the other side: released"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        aimAt(r.aimDeg);
        car->rb.steerAngle = r.wheelDeg * kDeg;
        ai(car)->reverse = r.reverse, ai(car)->aimSide = r.aimSide;
        in(car)->steer = 40, in(car)->handbrake = 1, in(car)->brake = 1, in(car)->accelerate = 0;
        EXPECT_EQ(correct(), r.want);
        EXPECT_EQ(ai(car)->aimSide, r.released ? 0.0f : r.aimSide);
        EXPECT_EQ(in(car)->handbrake, r.released ? 0 : 1);
        EXPECT_EQ(in(car)->brake, r.released ? 0 : 1);
        EXPECT_EQ(in(car)->accelerate, r.released ? 1 : 0);
    }
}

TEST_F(AiSteer, BetweenThinksReversingHasItsOwnBounds) {
    race->arena = 1;
    ai(car)->reverse = 1;
    // Reversing, the heading is -x; an aim ahead lies about 180 degrees round.
    struct Row {
        f32 aimDeg;
        f32 aimSide;
        s32 want;
    } rows[] = {
        {1, 1, 0},       // 179 off: past the reversing limit of 178, released
        {1.9f, 1, 0},    // 178.1
        {2.1f, 1, 20},   // 177.9: above 175, halved
        {-4.9f, -1, 20}, // 175.1
        {-5.1f, -1, 40}, // 174.9: neither above 175 nor below the halving bound, kept
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.aimDeg);
        aimAt(r.aimDeg);
        ai(car)->aimSide = r.aimSide;
        in(car)->steer = 40;
        EXPECT_EQ(correct(), r.want);
    }
}

TEST_F(AiSteer, BetweenThinksPedalsFollowTheSegmentAheadAndTheAir) {
    race->arena = 0;
    car->seg = 0;
    si[0].speedLimit = 10;
    si[3].speedLimit = 50;
    ai(car)->nodeAhead = 3;
    speed(30);
    correct();
    EXPECT_EQ(in(car)->accelerate, 1) << "the limit ahead, not the car's own segment's";
    EXPECT_EQ(in(car)->brake, 0);
    speed(50.5f);
    correct();
    EXPECT_EQ(in(car)->accelerate, 0);
    EXPECT_EQ(in(car)->brake, 1);
    // In the air, or tipped over, the car brakes on every frame between
    // thinks, on any track, and accelerates again at the next think.
    speed(20);
    for (s32 arena : {0, 1}) {
        race->arena = arena;
        for (s32 which : {0, 1}) {
            SCOPED_TRACE(arena * 10 + which);
            car->rb.airborneTime = which == 0 ? 0.25f : 0;
            car->tippedTime = which == 1 ? 0.5f : 0;
            correct();
            EXPECT_EQ(in(car)->brake, 1);
            EXPECT_EQ(in(car)->accelerate, 0);
            car->seg = 3;
            steer();
            EXPECT_EQ(in(car)->accelerate, 1);
            EXPECT_EQ(in(car)->brake, 0);
        }
    }
}

TEST_F(AiSteer, TheTargetBehindStateEndsWhenTheCarIsSlow) {
    struct Row {
        f32 speed;
        u8 reverse;
        u8 reverseAfter;
        s32 stateAfter;
    } rows[] = {{4.99f, 0, 1, 0}, {4.99f, 1, 0, 0}, {5, 0, 0, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.speed * 10 + r.reverse);
        speed(r.speed);
        ai(car)->state = 4, ai(car)->reverse = r.reverse, ai(car)->targetBehind = 1;
        OnGame([&] { Ai_BrakeOrReverse(car); });
        EXPECT_EQ(ai(car)->reverse, r.reverseAfter);
        EXPECT_EQ(ai(car)->state, r.stateAfter);
        EXPECT_EQ(ai(car)->targetBehind, r.stateAfter == 0 ? 0 : 1);
    }
}

class AiStuck : public AiSteer {
protected:
    void test(u64 now) {
        setNow(now);
        OnGame([&] { Ai_CheckStuck(car); });
    }
};

TEST_F(AiStuck, NothingBeforeSevenSecondsOrTheTimer) {
    gRaceSetupTrack = 4;
    ai(car)->state = 7;
    speed(0);
    for (s32 i = 0; i < 4; i++) test(7 * kS - 1);
    EXPECT_EQ(ai(car)->slowCount, 0);
    EXPECT_EQ(ai(car)->state, 7);
    test(7 * kS);
    EXPECT_EQ(ai(car)->slowCount, 1);
    // The timer holds the test off until it is reached: three seconds
    // after a back-up ended at 7 s.
    ai(car)->slowCount = 0;
    ai(car)->timer = 10 * kS;
    for (s32 i = 0; i < 4; i++) test(10 * kS - 1);
    EXPECT_EQ(ai(car)->slowCount, 0);
    test(10 * kS);
    EXPECT_EQ(ai(car)->slowCount, 1);
}

// A timed reverse ends at a standstill. The driver that leaves it is not
// judged stuck for three seconds however slow it is, and after them three
// slow tests send it back: in an arena battle, in bomb tag and on circuits.
TEST_F(AiStuck, ADriverLeavingAReverseRestsTheStuckTestThreeSeconds) {
    struct Row {
        const char* name;
        s32 track, type, sub, reversing, after;
    } rows[] = {
        {"arena battle", 1, 0, 0, 5, 0},
        {"bomb tag", 1, 3, 1, 5, 1},
        {"circuit", 4, 0, 0, 11, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gRaceSetupTrack = r.track;
        gRaceSetupGameType = r.type, gRaceSetupSubType = r.sub;
        race->arena = r.track < 4;
        speed(0);
        AiController* a = ai(car);
        a->state = r.reversing, a->reverse = 1, a->slowCount = 0;
        a->timer = 20 * kS;
        setNow(20 * kS + 1);
        OnGame([&] { Ai_UpdateStateByMode(car); });
        ASSERT_EQ(a->state, r.after);
        EXPECT_EQ(a->reverse, 0);
        // A think every sixth of a second through the pause, stopped dead.
        for (u64 t = 20 * kS + 1; t < 23 * kS + 1; t += kS / 6) test(t);
        EXPECT_EQ(a->state, r.after);
        EXPECT_EQ(a->slowCount, 0);
        for (s32 i = 0; i < kAiSlowTestsToReverse; i++) test(23 * kS + 1 + u64(i));
        EXPECT_EQ(a->state, r.reversing);
    }
    gRaceSetupGameType = 0, gRaceSetupSubType = 0;
}

TEST_F(AiStuck, ThreeSlowTestsInARowStartTheReverse) {
    struct Row {
        s32 track, stateAfter;
        f32 slow, fast;
    } rows[] = {{4, 11, 19.99f, 20}, {11, 11, 19.99f, 20}, {3, 5, 2.99f, 3}, {0, 5, 2.99f, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.track);
        gRaceSetupTrack = r.track;
        race->arena = r.track < 4;
        ai(car)->state = r.track < 4 ? 0 : 7, ai(car)->slowCount = 0, ai(car)->timer = 0;
        // One fast test between slow ones starts the count again.
        for (f32 v : {r.slow, r.slow, r.fast, r.slow, r.slow}) {
            speed(v);
            test(8 * kS);
        }
        EXPECT_EQ(ai(car)->slowCount, 2);
        EXPECT_NE(ai(car)->state, r.stateAfter);
        test(9 * kS);
        EXPECT_EQ(ai(car)->state, r.stateAfter);
        EXPECT_EQ(ai(car)->slowCount, 0);
        EXPECT_EQ(ai(car)->timer, 9 * kS + 1'500'000'000ull);
    }
}

TEST_F(AiStuck, TimedStatesHandbrakeAndMissingControllersAreLeftAlone) {
    speed(0);
    struct Row {
        s32 track, state;
        u8 handbrake;
        s32 slowAfter;
    } rows[] = {
        {4, 11, 0, 0}, {0, 5, 0, 0},
        {0, 0, 1, 0},  // arena, handbrake on
        {4, 7, 1, 1},  // circuits ignore the handbrake
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.track * 100 + r.state * 10 + r.handbrake);
        gRaceSetupTrack = r.track;
        ai(car)->state = r.state, ai(car)->slowCount = 0;
        in(car)->handbrake = r.handbrake;
        test(8 * kS);
        EXPECT_EQ(ai(car)->slowCount, r.slowAfter);
        EXPECT_EQ(ai(car)->state, r.state);
    }
    car->driver = nullptr;
    test(8 * kS);  // no controller: nothing to read or write
}
}  // namespace
