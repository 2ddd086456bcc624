// The physics tick of a full race: 24 computer cars spread over the loop
// (kinematic driving off), full throttle. Each half of one one-tick chunk
// apart: the motion pass and the collision pass with the recovery.
#include <benchmark/benchmark.h>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/tick.h"
#include "tests/kit/bench_main.h"
#include "tests/vehicle/vehicle_kit.h"

namespace {
constexpr f32 kTick = 1.0f / 60;
}

static void BM_World_UpdateEffects(benchmark::State& st) {
    ObjList* list = &gGame->objList;
    for (auto _ : st) World_UpdateEffects(list, kTick);
}
BENCHMARK(BM_World_UpdateEffects)->Unit(benchmark::kMicrosecond);

static void BM_Car_PhysicsStep(benchmark::State& st) {
    ObjList* list = &gGame->objList;
    for (auto _ : st) Car_PhysicsStep(list, kTick);
}
BENCHMARK(BM_Car_PhysicsStep)->Unit(benchmark::kMicrosecond);

static void BM_VehicleTick(benchmark::State& st) {
    ObjList* list = &gGame->objList;
    for (auto _ : st) {
        World_UpdateEffects(list, kTick);
        Car_PhysicsStep(list, kTick);
    }
}
BENCHMARK(BM_VehicleTick)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!LoadFullThrottleFieldOnLoop()) return 1;
    return RunBenchmarksOnGameStack(argc, argv);
}
