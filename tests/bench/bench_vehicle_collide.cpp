// The collision pass of the physics tick over 24 cars on the loop, run as
// game code on a game stack: a field spread round the loop and a packed
// grid (three lanes 2.5 apart, eight rows 4.6 apart: every car within 20
// units of the grid's centre, neighbours' bounding spheres overlapping). Each pass is measured alone (hull transform, car pairs, track
// with impulses, wheels) and the whole pass; BM_RestoreOnly is the cost of
// putting the 24 rigid bodies back before each iteration, included in every
// figure. BM_HullPairTest is one hull-against-hull test of two cars whose
// boxes overlap.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/collide.h"
#include "game/vehicle/contact.h"
#include "game/vehicle/damage.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/vehicle/collide_kit.h"

namespace {
constexpr s32 kCars = 24;
constexpr f32 kDt = 1.0f / 60;
Car* sCars[2][kCars];
RigidBody sSaved[2][kCars];
Contact* sPool;

void Heading(Car* car, f32 a) {
    BodyState& s = car->rb.body.state;
    s.rot[0] = {std::cos(a), 0, std::sin(a)};
    s.rot[1] = {0, 1, 0};
    s.rot[2] = {-std::sin(a), 0, std::cos(a)};
    Inertia_RotateDiag(s.rot, car->rb.body.inertiaDiag, &s.inertia);
    Inertia_RotateDiag(s.rot, car->rb.body.invInertiaDiag, &s.invInertia);
}

// Field 0 spread evenly round the loop, field 1 the packed grid; every car
// moving along the road at 25 units/s, the packed ones slightly apart in
// speed so that neighbours close on each other.
void Build(s32 field) {
    for (s32 i = 0; i < kCars; i++) {
        Car* car = sCars[field][i];
        f32 r, a;
        if (field == 0) r = 90, a = 6.2831853f * f32(i) / kCars;
        else r = 87.5f + 2.5f * f32(i % 3), a = 0.0511f * f32(i / 3);
        Heading(car, a + 1.5707963f);
        BodyState& s = car->rb.body.state;
        s.pos = {r * std::cos(a), 0.8f, r * std::sin(a)};
        f32 v = 25.0f + (field ? f32(i % 5) : 0);
        s.vel = {-v * std::sin(a), 0, v * std::cos(a)};
        car->rb.body.prev = s;
        s.pos = {s.pos.x + s.vel.x * kDt, s.pos.y, s.pos.z + s.vel.z * kDt};
        for (Wheel& w : car->rb.wheels) w.prev = w.state;
        sSaved[field][i] = car->rb;
    }
}

void Use(s32 field) {
    Race* race = TestRace();
    race->carCount = kCars;
    for (s32 i = 0; i < kCars; i++) race->cars[i] = sCars[field][i];
    for (s32 i = 0; i < kCars; i++) std::memcpy(&sCars[field][i]->rb, &sSaved[field][i], sizeof(RigidBody));
}

enum Stage { kHulls = 1, kPairs = 2, kTrack = 4, kWheels = 8, kAll = 15 };

void Pass(s32 field, s32 stages) {
    WrF32(GameAddr::gPhysicsDt, kDt);
    s32 count = 0;
    Car** cars = sCars[field];
    if (stages & kHulls)
        for (s32 i = 0; i < kCars; i++) {
            Body_ClearContacts(&cars[i]->rb.body);
            Model_TransformVerts(&cars[i]->rb.body);
        }
    for (s32 i = 0; i < kCars; i++) {
        Car* car = cars[i];
        if (stages & kWheels) Car_UpdateWheels(car);
        if (stages & kPairs) Car_CollideOtherCars(car, i);
        if (stages & kTrack) {
            Car_CollideTrack(&car->rb.body, sPool, &count);
            Car_ApplyContactImpulses(car, &car->rb.body);
        }
    }
    Collision_ResetLastPair();
}

void Prepare(s32 field) {
    Use(field);
    // Hulls in world space for the stages measured without their pass.
    Pass(field, kHulls);
}
}  // namespace

static void BM_RestoreOnly(benchmark::State& st) {
    const s32 field = s32(st.range(0));
    for (auto _ : st) Use(field);
}
BENCHMARK(BM_RestoreOnly)->Arg(0)->Arg(1);

static void BM_CollisionPass(benchmark::State& st) {
    const s32 field = s32(st.range(0));
    const s32 stages = s32(st.range(1));
    Prepare(field);
    for (auto _ : st) {
        Use(field);
        Pass(field, stages);
    }
}
// Args: field (0 spread, 1 packed), stages (1 hulls, 2 car pairs, 4 track
// and impulses, 8 wheels, 15 the whole pass).
BENCHMARK(BM_CollisionPass)->ArgsProduct({{0, 1}, {kHulls, kPairs, kTrack, kWheels, kAll}})->Unit(benchmark::kMicrosecond);

static void BM_HullPairTest(benchmark::State& st) {
    Use(1);
    Car* a = sCars[1][0];
    Car* b = sCars[1][1];
    RigidBody ra = a->rb, rb = b->rb;
    for (auto _ : st) {
        a->rb.body.state = ra.body.state;
        b->rb.body.state = rb.body.state;
        a->rb.body.state.pos = {90, 0.8f, 0};
        b->rb.body.state.pos = {90.5f, 0.8f, 1.5f};
        Model_TransformVerts(&a->rb.body);
        Model_TransformVerts(&b->rb.body);
        benchmark::DoNotOptimize(Car_CollideCars(a, b));
    }
}
BENCHMARK(BM_HullPairTest);

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    CartVehicleData d = Cart_DefaultVehicleData(36);
    d.kinematicEnabled = 0;
    PlantVehicleData(d);
    if (PlaceMesh(Mesh_Loop()).checked != 0) return 1;
    for (s32 f = 0; f < 2; f++)
        for (s32 i = 0; i < kCars; i++) sCars[f][i] = NewHullCar(i);
    int rc = 0;
    RunOnGameStack([&] {
        sPool = static_cast<Contact*>(Mem_Alloc(kContactPoolSize * sizeof(Contact)));
        Build(0);
        Build(1);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            rc = 1;
            return;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    return rc;
}
