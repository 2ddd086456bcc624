// The race results' entry with the larger field: mode 35 entered with 24
// cars all on one score (ranking, table, window and icons) over the
// synthetic cart's front end, and the race-over place count (the places of
// the other 23 cars against the human's). Game code instrumented, as in
// the program.
#include <benchmark/benchmark.h>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/frontend/results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/race/slots.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/bench_main.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/frontend.h"

namespace {
constexpr s32 kCars = 24;

void BM_EnterRaceResults24Tied(benchmark::State& st) {
    for (auto _ : st) Results_BuildStandings();
}
BENCHMARK(BM_EnterRaceResults24Tied)->Unit(benchmark::kMicrosecond);

// The place a finishing human is shown: the cars with a better race score.
void BM_RaceOverPlaceCount(benchmark::State& st) {
    for (auto _ : st) {
        s32 me = Results_PlayerSlot(0);
        s32 mine = *Slot_ScoreTotal(me) + *Slot_Total3(me);
        s32 place = 0;
        for (s32 k = 0; k < Results_SlotCount(); k++)
            if (k != me && *Slot_ScoreTotal(k) + *Slot_Total3(k) > mine) place++;
        benchmark::DoNotOptimize(place);
    }
}
BENCHMARK(BM_RaceOverPlaceCount)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    UiSceneStart();
    for (const CartPlacement& p : Cart_FrontEndData()) PlantBEBytes(p.addr, p.bytes.data(), u32(p.bytes.size()));
    CartFrontEnd small;
    small.picWidth = small.picHeight = 8;
    UiPlantResources(Cart_FrontEndResources(small));
    for (s32 t = 0; t < 12; t++) PlantBE32(GameAddr::kFieldSizePerTrack + 4 * t, 12);
    Port_Wr16(&gGame->kind, u16(kSceneMenus));
    Port_Wr16(&gGame->mode, kModeRaceResults);
    Port_Wr32(&gRaceSetupGameType, 0);
    Port_Wr32(&gRaceSetupTrack, 4);
    Port_Wr32(&gRaceSetupPlayers, 1);
    Port_Wr32(&gRaceCarCount, kCars);
    Port_Wr32(&gRaceSetupCars[0], 0);
    RunOnGameStack([] {
        for (s32 k = 0; k < kCars; k++) {
            gFieldCarIds[k] = k;
            *Slot_ScoreTotal(k) = 100;
            *Slot_Total3(k) = 0;
        }
    });
    return RunBenchmarksOnGameStack(argc, argv);
}
