#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "port/src/shadow.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/wheels.h"
#include "game/vehicle/trackmesh.h"
#include "game/vehicle/tick.h"
#include "game/vehicle/damage.h"
#include "game/core/game.h"
#include "game/race/race.h"
#include <string>
#include "tests/kit/call_trace.h"
#include "tests/vehicle/vehicle_kit.h"

namespace {
class CarPhysics : public VehicleData {
protected:
    Car* car = nullptr;
    CarInput* in = nullptr;
    void SetUp() override {
        VehicleData::SetUp();
        car = NewTestCar();
        in = car->input;
        gRaceSettling = 0;
    }
    void Airborne(f32 timer) {
        for (Wheel& w : car->rb.wheels) w.groundNormal[2] = timer;
    }
};
}  // namespace

TEST_F(CarPhysics, ZeroStepLeavesPositionAndVelocity) {
    car->rb.body.state.pos = {3, 2, 1};
    car->rb.body.state.vel = {4, 0, -1};
    Car_UpdatePhysics(car, 0);
    EXPECT_FLOAT_EQ(car->rb.body.state.pos.x, 3);
    EXPECT_FLOAT_EQ(car->rb.body.state.pos.y, 2);
    EXPECT_FLOAT_EQ(car->rb.body.state.vel.x, 4);
    EXPECT_FLOAT_EQ(car->rb.body.state.vel.z, -1);
    EXPECT_EQ(0, std::memcmp(&car->rb.body.prev.pos, &car->rb.body.state.pos, sizeof(Vec3f)));
}

TEST_F(CarPhysics, ReverseSteeringScalesFromFullAtFiveToAQuarterAtFifty) {
    struct Case {
        f32 along;
        f32 factor;
    } cases[] = {{-5, 1.0f}, {-27.5f, 0.625f}, {-50, 0.25f}, {-80, 0.25f}, {20, 1.0f}};
    in->steer = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.along);
        Car* fresh = NewTestCar();
        fresh->input->steer = 40;
        Airborne(0);
        fresh->rb.body.state.vel = {c.along, 0, 0};
        Car_UpdatePhysics(fresh, 1.0f / 30);
        f32 s = 40 * 0.0164f;
        f32 full = -(10 / (std::fabs(c.along) + 5)) * s * s * s;
        EXPECT_NEAR(fresh->rb.steerAngle / full, c.factor, 1e-4f);
    }
}

TEST_F(CarPhysics, AirborneTimeIsTheSmallestTimerPastOne) {
    const f32 t[4] = {1.5f, 1.25f, 2.0f, 1.75f};
    for (s32 i = 0; i < 4; i++) car->rb.wheels[i].groundNormal[2] = t[i];
    Car_UpdatePhysics(car, 1.0f / 30);
    EXPECT_FLOAT_EQ(car->rb.airborneTime, 0.25f);
    // One wheel down: not airborne.
    Car* other = NewTestCar();
    for (s32 i = 0; i < 3; i++) other->rb.wheels[i].groundNormal[2] = t[i];
    Car_UpdatePhysics(other, 1.0f / 30);
    EXPECT_FLOAT_EQ(other->rb.airborneTime, 0);
}

TEST_F(CarPhysics, BrakeBelowOneEngagesReverseUnlessSettling) {
    struct Case {
        f32 along;
        s32 settling;
        bool reverses;
    } cases[] = {{0.99f, 0, true}, {1.0f, 0, false}, {-3, 0, true}, {-3, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.along);
        Car* k = NewTestCar();
        k->input->brake = 1;
        k->rb.body.state.vel = {c.along, 0, 0};
        gRaceSettling = c.settling;
        Car_UpdatePhysics(k, 1.0f / 30);
        EXPECT_EQ(k->input->reverse, c.reverses ? 1 : 0);
        EXPECT_EQ(k->input->brake, c.reverses ? 0 : 1);
        if (c.reverses) {
            EXPECT_EQ(k->rb.engineRpm, 750);
            EXPECT_EQ(k->rb.gear, 0);
        }
    }
}

