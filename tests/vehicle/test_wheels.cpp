/*
 * Checks wheel and suspension forces on a car built by hand, with known mass, engine and contact
 * state, so that expected values can be worked out on paper. The fixture prepares the car; a test
 * then changes its pose, input or wheels and calls one stage directly: the tire force of a single
 * wheel, the wheel forces with gravity, the suspension, or the ground probe. The wheels'
 * groundNormal links the stages: the probe updates it, and the wheel forces read from it whether a
 * wheel touches the ground.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/vehicle/car.h"
#include "game/vehicle/engine.h"
#include "game/vehicle/wheels.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/vehicle/vehicle_kit.h"

namespace {
inline f32 Dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f32 Len(Vec3f a) { return std::sqrt(Dot(a, a)); }

// A 1000-unit car with identity rows at the origin, four wheels of radius
// 0.35 on the ground (normal up), and an engine whose first gear grips
// under a quarter of the car's weight.
class Wheels : public VehicleData {
protected:
    Car* car = nullptr;
    CarInput* in = nullptr;
    void SetUp() override {
        VehicleData::SetUp();
        RunOnGameStack([&] {
            car = static_cast<Car*>(Mem_Alloc(sizeof(Car)));
            in = static_cast<CarInput*>(Mem_Alloc(sizeof(CarInput)));
        });
        std::memset(car, 0, sizeof(Car));
        std::memset(in, 0, sizeof(CarInput));
        car->input = in;
        Body& b = car->rb.body;
        b.mass = 1000, b.invMass = 0.001f;
        b.inertiaDiag[0] = b.inertiaDiag[1] = b.inertiaDiag[2] = 1000;
        SetRows(car->rb.body.state.rot, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        car->gripScale = 1, car->brakeStrength = 10, car->coastDrag = 1, car->surfaceResponse = 1;
        car->surfaceResponseInv = 1;
        Spline s{};
        s.maxRpm = 6000, s.idleRpm = 900, s.torque0 = 180, s.peakTorque = 300, s.peakRpm = 3500;
        s.gearCount = 6, s.ratios[0] = -3.2f, s.ratios[1] = 3.4f, s.finalDrive = 1.0f;
        Spline_ComputeCoeffs(&car->engine, &s);
        car->rb.engineRpm = 3500, car->rb.gear = 1;
        // Wheels 0 and 1 are at the front (x = 1.2), 2 and 3 at the rear; the handbrake test
        // relies on this order.
        const f32 pts[4][2] = {{1.2f, -0.8f}, {1.2f, 0.8f}, {-1.2f, -0.8f}, {-1.2f, 0.8f}};
        for (s32 i = 0; i < 4; i++) {
            Wheel& w = car->rb.wheels[i];
            w.radius = 0.35f;
            w.attach = {pts[i][0], 0, pts[i][1]};
            w.state.pos = {pts[i][0], -0.3f, pts[i][1]};
            w.prev.pos = w.state.pos;
            SetRows(w.state.rot, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
            // The third entry is not the normal's z but a contact value: 0 is on the ground, 1.5
            // counts as airborne, and a probe that misses adds gPhysicsDt to it.
            w.groundNormal[0] = 0, w.groundNormal[1] = 1, w.groundNormal[2] = 0;
            w.linearGrip = w.peakGrip = 1.25f, w.gripFactor = 1;
            w.springRate = 30000, w.damping = 2000, w.restHeight = -0.2f, w.droop = 0.3f, w.lift = -0.1f;
        }
    }
    static void SetRows(Vec3f* r, Vec3f a, Vec3f b, Vec3f c) { r[0] = a, r[1] = b, r[2] = c; }
    // Tilts the car nose-up by the angle (about its side row), ground
    // normals with it.
    void Pitch(f32 degrees) {
        // For 10 degrees the forward row is (0.985, 0.174, 0) and the up row (-0.174, 0.985, 0).
        // The ground normal takes x and y of the up row, so the car sits flat on the slope; entry
        // 2 stays 0 to keep contact.
        f32 a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
        SetRows(car->rb.body.state.rot, {c, s, 0}, {-s, c, 0}, {0, 0, 1});
        for (Wheel& w : car->rb.wheels) w.groundNormal[0] = -s, w.groundNormal[1] = c, w.groundNormal[2] = 0;
    }
    Vec3f WheelForces() {
        Vec3f F = {0, 0, 0}, T = {0, 0, 0};
        f32 spin[4] = {};
        Car_ApplyWheelForces(car, &F, &T, spin);
        return F;
    }
};
}  // namespace

TEST(Spring, ForceIsMinusKxMinusCv) {
    EXPECT_FLOAT_EQ(Spring_Force(100, 0.5f, 10, 2), -70);
    EXPECT_FLOAT_EQ(Spring_Force(100, -0.5f, 10, 0), 50);
}

TEST_F(Wheels, HeldAtExactRestOnARampWithThrottle) {
    Pitch(10);
    in->accelerate = 1;
    Vec3f F = WheelForces();
    // Gravity plus the four holds leave only a force across the ramp.
    Vec3f along = car->rb.body.state.rot[0];
    // Gravity is 12 x 1000 x 1.25 = 15000. At 10 degrees about 2605 of it pulls along the ramp,
    // which the holds must cancel. About 14772 presses into the ramp and remains, because the
    // suspension is not part of this call.
    EXPECT_NEAR(Dot(F, along), 0, 1e-2f);
    EXPECT_NEAR(Dot(F, car->rb.body.state.rot[1]), -12 * 1000 * 1.25f * std::cos(10 * 3.14159265f / 180), 1);
}

TEST_F(Wheels, RollingCarIsNotHeld) {
    Pitch(10);
    in->accelerate = 1;
    // Even a speed of 0.01 ends the hold, which applies at exact rest.
    car->rb.body.state.vel = {0.01f, 0, 0};
    Vec3f F = WheelForces();
    EXPECT_GT(std::fabs(Dot(F, car->rb.body.state.rot[0])), 100);
}

TEST_F(Wheels, AirborneWheelsGiveOnlyGravityAndNoSkid) {
    // Skid and timer start non-zero to show that the call clears them.
    for (Wheel& w : car->rb.wheels) w.groundNormal[2] = 1.5f, w.skid = 1;
    car->handbrakeTimer = 5;
    Vec3f F = WheelForces();
    EXPECT_FLOAT_EQ(F.y, -12 * 1000 * 1.25f);
    EXPECT_FLOAT_EQ(F.x, 0);
    for (const Wheel& w : car->rb.wheels) EXPECT_EQ(w.skid, 0);
    EXPECT_EQ(car->handbrakeTimer, 0);
}

TEST_F(Wheels, HandbrakeLocksOnlyRearWheelsAndMarksThemPastSpeedOne) {
    in->handbrake = 1;
    car->rb.body.state.vel = {10, 0, 0};
    // About -28.6 is the spin of a wheel rolling without slip at speed 10, so a spin of 0
    // afterwards is the handbrake's doing.
    for (Wheel& w : car->rb.wheels) w.state.angvel.z = -10 / 0.35f;
    f32 s = 0;
    Vec3f r = {0, -0.3f, 0};
    for (s32 i = 0; i < 4; i++) {
        Wheel* w = &car->rb.wheels[i];
        Wheel_ComputeTireForce(car, w, 3000, &r, &s, i);
        if (i >= 2) {
            EXPECT_EQ(w->state.angvel.z, 0) << i;
            EXPECT_EQ(w->skid, 1);
            EXPECT_EQ(w->skidKind, 1);
        } else {
            EXPECT_NE(w->state.angvel.z, 0) << i;
        }
    }
    // Ground speed 1 exactly: no handbrake mark.
    car->rb.body.state.vel = {1, 0, 0};
    Wheel* w = &car->rb.wheels[2];
    w->skid = 0;
    Wheel_ComputeTireForce(car, w, 3000, &r, &s, 2);
    EXPECT_EQ(w->skid, 0);
}

TEST_F(Wheels, PerfectStartBoostsForcesByTwoPointTwoThenOnePointNine) {
    in->accelerate = 1;
    Vec3f r = {0, -0.3f, 0};
    f32 s = 0;
    Wheel* w = &car->rb.wheels[0];
    // Baseline with startState 0; dividing by it leaves the start factor alone.
    f32 plain = Len(Wheel_ComputeTireForce(car, w, 3000, &r, &s, 0));
    ASSERT_GT(plain, 0);
    car->startState = 1, car->startBoost = 3.0f;
    struct { f32 time, factor; } cases[] = {{0, 2.2f}, {1, 1.9f}};
    for (auto c : cases) {
        car->startTime = c.time;
        f32 boosted = Len(Wheel_ComputeTireForce(car, w, 3000, &r, &s, 0));
        EXPECT_NEAR(boosted / plain, c.factor, 1e-4f) << c.time;
    }
    // A late start: the force is scaled by the boost itself.
    car->startBoost = 0.5f;
    EXPECT_NEAR(Len(Wheel_ComputeTireForce(car, w, 3000, &r, &s, 0)) / plain, 0.5f, 1e-4f);
}

TEST_F(Wheels, WheelspinOnlyWhenTorqueBeatsGrip) {
    in->accelerate = 1;
    Vec3f r = {0, -0.3f, 0};
    struct { f32 load; bool spins; } cases[] = {{200, true}, {3000, false}};
    for (auto c : cases) {
        Wheel* w = &car->rb.wheels[0];
        w->skid = 0, w->state.angvel.z = 0;
        f32 s = 0;
        Wheel_ComputeTireForce(car, w, c.load, &r, &s, 0);
        EXPECT_EQ(w->skid != 0, c.spins) << c.load;
        EXPECT_EQ(s != 0, c.spins) << c.load;
    }
}

TEST_F(Wheels, SuspensionPushesUpWhenCompressedAndIsCapped) {
    Vec3f F = {0, 0, 0}, T = {0, 0, 0};
    // Raises the wheels above restHeight, which compresses the springs by 0.1. prev moves along so
    // that the damper sees no motion and adds nothing.
    for (Wheel& w : car->rb.wheels) w.state.pos.y = -0.1f, w.prev.pos.y = -0.1f;
    Car_ApplySuspensionForces(car, &F, &T, 1.0f / 90);
    // x = -0.2 - 0 - (-0.1) = -0.1: 3000 each, x1.25 on a circuit.
    EXPECT_NEAR(F.y, 4 * 3750, 1);
    // 1e7 x 0.1 would be 1000000 for each wheel, far over the cap of 70 x 1000 = 70000.
    for (Wheel& w : car->rb.wheels) w.springRate = 1e7f;
    F = {0, 0, 0};
    Car_ApplySuspensionForces(car, &F, &T, 1.0f / 90);
    EXPECT_NEAR(F.y, 4 * 70 * 1000, 1);  // 70 per unit mass at most
}

struct ProbeCase {
    const char* name;
    MeshDesc mesh;
    f32 degrees;
    bool touches;
};

TEST_F(Wheels, ProbeFindsOnlyGentleFacesFacingTheCar) {
    const ProbeCase cases[] = {
        {"flat", Mesh_Plane(4, 16), 0, true},
        {"ramp 30", Mesh_Ramp(30), 30, true},
        {"ramp 44", Mesh_Ramp(44), 44, true},
        {"ramp 46", Mesh_Ramp(46), 46, false},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedMesh p = PlaceMesh(c.mesh);
        ASSERT_EQ(p.checked, 0);
        // Above the face under x = 8, z = 2, the wheel hanging to ground
        // height.
        f32 slope = std::tan(c.degrees * 3.14159265f / 180);
        // The wheel hangs 0.3 below the car and so 0.3 above the slope at x = 8, within its radius
        // of 0.35. At 30 degrees the car's height is 8 x 0.577 + 0.6 = 5.22.
        car->rb.body.state.pos = {8, 8 * slope + 0.6f, 2};
        Wheel* w = &car->rb.wheels[0];
        // Starts on the border: a hit must bring the value below 1, a miss adds one time step. It
        // is set again for each mesh, like the positions, because the previous update changed
        // them.
        w->groundNormal[2] = 1.0f;
        w->state.pos = w->prev.pos = {0, -0.3f, 0};
        Car_UpdateWheels(car);
        EXPECT_EQ(w->groundNormal[2] < 1.0f, c.touches);
        if (c.touches) {
            EXPECT_GE(w->state.pos.y, w->restHeight - w->droop);
            EXPECT_LE(w->state.pos.y, w->restHeight - w->lift);
        } else {
            EXPECT_FLOAT_EQ(w->groundNormal[2], 1.0f + gPhysicsDt);
        }
    }
}
