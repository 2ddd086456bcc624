// The race rules' frame and set-up with a full field: 24 computer cars on
// the loop (kinematic driving off). A world update of one frame with and
// without its physics chunk (the rules' share is the second), the race
// set-up of 24 cars (grid and 60 settling steps; its views and UI are
// link-time wraps that do nothing, since no renderer or UI exists here),
// and the results tally of 24 tied cars.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/core/game.h"
#include "game/core/clock.h"
#include "game/core/gfxtask.h"
#include "game/race/player_slot.h"
#include "game/vehicle/physics.h"
#include "game/race/race.h"
#include "game/race/race_start.h"
#include "game/race/results.h"
#include "game/race/standings.h"
#include "game/race/world.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "tests/kit/bench_main.h"
#include "tests/kit/game_thread.h"
#include "tests/vehicle/vehicle_kit.h"

extern "C" {
void __wrap__Z14View_SetupRaceP8Renderer(Renderer*) {}
void __wrap__Z18Ui_TogglePauseHideP2Ui(Ui*) {}
}

namespace {
void oneFrame(benchmark::State& st, u32 physics) {
    Game* g = gGame;
    Port_Wr32(&gDoPhysics, physics);
    for (auto _ : st) {
        gGameRoot.gameTime.frames = 1;
        gGameRoot.gameTime.delta = 16'666'666ull;
        World_Update(g);
    }
}
}  // namespace

static void BM_WorldUpdate24WithPhysics(benchmark::State& st) { oneFrame(st, 1); }
BENCHMARK(BM_WorldUpdate24WithPhysics)->Unit(benchmark::kMicrosecond);

static void BM_WorldUpdate24RulesOnly(benchmark::State& st) { oneFrame(st, 0); }
BENCHMARK(BM_WorldUpdate24RulesOnly)->Unit(benchmark::kMicrosecond);

static void BM_RaceSetup24(benchmark::State& st) {
    for (auto _ : st) Race_Setup();
}
BENCHMARK(BM_RaceSetup24)->Unit(benchmark::kMillisecond);

static void BM_Tally24Tied(benchmark::State& st) {
    Race* race = gGame->race;
    for (auto _ : st) {
        for (s32 i = 0; i < race->carCount; i++) {
            Car* c = race->cars[i];
            c->score = 40;
            c->counterB = c->counterC = 0;
            c->computer = 1;
        }
        Results_TallyStandings();
    }
}
BENCHMARK(BM_Tally24Tied)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Race* race = LoadFullThrottleFieldOnLoop();
    if (!race) return 1;
    Game* g = gGame;
    // Stored as the game stores them (16-bit), so its loads find their width.
    Port_Wr16(&g->kind, u16(kSceneRace));
    Port_Wr16(&g->mode, u16(kModeRace));
    g->sceneClock.parent = &gGameRoot.gameTime;
    g->subClocks[1].parent = &g->sceneClock;
    g->numSubClocks = 2;
    gFrameTimer.secondsPerFrame = 1.0f / 60.0f;
    gRaceSetupGameType = 1;
    gRaceSetupTrack = 4;
    gRaceSetupPlayers = 1;
    // One start line across the road at segment 20.
    TriggerLine* line = nullptr;
    race->scoreList.compare = CodeAddr<CarCompareFn>::fromAddr(GameAddr::Car_CompareScore);
    race->positionList.compare = CodeAddr<CarCompareFn>::fromAddr(GameAddr::Car_CompareRacePosition);
    RunOnGameStack([&] {
        line = static_cast<TriggerLine*>(Mem_Alloc(sizeof(TriggerLine)));
        List_BuildSorted(&race->scoreList);
    });
    std::memset(line, 0, sizeof *line);
    const TrackNode* n20 = &race->nodes[20];
    line->kind = 3;
    line->a = n20->edge[0];
    line->b = n20->edge[1];
    race->lines = line;
    race->lineCount = 1;
    return RunBenchmarksOnGameStack(argc, argv);
}
