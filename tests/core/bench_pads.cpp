// The controllers' share of a frame: one read of four pads (two of them
// rumbling) through the system library's calls, and the screen input of four
// players over a mode with every handler present, all as instrumented game
// code. Reported per frame.
#include <benchmark/benchmark.h>

#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/race/slots.h"
#include "game/race/player_slot.h"
#include "port/src/os_thread.h"
#include "port/src/rcp.h"
#include "tests/core/core_kit.h"
#include "tests/kit/fake_pads.h"
#include "tests/kit/game_thread.h"

namespace {
constexpr u32 kTable = 0x80330000u;
u8 Refuse(PlayerInput*) { return 0; }
void Enter() {}

void BM_PadReadAndFourScreenInputs(benchmark::State& state) {
    GameMemoryReset();
    Port_OsInit();
    Port_RcpInit();
    FakePads_Reset();
    for (s32 ch = 0; ch < 4; ch++) FakePads_Set(ch, FakePad{true, u16(ch == 2 ? u32(kBtnDUp) : 0u), 20, -5, false});
    PlantBE32(GameAddr::gPadStartPending, 1);
    PlantBE32(GameAddr::gRaceSetupPlayers, 4);
    for (u32 s = 0; s < 9; s++) PlantBE32(kTable + 4 * s, s == 8 ? HostCode(Enter) : HostCode(Refuse));
    PlantBE32(GameAddr::gModeHandlers, kTable);
    Wr32(GameAddr::gGame, GameAddr::sGameRecord);
    RunOnGameStack([&] {
        Pad_InitAll();
        for (s32 i = 0; i < 4; i++) PlayerSlot_Init(&gPlayerSlots[i], u8(i));
        Pad_Rumble(0, 1 << 30, 0.5f);
        Pad_Rumble(1, 1 << 30, 1.0f);
        for (auto _ : state) {
            Pad_Read();
            for (s32 i = 0; i < 4; i++) Rules_UpdatePlayer(&gPlayerSlots[i].input);
        }
    });
    state.SetLabel("per frame");
}
BENCHMARK(BM_PadReadAndFourScreenInputs)->UseRealTime()->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
