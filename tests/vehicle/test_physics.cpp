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
