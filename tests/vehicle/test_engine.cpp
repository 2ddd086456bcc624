/*
 * Checks the engine and gearbox maths on one reference engine against values worked out by hand.
 * The fixture puts a zeroed car and its input in the game heap and fits the torque curve into the
 * car's engine record; the tests then set wheel speeds or inputs and read back torque, gear or
 * rpm. Driving gear and engine rpm follow wheel rpm and the gear ratios, while shown gear and
 * sound rpm follow road speed and the speed points. Results stay in the car between calls, so step
 * order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/vehicle/car.h"
#include "game/vehicle/engine.h"
#include "src/mem/mem.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"

namespace {
// A reference engine: 6000 rpm limit, idle 900, 180 at 0 rpm, peak 300 at
// 3500; five forward gears and six speed points.
Spline StoredEngine() {
    Spline s{};
    s.maxRpm = 6000;
    s.idleRpm = 900;
    s.torque0 = 180;
    s.peakTorque = 300;
    s.peakRpm = 3500;
    s.gearCount = 6;
    // The index is the gear number: 0 is reverse, hence the negative ratio, so the gear count of 6
    // includes it.
    const f32 ratios[6] = {-3.2f, 3.4f, 2.1f, 1.45f, 1.1f, 0.85f};
    std::memcpy(s.ratios, ratios, sizeof ratios);
    s.finalDrive = 3.7f;
    s.speedPoints = 6;
    // Indexed like the ratios: entry g is the speed at the top of gear g, so 2nd spans 25 to 45.
    const f32 mph[6] = {-20, 25, 45, 70, 95, 130};
    std::memcpy(s.speedMph, mph, sizeof mph);
    return s;
}

class Engine : public GameHeap {
protected:
    Car* car = nullptr;
    CarInput* in = nullptr;
    void SetUp() override {
        GameHeap::SetUp();
        RunOnGameStack([&] {
            car = static_cast<Car*>(Mem_Alloc(sizeof(Car)));
            in = static_cast<CarInput*>(Mem_Alloc(sizeof(CarInput)));
        });
        // Must come before the input pointer and the fit are stored, since it would wipe both.
        std::memset(car, 0, sizeof(Car));
        std::memset(in, 0, sizeof(CarInput));
        car->input = in;
        Spline stored = StoredEngine();
        Spline_ComputeCoeffs(&car->engine, &stored);
        for (Wheel& w : car->rb.wheels) w.radius = 0.35f, w.groundNormal[2] = 0.0f;
    }
    // After the fit, torque0, peakTorque and peakRpm no longer hold torques or a speed but the
    // r^4, r^3 and r^2 coefficients; k0 is the constant, and there is no linear term.
    f32 Torque(f32 r) const {
        const Spline& s = car->engine;
        f32 r2 = r * r;
        return s.torque0 * r2 * r2 + s.peakTorque * r2 * r + s.peakRpm * r2 + s.k0;
    }
    // Wheel 0 spinning for a road speed in miles per hour.
    void RoadSpeed(f32 mph) { car->rb.wheels[0].state.angvel.z = -mph / (0.35f * 2.235f); }
};
}  // namespace

TEST_F(Engine, FitMeetsItsFourConditions) {
    const f32 a = 3500, d = 6000;
    EXPECT_FLOAT_EQ(Torque(0), 180);
    EXPECT_NEAR(Torque(a), 300, 0.05);
    EXPECT_NEAR(Torque(d), 0, 0.05);
    const Spline& s = car->engine;
    // Derivative of the fitted quartic at 3500; zero there makes the 300 a turning point.
    f32 slope = 4 * s.torque0 * a * a * a + 3 * s.peakTorque * a * a + 2 * s.peakRpm * a;
    EXPECT_NEAR(slope, 0, 1e-4);
    // Everything else is a copy.
    Spline stored = StoredEngine();
    EXPECT_EQ(s.maxRpm, stored.maxRpm);
    EXPECT_EQ(s.gearCount, 6);
    // One compare spans ratios, finalDrive, speedPoints and speedMph, 56 bytes, so it relies on
    // these fields lying next to each other in that order.
    EXPECT_EQ(0, std::memcmp(s.ratios, stored.ratios, 4 * 6 + 4 + 4 + 24));
}

TEST_F(Engine, DriveTorqueIsCurveTimesGearingAndLoss) {
    car->rb.engineRpm = 3500;
    car->rb.gear = 2;
    // About 300 x 2.1 x 3.7 x 0.85 = 1981; the 0.85 is the loss, not 5th gear's equal ratio.
    EXPECT_NEAR(Car_GetDriveTorque(car), Torque(3500) * 2.1f * 3.7f * 0.85f, 0.01);
    car->rb.gear = 0;  // reverse has a negative ratio
    EXPECT_LT(Car_GetDriveTorque(car), 0);
}

struct GearCase {
    const char* name;
    u8 reverse;
    f32 wheelRpm;
    s32 rpm, gear;
};

TEST_F(Engine, GearboxPicksGearAndRpmFromWheelSpeed) {
    // lo = 1500, hi = 5100; gear g gives w x ratio x 3.7.
    const GearCase cases[] = {
        {"reverse at speed", 1, 900, 750, 0},
        {"reverse at rest", 1, 0, 750, 0},
        {"standstill idles in first", 0, 0, 900, 1},
        {"slow first below idle", 0, 50, 900, 1},
        {"first just under the upshift", 0, 404, 5082, 1},   // 404 x 3.4 x 3.7 = 5082.3
        {"first just over the upshift", 0, 406, 3154, 2},    // 5107 > 5100 -> 2nd
        {"everything above 85 percent: top gear capped", 0, 5000, 6000, 5},
    };
    // The gear is not reset between cases, so standstill has to leave the reverse gear set by the
    // case before it.
    for (const GearCase& c : cases) {
        SCOPED_TRACE(c.name);
        in->reverse = c.reverse;
        Car_SelectGear(car, c.wheelRpm);
        EXPECT_EQ(car->rb.gear, c.gear);
        EXPECT_EQ(car->rb.engineRpm, c.rpm);
    }
}

TEST_F(Engine, GearSearchEndsWithRatiosFarApart) {
    // 2nd is more than 3.4 times shorter than 1st: up from 1st lands under
    // the low mark, and going back would loop.
    car->engine.ratios[1] = 4.0f;
    car->engine.ratios[2] = 0.5f;
    Car_SelectGear(car, 400);  // 1st: 5920 > hi; 2nd: 740 < lo
    EXPECT_EQ(car->rb.gear, 2);
    // The 740 rpm of 2nd is raised to the idle speed.
    EXPECT_EQ(car->rb.engineRpm, 900);
}

TEST_F(Engine, FullThrottleClimbsGearsNeverDown) {
    s32 last = 1;
    // The last upshift is due near 5100 / (1.1 x 3.7) = 1253 wheel rpm, well inside the sweep.
    for (f32 w = 0; w < 3000; w += 5) {
        Car_SelectGear(car, w);
        EXPECT_GE(car->rb.gear, last) << w;
        last = car->rb.gear;
    }
    EXPECT_EQ(last, 5);
}

TEST_F(Engine, SoundRpmAndShownGearFollowRoadSpeed) {
    struct Case {
        f32 mph;
        s32 gear;
        f32 rpm;
    } cases[] = {
        {0, 1, 1000},
        {12.5f, 1, 1000 + 0.5f * (4200 - 1000)},
        {-20, 0, 4200},               // reverse point: 0.7 max, under the 0.8 cap
        {35, 2, 2500 + 0.5f * 1700},  // halfway from 25 to 45
        {80, 4, 3300 + 0.4f * 900},   // base 3300 in 4th, (80-70)/(95-70)
        {500, 5, 4800},               // capped at 0.8 max
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mph);
        RoadSpeed(c.mph);
        Car_UpdateEngineRpm(car);
        EXPECT_EQ(car->shownGear, c.gear);
        EXPECT_NEAR(car->soundRpm, c.rpm, 2.0f);
    }
}

TEST_F(Engine, RevvingInTheAirNeedsTwoWheelsOff) {
    in->accelerate = 1;
    RoadSpeed(0);
    car->soundRpm = 5500;
    car->rb.wheels[2].groundNormal[2] = 1.5f;  // one wheel off: road speed rules
    Car_UpdateEngineRpm(car);
    EXPECT_FLOAT_EQ(car->soundRpm, 1000);
    // The update above overwrote the sound rpm with 1000, so the start value is set again.
    car->soundRpm = 5500;
    car->rb.wheels[3].groundNormal[2] = 1.0f;  // a second, just off
    Car_UpdateEngineRpm(car);
    EXPECT_FLOAT_EQ(car->soundRpm, 5700);
    EXPECT_EQ(car->shownGear, 5);
    // Steps of 200 from 5700 would reach 6700; the engine's limit holds it at 6000.
    for (int i = 0; i < 5; i++) Car_UpdateEngineRpm(car);
    EXPECT_FLOAT_EQ(car->soundRpm, 6000);
}

TEST_F(Engine, CountdownRevsClimbInOnePointTwoSeconds) {
    car->soundRpm = 1000;
    in->accelerate = 1;
    const f32 dt = 1.0f / 30;
    // Each tick adds about 5000 / 36 = 139 rpm, giving some 5861 after 35.
    for (int i = 0; i < 35; i++) Car_UpdateRpm(car, dt);
    EXPECT_EQ(car->startState, 1);
    EXPECT_LT(car->soundRpm, 6000);  // 35 ticks: 1.1667 s
    Car_UpdateRpm(car, dt);
    EXPECT_NEAR(car->soundRpm, 6000, 1.0f);  // 36 ticks: 1.2 s
    Car_UpdateRpm(car, dt);
    EXPECT_FLOAT_EQ(car->soundRpm, 6000);
    in->accelerate = 0;
    // Falling 5000 within 40 ticks needs at least 125 a tick; the exact 1000 shows that the fall
    // stops there.
    for (int i = 0; i < 40; i++) Car_UpdateRpm(car, dt);
    EXPECT_FLOAT_EQ(car->soundRpm, 1000);
}
