// Cars from the stats resources driven through whole physics ticks (the
// motion pass, then the collision pass) on the synthetic meshes, with
// scripted inputs: settling, the gearbox under full throttle, braking into
// reverse, and no NaN under random abuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/tick.h"
#include "port/src/shadow.h"
#include "src/res.h"
#include "tests/kit/game_thread.h"
#include "tests/vehicle/vehicle_kit.h"
#include "tools/mkcart/cart_res.h"

namespace {
constexpr f32 kDt = 1.0f / 30;

class Drive : public GameHeap {
protected:
    Car* car = nullptr;
    void SetUp() override {
        GameHeap::SetUp();
        PlantCarStats(0);
    }
    void TearDown() override { Cart_PutResources(TestCartImage(), nullptr, 0); }
    // One car on the mesh at a point, at rest, unturned.
    void Start(const MeshDesc& mesh, Vec3f at, bool arena = true) {
        PlacedMesh p = PlaceMesh(mesh);
        ASSERT_EQ(p.checked, 0);
        Race* race = gGame->race;
        race->arena = arena ? 1 : 0;
        if (!arena) {
            race->nodes = GamePtr<TrackNode>::fromAddr(p.block.base + p.block.nodesOffset);
            race->nodeInfo = GamePtr<SegmentInfo>::fromAddr(p.block.base + p.block.nodeInfoOffset);
            race->nodeCount = 32;
        }
        RunOnGameStack([&] {
            Res_SetForceLoad();
            car = static_cast<Car*>(Res_Get(31000));
            Res_ClearForceLoad();
        });
        ASSERT_NE(car, nullptr);
        car->rb.body.state.pos = at;
        car->rb.body.prev = car->rb.body.state;
        car->input->brake = 0;
    }
    void Ticks(s32 n, f32 dt = kDt) {
        ObjList* list = &gGame->objList;
        RunOnGameStack([&] {
            for (s32 i = 0; i < n; i++) {
                World_UpdateEffects(list, dt);
                Car_PhysicsStep(list, dt);
            }
        });
    }
    f32 Speed() const {
        const Vec3f& v = car->rb.body.state.vel;
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
    f32 Along() const {
        const BodyState& s = car->rb.body.state;
        return s.vel.x * s.rot[0].x + s.vel.y * s.rot[0].y + s.vel.z * s.rot[0].z;
    }
};

bool FiniteState(const BodyState& b) {
    const f32* f = reinterpret_cast<const f32*>(&b);
    for (u32 i = 0; i < sizeof(BodyState) / 4; i++)
        if (!std::isfinite(f[i])) {
            ADD_FAILURE() << "float " << i << " of a state is " << f[i];
            return false;
        }
    return true;
}

// Every float of the car's motion: the chassis and wheel states, the wheel
// contacts, steering, airborne and tipped times.
bool AllFinite(const Car* car) {
    const RigidBody& rb = car->rb;
    if (!FiniteState(rb.body.prev) || !FiniteState(rb.body.state)) return false;
    for (const Wheel& w : rb.wheels) {
        if (!FiniteState(w.prev) || !FiniteState(w.state)) return false;
        for (f32 v : {w.groundNormal[0], w.groundNormal[1], w.groundNormal[2], w.skidIntensity})
            if (!std::isfinite(v)) {
                ADD_FAILURE() << "a wheel contact is " << v;
                return false;
            }
    }
    for (f32 v : {rb.steerAngle, rb.airborneTime, car->tippedTime, car->soundRpm, car->handbrakeTimer})
        if (!std::isfinite(v)) {
            ADD_FAILURE() << "steering, airborne, tipped, sound rpm or handbrake time is " << v;
            return false;
        }
    return true;
}
}  // namespace

// Dropped above a plane, the car comes to rest on its four wheels within
// 120 ticks with every suspension inside its travel.
TEST_F(Drive, DroppedCarSettlesOnThePlane) {
    Start(Mesh_Plane(4, 16), {32, 1.2f, 32});
    Ticks(120);
    const BodyState& s = car->rb.body.state;
    EXPECT_LT(Speed(), 0.05f);
    EXPECT_GT(s.rot[1].y, 0.99f);
    EXPECT_GT(s.pos.y, 0.3f);
    EXPECT_LT(s.pos.y, 1.2f);
    for (const Wheel& w : car->rb.wheels) {
        EXPECT_LT(w.groundNormal[2], 1.0f);
        EXPECT_GE(w.state.pos.y, w.restHeight - w.droop - 1e-5f);
        EXPECT_LE(w.state.pos.y, w.restHeight - w.lift + 1e-5f);
    }
    EXPECT_TRUE(AllFinite(car));
}

// Full throttle from rest: the gearbox only ever goes up and the car gains
// speed up to a top speed it holds; then braking slows it until reverse
// engages below 1.0.
TEST_F(Drive, FullThrottleClimbsTheGearsThenBrakingEngagesReverse) {
    Start(Mesh_Plane(32, 64), {20, 1.0f, 1000});
    Ticks(30);  // settle
    car->input->accelerate = 1;
    s32 gear = car->rb.gear, highest = gear;
    f32 lastSpeed = 0;
    for (s32 t = 0; t < 600; t++) {
        Ticks(1);
        ASSERT_GE(car->rb.gear, gear) << "tick " << t;  // never down
        gear = car->rb.gear;
        if (gear > highest) highest = gear;
        lastSpeed = Speed();
    }
    EXPECT_GE(highest, 3);
    EXPECT_GT(lastSpeed, 10.0f);
    // The top speed it reached is held.
    for (s32 t = 0; t < 100; t++) {
        Ticks(1);
        EXPECT_NEAR(Speed(), lastSpeed, lastSpeed * 0.01f) << "tick " << t;
        EXPECT_EQ(car->rb.gear, gear);
    }
    EXPECT_TRUE(AllFinite(car));
    car->input->accelerate = 0;
    car->input->brake = 1;
    f32 prev = Along();
    s32 t = 0;
    for (; t < 900 && !car->input->reverse; t++) {
        Ticks(1);
        if (car->input->reverse) break;
        EXPECT_LE(Along(), prev + 1e-3f) << "tick " << t;
        prev = Along();
    }
    ASSERT_EQ(car->input->reverse, 1);
    EXPECT_LT(prev, 1.0f);
    EXPECT_EQ(car->rb.gear, 0);
    EXPECT_EQ(car->rb.engineRpm, 750);
}

// At a fixed steer the car turns on a wider circle the faster it goes.
TEST_F(Drive, TurningRadiusGrowsWithSpeed) {
    f32 last = 0;
    for (f32 speed : {6.0f, 12.0f, 20.0f}) {
        SCOPED_TRACE(speed);
        Start(Mesh_Plane(32, 64), {1000, 1.0f, 1000});
        Ticks(30);
        car->input->steer = 40;
        car->input->accelerate = 0;
        BodyState& s = car->rb.body.state;
        s.vel = {s.rot[0].x * speed, 0, s.rot[0].z * speed};
        for (Wheel& w : car->rb.wheels) w.state.angvel.z = -speed / w.radius;
        Ticks(20);
        f32 yaw = std::fabs(s.angvel.y);
        ASSERT_GT(yaw, 1e-3f);
        f32 radius = Speed() / yaw;
        EXPECT_GT(radius, last);
        last = radius;
        RunOnGameStack([&] { ObjList_Reset(&gGame->objList); });
        RunOnGameStack([] { Res_FreeAll(); });
    }
}

// Coasting with no input on an arena: the car's energy (motion, spin and
// height under its weight of 12 per unit of mass) never rises 1 % above its
// start.
TEST_F(Drive, CoastingNeverGainsEnergy) {
    Start(Mesh_Plane(32, 64), {20, 1.0f, 1000});
    Ticks(30);
    BodyState& s = car->rb.body.state;
    s.vel = {12, 0, 0};
    for (Wheel& w : car->rb.wheels) w.state.angvel.z = -12 / w.radius;
    const f32 m = car->rb.body.mass;
    auto energy = [&] {
        const Tensor& I = s.inertia;
        const Vec3f& w = s.angvel;
        Vec3f Iw = {I.xx * w.x + I.xy * w.y + I.xz * w.z, I.xy * w.x + I.yy * w.y + I.yz * w.z,
                    I.xz * w.x + I.yz * w.y + I.zz * w.z};
        f64 v2 = f64(s.vel.x) * s.vel.x + f64(s.vel.y) * s.vel.y + f64(s.vel.z) * s.vel.z;
        return 0.5 * m * v2 + 0.5 * (f64(w.x) * Iw.x + f64(w.y) * Iw.y + f64(w.z) * Iw.z) + 12.0 * m * s.pos.y;
    };
    const f64 start = energy();
    for (s32 t = 0; t < 300; t++) {
        Ticks(1);
        ASSERT_LE(energy(), start * 1.01) << "tick " << t;
    }
    EXPECT_LT(energy(), start);
}

// A grid of cars set down at their ride height is at rest after 60
// settling steps of 1/30 s.
TEST_F(Drive, SettlingStepsLeaveAGridAtRest) {
    Start(Mesh_Plane(8, 16), {20, 1.0f, 20});
    Race* race = gGame->race;
    for (s32 i = 1; i < 6; i++) {
        RunOnGameStack([&] {
            Res_SetForceLoad();
            Res_Get(31000 + i);
            Res_ClearForceLoad();
        });
    }
    ASSERT_EQ(race->carCount, 6);
    for (s32 i = 0; i < 6; i++) {
        Car* c = race->cars[i];
        c->input->brake = 0;
        c->rb.body.state.pos = {20.0f + 12.0f * f32(i % 3), 0.9f, 20.0f + 12.0f * f32(i / 3)};
        c->rb.body.prev = c->rb.body.state;
    }
    Ticks(60);
    for (s32 i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const BodyState& s = race->cars[i]->rb.body.state;
        f32 v = std::sqrt(s.vel.x * s.vel.x + s.vel.y * s.vel.y + s.vel.z * s.vel.z);
        EXPECT_LT(v, 0.05f);
        EXPECT_GT(s.rot[1].y, 0.99f);
    }
}

// Random inputs in chunks of one to three ticks, random orientations (upside
// down too) and speeds up to 100 on all four meshes: no float of the car
// ever becomes NaN or infinite.
TEST_F(Drive, RandomAbuseLeavesEveryFloatFinite) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<f32> unit(-1, 1);
    const MeshDesc meshes[4] = {Mesh_Plane(4, 16), Mesh_Ramp(20), Mesh_Wall(), Mesh_Loop()};
    const Vec3f starts[4] = {{32, 1.5f, 32}, {10, 4, 2}, {28, 1.5f, 32}, {90, 1.5f, 0}};
    for (s32 m = 0; m < 4; m++) {
        SCOPED_TRACE(m);
        Start(meshes[m], starts[m], m != 3);
        for (s32 round = 0; round < 6; round++) {
            BodyState& s = car->rb.body.state;
            Vec3f axis = {unit(rng), unit(rng), unit(rng)};
            f32 len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            if (len > 1e-3f) {
                axis = {axis.x / len, axis.y / len, axis.z / len};
                Mtx3_RotateAxisAngle(s.rot, &axis, unit(rng) * 3.14159f);
            }
            f32 v = 100 * (unit(rng) + 1) / 2;
            s.vel = {unit(rng) * v, unit(rng) * v * 0.5f, unit(rng) * v};
            s.angvel = {unit(rng) * 5, unit(rng) * 5, unit(rng) * 5};
            for (s32 chunk = 0; chunk < 20; chunk++) {
                CarInput& in = *car->input;
                in.accelerate = u8(rng() & 1), in.brake = u8(rng() % 3 == 0), in.handbrake = u8(rng() % 4 == 0);
                in.reverse = u8(rng() % 5 == 0);
                in.steer = s16(s32(rng() % 123) - 61);
                s32 ticks = 1 + s32(rng() % 3);
                Ticks(1, kDt * f32(ticks));
                ASSERT_TRUE(AllFinite(car)) << "round " << round << " chunk " << chunk;
            }
        }
        RunOnGameStack([&] { ObjList_Reset(&gGame->objList); });
        RunOnGameStack([] { Res_FreeAll(); });
    }
}

