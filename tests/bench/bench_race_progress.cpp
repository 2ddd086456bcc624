// The race rules' per-frame work, instrumented as game code on a game stack:
// 24 cars driving the ring road's 32 gates with their segment updates and a
// score re-sort each, and one track load and free through the resource
// table (the synthetic circuit).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/race/path.h"
#include "game/race/progress.h"
#include "game/race/standings.h"
#include "game/race/track.h"
#include "game/vehicle/car.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/game_thread.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/track.h"

namespace {
Race* sRace;
std::vector<Car*> sCars;
CartTrackLayout sLayout;

void ringPath(Race* race) {
    TrackNode* nodes = static_cast<TrackNode*>(Mem_Alloc(32 * sizeof(TrackNode)));
    for (s32 i = 0; i < 32; i++) {
        f32 a = 6.2831853f * f32(i) / 32;
        nodes[i] = {{{81 * std::cos(a), 0, 81 * std::sin(a)}, {99 * std::cos(a), 0, 99 * std::sin(a)}}};
    }
    race->nodes = nodes;
    race->nodeCount = 32;
}
}  // namespace

// One frame: every car moves on round the ring (crossing a gate every few
// frames), its segment is updated and its score re-sorted.
static void BM_RaceProgressFrame24(benchmark::State& st) {
    s32 frame = 0;
    for (auto _ : st) {
        for (size_t i = 0; i < sCars.size(); i++) {
            Car* c = sCars[i];
            f32 a = 0.02f * f32(frame) + 0.26f * f32(i);
            f32 r = 82 + f32(i % 16);
            c->rb.body.state.pos = {r * std::cos(a), 0, r * std::sin(a)};
            Car_UpdateTrackSegment(c);
            c->score += s32((frame + i) % 3);
            Standings_Resort(&sRace->scoreList, c);
        }
        frame++;
    }
}
BENCHMARK(BM_RaceProgressFrame24)->Unit(benchmark::kMicrosecond);

static void BM_TrackLoadAndFree(benchmark::State& st) {
    Race* race = sRace;
    TrackNode* nodes = race->nodes;
    s32 loop = race->nodeCount;
    race->nodes = nullptr;
    for (auto _ : st) {
        Race_LoadTrackResources(4);
        Track_FreeResources(race->trackRoot);
        Res_Release(sLayout.spawnList);
        Res_Release(sLayout.spawnPoints);
        Res_Release(sLayout.displayList);
        Res_FreeAll();
    }
    race->nodes = nodes;
    race->nodeCount = loop;
}
BENCHMARK(BM_TrackLoadAndFree)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    std::vector<CartResource> rows;
    if (Cart_PutTrack(TestCartImage(), 4, 0x20000, &rows, &sLayout) != 0) return 1;
    rows.push_back({9999, sLayout.end, 0, 0, 0});
    if (Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())) != 0) return 1;
    GameMemoryReset();
    GameHeapReset();
    PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
    sRace = RaceSceneReset();
    int rc = 0;
    RunOnGameStack([&] {
        Res_ComputeSizes();
        ringPath(sRace);
        for (s32 i = 0; i < 24; i++) sCars.push_back(RaceAddCar(sRace, i, i < 4 ? i : -1));
        for (Car* c : sCars) c->seg = 1;
        List_BuildSorted(&sRace->scoreList);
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
