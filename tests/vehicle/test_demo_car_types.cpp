// The demo cart's car types driven headless on a flat road: each one's top
// speed on the flat is its engine's (its top gear at max rpm), not the
// wheels' spin limit, the twelve designs differ in top speed, grip and
// weight, and full lock at the top speed leaves every type on its wheels,
// on a circuit's road and on an arena's floor.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/tick.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/res.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/vehicle/vehicle_kit.h"
#include "tools/mkcart/demo.h"

namespace {
constexpr f32 kFrame = 1.0f / 60;
// A wheel's spin never passes 200 rad/s: at the demo's wheel radius a road
// speed of 70.
constexpr f32 kSpinLimit = 200;
// Upright enough that the motion step ends a righting there.
constexpr f32 kUpright = 0.707f;
constexpr s16 kFullLock = 61;

// Road speed of the top gear at max rpm: rpm = spin x 9.5493 x ratio x
// final drive, road speed = spin x radius.
f32 EngineTopSpeed(const Car* car) {
    const Spline& e = car->engine;
    const s32 top = e.gearCount - 1;
    return f32(e.maxRpm) / (9.5493f * e.ratios[top] * e.finalDrive) * car->rb.wheels[0].radius;
}

f32 Length(const Vec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The demo cart as the boot leaves it, a flat square of road 4096 units
// across as the race's track, and one car of a type at rest on it, heading
// along +x, with no driver (the test's inputs are the pedals and the wheel).
class DemoCarTypes : public GameHeap, public ::testing::WithParamInterface<s32> {
protected:
    Car* car = nullptr;
    void SetUp() override {
        GameHeap::SetUp();
        ASSERT_EQ(Cart_PutDemo(TestCartImage()), 0);
        PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
        Hull_Reset();
        Track_ForgetMesh();
        RunOnGameStack([] { Res_ComputeSizes(); });
        Port_Wr32(&gRaceSetupGameType, 1);
        Port_Wr32(&gRaceSetupTrack, kCartDemoCircuit);
        Port_Wr32(&gRaceSetupCup, 1);
        Port_Wr8(&gGameRoot.humanCount, 0);
        // Kinematic driving is for computer cars out of every camera's
        // sight: the test's car stays on the full physics.
        Port_Wr32(&gKinematicEnabled, 0);
        PlacedMesh p = PlaceMesh(Mesh_Plane(64, 64));
        ASSERT_EQ(p.checked, 0);
        RunOnGameStack([&] {
            Res_SetForceLoad();
            car = static_cast<Car*>(Res_Get(s32(Rd32(GameAddr::kCarStatsIds + 4 * u32(GetParam())))));
            Res_ClearForceLoad();
        });
        ASSERT_NE(car, nullptr);
        ASSERT_EQ(car->id, GetParam());
        car->input->brake = 0;
    }
    void Place(Vec3f at, bool arena) {
        gGame->race->arena = arena ? 1 : 0;
        BodyState& s = car->rb.body.state;
        s.pos = at;
        car->rb.body.prev = s;
    }
    // Ticks of `frames` frames each, the physics as the world update runs a
    // chunk of them.
    void Run(s32 ticks, s32 frames = 1) {
        ObjList* list = &gGame->objList;
        const f32 dt = kFrame * f32(frames);
        RunOnGameStack([&] {
            for (s32 i = 0; i < ticks; i++) {
                World_UpdateEffects(list, dt);
                Car_PhysicsStep(list, dt);
            }
        });
    }
    f32 Speed() const { return Length(car->rb.body.state.vel); }
    // Full throttle from rest until the speed gains less than 0.01 in a
    // second (at most 40 s); the speed it holds.
    f32 TopSpeed() {
        Run(60);  // settled on its wheels
        car->input->accelerate = 1;
        f32 second = 0;
        for (s32 s = 0; s < 40; s++) {
            Run(60);
            if (Speed() - second < 0.01f) break;
            second = Speed();
        }
        return Speed();
    }
};

// Driven flat out, each type levels off where its top gear reaches max rpm:
// its wheels roll at the road speed, below their spin limit, so the engine
// and not the limit sets the speed.
TEST_P(DemoCarTypes, TheTopSpeedOnTheFlatIsTheEngines) {
    Place({20, 1.0f, 2048}, false);
    const f32 top = TopSpeed();
    const Wheel& w = car->rb.wheels[0];
    EXPECT_NEAR(top, EngineTopSpeed(car), 0.25f);
    EXPECT_LT(top, kSpinLimit * w.radius - 1.0f);
    EXPECT_NEAR(-w.state.angvel.z * w.radius, top, 0.01f * top) << "the wheels slip";
    EXPECT_EQ(car->rb.gear, car->engine.gearCount - 1);
    EXPECT_NEAR(car->rb.engineRpm, car->engine.maxRpm, 0.005 * car->engine.maxRpm);
}

// At its top speed, full lock either way with the throttle held for 6 s:
// the car turns and stays on its wheels, upright, on a circuit's road, on an
// arena's floor, and there with the physics in chunks of three frames as a
// loaded machine runs it.
TEST_P(DemoCarTypes, FullLockAtTheTopSpeedDoesNotRollIt) {
    Place({20, 1.0f, 2048}, false);
    const f32 top = TopSpeed();
    ASSERT_GT(top, 30.0f);
    struct Row {
        const char* where;
        bool arena;
        s32 frames;
        s16 steer;
    } rows[] = {
        {"circuit, left", false, 1, -kFullLock},  {"circuit, right", false, 1, kFullLock},
        {"arena, left", true, 1, -kFullLock},     {"arena, right", true, 1, kFullLock},
        {"arena, 3-frame chunks", true, 3, kFullLock},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        Place({2048, 1.0f, 2048}, r.arena);
        BodyState& s = car->rb.body.state;
        s.vel = {top, 0, 0};
        s.angvel = {0, 0, 0};
        s.rot[0] = {1, 0, 0}, s.rot[1] = {0, 1, 0}, s.rot[2] = {0, 0, 1};
        car->rb.body.prev = s;
        for (Wheel& w : car->rb.wheels) w.state.angvel.z = -top / w.radius;
        car->input->accelerate = 1;
        car->input->steer = r.steer;
        f32 lowest = 1, heading = 0, turned = 0;
        const s32 ticks = 360 / r.frames;
        for (s32 t = 0; t < ticks; t++) {
            Run(1, r.frames);
            lowest = std::fmin(lowest, s.rot[1].y);
            const f32 h = std::atan2(s.rot[0].z, s.rot[0].x);
            f32 d = h - heading;
            if (d > 3.14159265f) d -= 6.2831853f;
            if (d < -3.14159265f) d += 6.2831853f;
            turned += d, heading = h;
        }
        EXPECT_GT(lowest, kUpright) << "the up row's lowest y";
        EXPECT_EQ(car->tippedTime, 0.0f);
        EXPECT_TRUE(std::isfinite(Speed()));
        // Six seconds at full lock go round more than once.
        EXPECT_GT(std::fabs(turned), 6.2831853f) << "turned " << turned << " rad";
        s32 down = 0;
        for (const Wheel& w : car->rb.wheels) down += w.groundNormal[2] < 1.0f;
        EXPECT_GE(down, 3) << "wheels on the ground at the end";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, DemoCarTypes, ::testing::Range(0, s32(kCartDemoCarTypes)),
                         [](const ::testing::TestParamInfo<s32>& i) { return "type" + std::to_string(i.param); });

// The twelve designs (types 12-23 repeat them) are cars apart: no two share
// an engine top speed, and grips and weights each take several values.
TEST(DemoCarDesigns, TopSpeedsGripsAndWeightsDiffer) {
    const std::vector<CartCarType> kinds = Cart_DemoCarTypes();
    ASSERT_EQ(kinds.size(), 12u);
    std::set<s32> tops, grips, masses;
    for (const CartCarType& k : kinds) {
        const f32 top = f32(k.maxRpm) / (9.5493f * k.ratios[5] * k.finalDrive) * 0.35f;
        tops.insert(s32(std::lround(top)));
        grips.insert(s32(std::lround(k.grip * 100)));
        masses.insert(s32(k.mass));
    }
    EXPECT_EQ(tops.size(), 12u);
    EXPECT_GE(grips.size(), 6u);
    EXPECT_GE(masses.size(), 8u);
}

// Every design's ten zones hold out for fewer points than its health, in
// the zones' fourth words of its stats record: a zone a car keeps taking its
// hits on breaks (its parts damaged, the front and rear ones flying off)
// before the car is wrecked.
TEST(DemoCarDesigns, ZonesBreakBeforeTheCarIsWrecked) {
    const std::vector<CartCarType> kinds = Cart_DemoCarTypes();
    for (s32 t = 0; t < s32(kinds.size()); t++) {
        const CartCarType& k = kinds[size_t(t)];
        EXPECT_GT(k.zoneHitPoints, 0) << "type " << t;
        EXPECT_LT(k.zoneHitPoints, k.health) << "type " << t;
        const std::vector<u8> rec = Cart_CarStatsRecord(t, k);
        for (u32 z = 0; z < 10; z++) {
            const u8* w = rec.data() + 488 + 20 * z + 12;
            EXPECT_EQ(u32(w[0]) << 24 | u32(w[1]) << 16 | u32(w[2]) << 8 | w[3], u32(k.zoneHitPoints))
                << "type " << t << " zone " << z;
        }
    }
}
}  // namespace
