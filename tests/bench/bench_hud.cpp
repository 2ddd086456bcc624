// The race HUD's frame: Ui_UpdateElements over a four-player HUD (speed,
// place, cars left, race time, best lap, score per player, the bar and the
// diagram) and a marker per car of a 24-car race, the cars moving round a
// circle. Game code instrumented, as in the program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/ui_helpers.h"
#include "game/core/ui.h"
#include "game/frontend/hud.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/bench_main.h"
#include "tests/kit/game_thread.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/cart_hud.h"

namespace {
constexpr s32 kCars = 24;
Race* sRace;

void place(f32 t) {
    for (s32 i = 0; i < kCars; i++) {
        f32 a = 2 * f32(M_PI) * f32(i) / kCars + t;
        Vec3f p = {150 * std::cos(a), 0, 150 * std::sin(a)};
        Car* c = sRace->cars[i];
        c->rb.body.state.pos = c->rb.body.prev.pos = p;
        c->rb.body.prev.vel = {-30 * std::sin(a), 0, 30 * std::cos(a)};
    }
}

void BM_HudFrame(benchmark::State& st) {
    u64 now = 5000000000ull;
    f32 t = 0;
    for (auto _ : st) {
        now += 16666667ull;
        t += 0.01f;
        Port_Wr64(&gGame->subClocks[1].total, now);
        place(t);
        Ui_UpdateElements(gUi);
    }
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    UiSceneStart();
    sRace = RaceSceneReset();
    PlantBE64(GameAddr::kSplitNsPerSecond, 1000000000ull);
    PlantBE64(GameAddr::kSplitNsPerFraction, 1000000ull);
    if (Cart_PutHud(TestCartImage()) != 0) return 1;
    PlantFromCart(0x8007EED0u, 0x8007F84Cu - 0x8007EED0u);
    PlantFromCart(0x800B8184u, 0x800B8348u - 0x800B8184u);
    PlantFromCart(0x800AC000u, 0x40);
    // The cart's layouts hold player 0's texts; the other three players get
    // theirs here, with the same callbacks.
    std::vector<CartUiResource> res = Cart_HudResources();
    std::vector<CartUiText> texts;
    const u32 callbacks[] = {GameAddr::Hud_DrawSpeed, GameAddr::Hud_FormatPosition, GameAddr::Hud_FormatCarsLeft,
                             GameAddr::Hud_UpdateRaceTime, GameAddr::Hud_FormatLapTime,
                             GameAddr::Hud_UpdateScoreCounter};
    for (u8 p = 1; p < 4; p++)
        for (u32 k = 0; k < 6; k++)
            texts.push_back(CartUiText{s32(620 + 10 * p + k), kCartHudFontTex, kCartHudFont, s16(20 * k), s16(60 * p),
                                       0, 1, callbacks[k], p});
    res.push_back({70222, Cart_UiTextFile(texts)});
    UiPlantResources(res);
    gRaceSetupGameType = 1;
    gRaceSetupTrack = 6;
    gRaceSetupPlayers = 4;
    gLapsPerTrack[6] = 3;
    Port_Wr8(&gGameRoot.humanCount, 4);
    for (s32 i = 0; i < kCars; i++) {
        Car* c = RaceAddCar(sRace, i, i < 4 ? i : -1);
        c->health = 500;
        c->lapsDone = 0;
        if (i < 4) gRaceSetupCars[i] = i;
    }
    sRace->carsInPlay = kCars;
    place(0);
    Port_Wr16(&gGame->kind, u16(kSceneRace));
    Port_Wr16(&gGame->mode, 28);
    RunOnGameStack([] {
        Ui_StartMode(gUi);
        Ui_LoadResourceFile(gUi, 70222);
    });
    s32 nodes = 0;
    for (UiNode* n = gUi->drawList; n; n = n->next) nodes++;
    if (nodes < 24 + 30) {
        fprintf(stderr, "bench_hud: only %d elements listed\n", nodes);
        return 1;
    }
    return RunBenchmarksOnGameStack(argc, argv);
}