// Past its cut-off on a circuit a car no longer brakes into reverse, unless
// its no-cut-off switch is on; no other switch lets it.
TEST_F(CarPhysics, LateCarBrakesIntoReverseOnlyWithTheNoCutoffSwitch) {
    PlaceMesh(Mesh_Plane(4, 16));
    gGame->subClocks[1].total = 5000;
    struct Case {
        u64 cutoff;
        s32 cheatByte;  // -1 none
        bool reverses;
    } cases[] = {{5001, -1, true}, {5000, -1, false}, {5000, kCheatNoCutoff, true},
                 {5000, kCheatNoDamage, false}, {5000, kCheatFullArmour, false},
                 {5000, kCheatSoftSprings, false}};
    Port_Wr32(&gRaceSetupTrack, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " " << c.cheatByte);
        Car* k = NewTestCar();
        k->cutoffTime = c.cutoff;
        if (c.cheatByte >= 0) k->cheats[c.cheatByte] = 1;
        k->input->brake = 1;
        Car_UpdatePhysics(k, 1.0f / 30);
        EXPECT_EQ(k->input->reverse, c.reverses ? 1 : 0);
    }
}

TEST_F(CarPhysics, LaunchBoostFromTheRevsAtTheStart) {
    struct Case {
        f32 revs;  // fraction of max rpm
        s32 state;
        f32 boost;
    } cases[] = {
        {0.65f, 1, 3.0f},                        // perfect
        {0.7f, 1, 3.0f},                         // within 0.06
        {0.8f, 0, 0},                            // 0.15: no boost, start over
        {0.95f, 1, f32(0.1 + 0.05 * 2.6666666666666674)},  // over-revved, late
        {0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revs);
        Car* k = NewTestCar();
        k->input->accelerate = 1;
        k->startState = 1;
        k->soundRpm = c.revs * 6000;
        Car_UpdatePhysics(k, 1.0f / 30);
        EXPECT_EQ(k->startState, c.state);
        EXPECT_NEAR(k->startBoost, c.boost, 1e-4f);
        EXPECT_FLOAT_EQ(k->startTime, 0.001f);
    }
}

