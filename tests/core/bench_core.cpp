// The game core's per-frame work: the object update dispatch over a full
// list, and the frame prologue.
#include <benchmark/benchmark.h>

#include "game/core/gfxtask.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"

namespace {
// Stands in as the update handler of all four planted types and does no work, so the time measured
// is the dispatch itself.
void Nothing(void*) {}

void BM_DispatchFullList(benchmark::State& state) {
    GameMemoryReset();
    FreshScene();
    PlantTypeTable({{1, 0, GameAddr::ObjAdd_Update, 0, HostCode(Nothing), 0},
                    {2, 0, GameAddr::ObjAdd_Update, 0, HostCode(Nothing), 0},
                    {3, 1, GameAddr::ObjAdd_Update, 0, HostCode(Nothing), 0},
                    {4, 0, GameAddr::ObjAdd_Update, 0, HostCode(Nothing), 0}});
    RunOnGameStack([&] {
        // The list is filled once, before the timed loop. Types run 1, 2, 3, 4 and round again, so
        // object 0 has type 1, object 255 has type 4, and each of the four planted rows serves 64
        // objects.
        for (u32 i = 0; i < 256; i++) ObjList_Add(MakeObj(i, s16(1 + i % 4)));
        for (auto _ : state) ObjList_DispatchAll(&sGameRecord.objList);
    });
    // One iteration walks the whole list, so counting 256 items turns the result into a rate per
    // object.
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_DispatchFullList)->UseRealTime();

void BM_FramePrologue(benchmark::State& state) {
    GameMemoryReset();
    PlantVideoAndTimerTables();
    Wr32(GameAddr::gPrologueBlocks, 0x80362000u);
    Wr32(GameAddr::gPrologueBlocks + 8, 0x80363000u);
    Task* t = static_cast<Task*>(At(0x80360000u));
    ViConfig* c = static_cast<ViConfig*>(At(0x80361000u));
    RunOnGameStack([&] {
        // The mode is set once, ahead of the timing, because the loop passes the same config to
        // Fb_InitContext on each pass.
        Video_SetMode(c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
        for (auto _ : state) {
            Fb_InitContext(t, 3, c, At(0x80400000u), At(0x80440000u));
            Task_SetDisplayList(t, static_cast<Gfx*>(At(0x80480000u)), static_cast<Gfx*>(At(0x80480010u)), 1, 2);
            Gfx_BeginFrame(t);
        }
    });
}
BENCHMARK(BM_FramePrologue)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