// A fixed 10 s drive on the loop (throttle, steering, braking, handbrake by
// script) matches the checked-in table of per-tick position, velocity and
// rows bit for bit. GMOR_REGEN_GOLDEN=1 rewrites the table and fails.
TEST_F(Drive, TenSecondLoopDriveMatchesTheGoldenTable) {
    Start(Mesh_Loop(), {90, 1.0f, 0}, false);
    BodyState& s0 = car->rb.body.state;
    s0.rot[0] = {0, 0, 1}, s0.rot[1] = {0, 1, 0}, s0.rot[2] = {-1, 0, 0};
    car->rb.body.prev = s0;
    std::string table;
    for (s32 t = 0; t < 300; t++) {
        CarInput& in = *car->input;
        in.accelerate = t < 200 || t >= 260;
        in.brake = t >= 200 && t < 240;
        in.handbrake = t >= 240 && t < 250;
        in.steer = s16(t < 60 ? 0 : t < 150 ? -20 : t < 200 ? 35 : -10);
        Ticks(1);
        const BodyState& s = car->rb.body.state;
        const f32 v[15] = {s.pos.x,    s.pos.y,    s.pos.z,    s.vel.x,    s.vel.y,    s.vel.z,    s.rot[0].x, s.rot[0].y,
                           s.rot[0].z, s.rot[1].x, s.rot[1].y, s.rot[1].z, s.rot[2].x, s.rot[2].y, s.rot[2].z};
        char line[15 * 9 + 2];
        char* p = line;
        for (f32 f : v) {
            u32 u;
            std::memcpy(&u, &f, 4);
            p += snprintf(p, 10, "%08x ", u);
        }
        p[-1] = '\n';
        table.append(line, size_t(p - line));
    }
    const char* path = GMOR_VEHICLE_GOLDEN;
    if (const char* regen = std::getenv("GMOR_REGEN_GOLDEN"); regen && std::string(regen) == "1") {
        FILE* f = std::fopen(path, "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(table.data(), 1, table.size(), f);
        std::fclose(f);
        FAIL() << "rewrote " << path;
    }
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr) << path;
    std::string want;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) want.append(buf, n);
    std::fclose(f);
    // The first tick that differs, for the report.
    size_t at = 0;
    while (at < table.size() && at < want.size() && table[at] == want[at]) at++;
    EXPECT_EQ(table.size(), want.size());
    EXPECT_EQ(at, table.size()) << "first difference at tick " << std::count(table.begin(), table.begin() + at, '\n');
}