// A slow car with its wheels down is held or creeps. With the brake or
// handbrake: held below speed^2 0.8 and creeping (losing 0.04 of its forward
// speed each substep, 0.96^3 a step) below 4, on a slope whose |forward y|
// is under 0.36 g^2 (g the grip of wheel 0's surface: 1.25 on surface 0,
// 0.65 on surface 2); with no pedal held below 0.4 on |forward y| under
// 0.05. The step is short enough that no force moves the car measurably.
// A car held at once keeps its vertical speed whole (the hold clears only
// x and z); one that crept first has lost 4 % of it.
TEST_F(CarPhysics, ASlowCarIsHeldOrCreepsOnASlopeBelowItsLimit) {
    enum Pedal { kNone, kBrake, kHandbrake, kAccelerate, kReverse };
    enum Outcome { kHeld, kCreeps, kFree };
    struct Case {
        const char* what;
        s32 surface;
        Pedal pedal;
        f32 slope;  // forward row y
        f32 speed;  // along the forward row
        Outcome want;
    } cases[] = {
        {"handbrake, under the limit", 0, kHandbrake, 0.55f, 0.5f, kHeld},
        {"handbrake, at the limit", 0, kHandbrake, 0.5625f, 0.5f, kFree},
        {"handbrake, past the limit", 0, kHandbrake, 0.57f, 0.5f, kFree},
        {"handbrake, downhill under the limit", 0, kHandbrake, -0.55f, -0.5f, kHeld},
        {"low grip, under its limit", 2, kHandbrake, 0.15f, 0.5f, kHeld},
        {"low grip, past its limit", 2, kHandbrake, 0.155f, 0.5f, kFree},
        {"handbrake, just under hold speed", 0, kHandbrake, 0.3f, 0.89f, kHeld},
        // 0.98 creeps through all three substeps (0.98, 0.94, 0.90 all over 0.8^0.5).
        {"handbrake, over hold speed", 0, kHandbrake, 0.3f, 0.98f, kCreeps},
        {"brake, creeping", 0, kBrake, 0.3f, 1.5f, kCreeps},
        {"brake, just under creep speed", 0, kBrake, 0.3f, 1.99f, kCreeps},
        {"brake, just over creep speed", 0, kBrake, 0.3f, 2.01f, kFree},
        {"brake, past the limit", 0, kBrake, 0.6f, 1.5f, kFree},
        {"no pedal, under its limit", 0, kNone, 0.045f, 0.6f, kHeld},
        {"no pedal, over its hold speed: no creep", 0, kNone, 0.045f, 0.64f, kFree},
        {"no pedal, past its limit", 0, kNone, 0.055f, 0.6f, kFree},
        {"accelerating", 0, kAccelerate, 0.3f, 0.5f, kFree},
        {"reversing", 0, kReverse, 0.3f, 0.5f, kFree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Car* k = NewTestCar();
        const f32 cy = std::sqrt(1 - c.slope * c.slope);
        for (BodyState* b : {&k->rb.body.prev, &k->rb.body.state}) {
            b->rot[0] = {cy, c.slope, 0}, b->rot[1] = {-c.slope, cy, 0}, b->rot[2] = {0, 0, 1};
            b->vel = {c.speed * cy, c.speed * c.slope, 0};
        }
        for (Wheel& w : k->rb.wheels) w.surface = c.surface;
        k->input->brake = c.pedal == kBrake;
        k->input->handbrake = c.pedal == kHandbrake;
        k->input->accelerate = c.pedal == kAccelerate;
        k->input->reverse = c.pedal == kReverse;
        Car_UpdatePhysics(k, 3e-5f);
        const Vec3f& v = k->rb.body.state.vel;
        const f32 along = v.x * cy + v.y * c.slope;
        switch (c.want) {
        case kHeld:
            EXPECT_EQ(v.x, 0.0f);
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_NEAR(v.y, c.speed * c.slope, 1e-3f);
            break;
        case kCreeps: EXPECT_NEAR(along / c.speed, 0.96f * 0.96f * 0.96f, 2e-3f); break;
        case kFree: EXPECT_NEAR(along / c.speed, 1.0f, 2e-3f); break;
        }
    }
}

// A slow car whose side row is under 0.48 g^2 from level loses its sideways
// speed: all of it below 0.2, else 0.04 of it each substep. The forward
// slope (0.1) is past the no-pedal limit, so only the side rule acts.
TEST_F(CarPhysics, ASlowCarLosesItsSideSlipOnALevelEnoughSide) {
    struct Case {
        f32 roll;  // side row y
        f32 side;  // speed along the side row
        f32 left;  // the fraction kept
    } cases[] = {{0, 0.15f, 0}, {0, 0.19f, 0}, {0, 0.22f, 0.96f * 0.96f * 0.96f}, {0, 0.5f, 0.96f * 0.96f * 0.96f}, {0.74f, 0.15f, 0}, {0.77f, 0.15f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roll << " " << c.side);
        Car* k = NewTestCar();
        const f32 fy = 0.1f, fx = std::sqrt(1 - fy * fy);
        const f32 cz = std::sqrt(1 - c.roll * c.roll);
        // Forward pitched up by fy; the side row rolled up by c.roll, then
        // put at right angles to the forward row (its y becomes 0.99 roll).
        Vec3f side = {0, c.roll, cz};
        Vec3f fwd = {fx, fy, 0};
        f32 d = fwd.x * side.x + fwd.y * side.y + fwd.z * side.z;
        side = {side.x - d * fwd.x, side.y - d * fwd.y, side.z - d * fwd.z};
        f32 len = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
        side = {side.x / len, side.y / len, side.z / len};
        Vec3f up = {side.y * fwd.z - side.z * fwd.y, side.z * fwd.x - side.x * fwd.z, side.x * fwd.y - side.y * fwd.x};
        for (BodyState* b : {&k->rb.body.prev, &k->rb.body.state}) {
            b->rot[0] = fwd, b->rot[1] = up, b->rot[2] = side;
            b->vel = {c.side * side.x, c.side * side.y, c.side * side.z};
        }
        Car_UpdatePhysics(k, 3e-5f);
        const BodyState& s = k->rb.body.state;
        const f32 kept = s.vel.x * s.rot[2].x + s.vel.y * s.rot[2].y + s.vel.z * s.rot[2].z;
        EXPECT_NEAR(kept / c.side, c.left, 5e-3f);  // gravity along a rolled side: 0.2 %
    }
}

TEST_F(CarPhysics, DroppedOnFlatGroundComesToRest) {
    PlacedMesh p = PlaceMesh(Mesh_Plane(4, 16));
    ASSERT_EQ(p.checked, 0);
    car->rb.body.state.pos = {32, 0.5f + 0.5f, 32};
    Airborne(1.0f);
    gPhysicsDt = 1.0f / 30;
    for (s32 t = 0; t < 120; t++) {
        Car_UpdateWheels(car);
        Car_UpdatePhysics(car, 1.0f / 30);
    }
    const BodyState& s = car->rb.body.state;
    EXPECT_LT(std::fabs(s.vel.y), 0.05f);
    EXPECT_LT(std::sqrt(s.vel.x * s.vel.x + s.vel.z * s.vel.z), 0.05f);
    EXPECT_GT(s.rot[1].y, 0.99f);
    for (const Wheel& w : car->rb.wheels) {
        EXPECT_LT(w.groundNormal[2], 1.0f);
        EXPECT_GE(w.state.pos.y, w.restHeight - w.droop);
        EXPECT_LE(w.state.pos.y, w.restHeight - w.lift);
    }
    for (f32 v : {s.pos.x, s.pos.y, s.pos.z, s.vel.x, s.vel.y, s.vel.z}) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CarPhysics, AKinematicPairCollidesOnceUntilApart) {
    PlaceMesh(Mesh_Plane(4, 16));
    Race* race = gGame->race;
    Car* a = car;
    Car* b = NewTestCar();
    Car* c = NewTestCar();  // not kinematic: never collides here
    race->cars[0] = a, race->cars[1] = c, race->cars[2] = b;
    race->carCount = 3;
    a->kinematic = b->kinematic = 1;
    a->id = 1, b->id = 2, c->id = 3;
    // The event is raised in a race and shows as the pair's contact sound.
    gGame->mode = kModeRace;
    c->rb.body.state.pos = {0, 0, 0.5f};
    struct Step {
        f32 dist;
        bool event;
    } steps[] = {{3.99f, true}, {3.0f, false}, {4.01f, false}, {3.99f, true}};
    // Between rows 2 and 3 the pair was more than 4 apart and separated.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dist);
        b->rb.body.state.pos = {s.dist, 0, 0};
        CallTrace_Clear();
        Collision_ResetLastPair();
        Car_CollideKinematicPairs();
        EXPECT_EQ(std::string(CallTrace_Text()).find("Sound_PlayContact(1,2,") != std::string::npos, s.event)
            << CallTrace_Text();
        if (s.event) {
            EXPECT_EQ(a->contactMask, 1u << 2);
            EXPECT_EQ(b->contactMask, 1u << 0);
            EXPECT_EQ(a->speedFraction, 0);
            EXPECT_FLOAT_EQ(a->lateralFraction + b->lateralFraction, 1.0f);
            EXPECT_GE(a->speedRamp, 0.05f);
            EXPECT_LE(a->speedRamp, 0.15f);
        }
    }
    EXPECT_EQ(c->contactMask, 0u);
}
