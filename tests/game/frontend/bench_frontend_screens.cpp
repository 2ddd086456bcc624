// Entering two of the front end's heaviest screens, from their layout files
// to the last element: the Controller Pak note list (33 text rows, 16 notes
// read from a pak that answers from a script) and the four-player car
// select (its layout pair, frame and four previews, each a car record with
// its stats, body and wheels).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/car_select.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/track_menu.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "port/src/shadow.h"
#include "tests/game/frontend/menus_kit.h"
#include "tests/kit/fake_pfs.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/scripted_pak.h"

namespace {

constexpr u32 kMap = 0x800AF800u, kWidths = 0x800AF840u;
constexpr s32 kFontTex = 71190, kNoteListA = 70340, kNoteListB = 70341, kRows = 33;

void Scene() {
    GameMemoryReset();
    GameHeapReset();
    const char glyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -";
    u8 n = u8(sizeof glyphs - 1);
    std::vector<CartUiText> texts;
    for (s32 r = 0; r < kRows; r++) texts.push_back({378 + r, kFontTex, 0, 20, s16(8 + 7 * r), 0, 0, 0, 0});
    std::vector<CartUiResource> extra = {
        {kNoteListA, Cart_UiFontFile({{kFontTex, kMap, kWidths, 8, s16(8 * n), 0, n, 0, 2}})},
        {kNoteListB, Cart_UiTextFile(texts)},
        {kFontTex, Cart_UiSolidTexels(8 * n, 8, 2, 0xFFFFFFFFu)},
    };
    if (!Menus_PlantCart(CartTrackCarMenus{}, extra)) fprintf(stderr, "bench: the screens do not fit the cart\n");
    PlantBEBytes(kMap, glyphs, n);
    for (u32 i = 0; i < 64; i++) PlantBE8(kWidths + i, 7);
    for (s32 r = 0; r < kRows; r++) {
        PlantBE32(GameAddr::kUiTextTable + 8 * u32(r), u32(378 + r));
        PlantBE32(GameAddr::kUiTextTable + 8 * u32(r) + 4, GameAddr::gSaveSlotText + 50 * u32(r));
    }
    for (s32 i = 0; i < 4; i++) {
        Port_Wr8(&gPlayerSlots[i].padIndex, u8(i));
        Port_Wr32(&gPlayerSlots[i].input.owner, GamePtr<PlayerSlot>::toAddr(&gPlayerSlots[i]));
    }
    Port_Wr16(&gGame->kind, u16(kSceneMenus));
    Port_Wr16(&gRequestedScene, u16(kSceneMenus));
}

void BM_EnterNoteList(benchmark::State& state) {
    Scene();
    gScriptedPak = ScriptedPak{0, 0, 0, 0, 0, 0, 0, -1};
    FakePfs_Reset();
    gFakePfs.result = 5;  // every note's state refused: 16 empty rows
    Port_Wr8(&gPakBusy, 1);  // no controller read around the pak calls
    Port_Wr16(&gGame->mode, 3);
    Port_Wr16(&gNextMode, 3);
    s32 texts = 0;
    RunOnGameStack([&] {
        for (auto _ : state) PakMenu_BuildSlotList();
        texts = gUi->textCount;
    });
    state.counters["texts"] = texts;
}
BENCHMARK(BM_EnterNoteList)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EnterFourPlayerCarSelect(benchmark::State& state) {
    Scene();
    Port_Wr32(&gRaceSetupGameType, 3);
    Port_Wr32(&gRaceSetupSubType, 0);
    Port_Wr32(&gRaceSetupPlayers, 4);
    for (s32 i = 0; i < 4; i++) Port_Wr32(&gRaceSetupCars[i], u32(i));
    Port_Wr16(&gGame->mode, kModeCarSelect);
    Port_Wr16(&gNextMode, kModeCarSelect);
    s32 previews = 0;
    RunOnGameStack([&] {
        for (auto _ : state) {
            Menu_InitPlayerViews();
            state.PauseTiming();
            previews = 0;
            for (s32 i = 0; i < 4; i++) previews += gCarPreviews[i] ? 1 : 0;
            Cars_FreeObjects();
            state.ResumeTiming();
        }
    });
    state.counters["previews"] = previews;
}
BENCHMARK(BM_EnterFourPlayerCarSelect)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
