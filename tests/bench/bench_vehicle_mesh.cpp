// Track collision mesh queries, instrumented as game code and run on a game
// stack over the loop mesh: the radius query every car runs per tick, the
// face under a car on a cache miss and a 200-unit line of sight.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "game/vehicle/car.h"
#include "game/vehicle/trackmesh.h"
#include "src/mem/mem.h"
#include "tests/kit/bench_main.h"
#include "tests/vehicle/vehicle_kit.h"

namespace {
Vec3f RoadPoint(int i) {
    f32 a = 0.37f * f32(i);
    return {90 * std::cos(a), 0.5f, 90 * std::sin(a)};
}
}  // namespace

static void BM_Track_GetFacesInRadius(benchmark::State& st) {
    static Poly polys[kFacesInRadiusMax];
    int i = 0;
    for (auto _ : st) {
        Vec3f c = RoadPoint(i++);
        benchmark::DoNotOptimize(Track_GetFacesInRadius(&c, 2.5f, polys));
    }
}
BENCHMARK(BM_Track_GetFacesInRadius);

static void BM_Car_GetFaceUnder_Miss(benchmark::State& st) {
    Car* car = static_cast<Car*>(Mem_Alloc(sizeof(Car)));
    memset(car, 0, sizeof *car);
    int i = 0;
    for (auto _ : st) {
        car->faceUnder = kFaceUnderUnknown;
        car->rb.body.state.pos = RoadPoint(i++);
        benchmark::DoNotOptimize(Car_GetFaceUnder(car));
    }
    Mem_Free(car);
}
BENCHMARK(BM_Car_GetFaceUnder_Miss);

static void BM_Track_LineOfSight_200(benchmark::State& st) {
    int i = 0;
    for (auto _ : st) {
        // 200 units across the loop above its walls: every piece is tested
        // and none blocks (the worst case).
        f32 a = 0.37f * f32(i++);
        Vec3f from = {90 * std::cos(a), 10, 90 * std::sin(a)};
        Vec3f to = {from.x - 200 * std::sin(a), 10, from.z + 200 * std::cos(a)};
        benchmark::DoNotOptimize(Track_LineOfSight(&from, &to));
    }
}
BENCHMARK(BM_Track_LineOfSight_200);

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    PlantVehicleData(Cart_DefaultVehicleData(36));
    if (PlaceMesh(Mesh_Loop()).checked != 0) return 1;
    return RunBenchmarksOnGameStack(argc, argv);
}
