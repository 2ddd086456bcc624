// The options menu's cost per frame on the pad bindings page (the longest
// page: 18 bindings and their texts), the frame that takes "reset all" on the
// keys page (with the settings file really written, by the apply call of the
// host main thread, outside the timing), the renderer's per-triangle question
// whether the scene draws the world, and a spinning loop with and without
// the sampling profiler running beside it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "game/core/game.h"
#include "game/core/ui.h"
#include "port/game/hooks.h"
#include "port/game/pcmenu.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/options.h"
#include "port/src/profile.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/port/src/temp_folder.h"

namespace {

constexpr u32 kFont = 0x80300000, kWidths = 0x80300100, kMap = 0x80300200, kTex = 0x80300400;
constexpr u32 kList = 0x80310000, kPad = 0x80320000;
constexpr char kGlyphs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void Pad(u16 buttons, s8 y = 0) {
    auto* p = reinterpret_cast<OSContPad*>(uintptr_t(kPad));
    Port_Wr16(&p->button, buttons);
    Port_Wr8(&p->stick_y, u8(y));
    Port_InputNoteMenuPad(p);
}

u32 Frame() {
    RunOnGameStack([] { Port_PcMenuDraw(reinterpret_cast<Gfx*>(uintptr_t(kList))); });
    u32 n = 0;
    for (const Gfx* m = Port_PcMenuLastList(); m && m->w0 != 0xDF000000; m++) n++;
    return n;
}

// The main menu with a font of 36 glyphs 8 wide, the menu open on the n-th
// binding page (page 1 keys, 2 pad).
void BindPage(const TempFolder& dir, int page) {
    GameMemoryReset();
    Port_ConfigReset(dir.path().c_str());
    Port_ConfigLoad();
    Port_InputTestReset();
    Port_OptTestReset();
    Port_PcMenuTestReset();
    Port_Wr32(reinterpret_cast<void*>(uintptr_t(GameAddr::gGame)), GameAddr::sGameRecord);
    Port_Wr32(reinterpret_cast<void*>(uintptr_t(GameAddr::gUi)), GameAddr::sUiObj);
    Port_Wr16(&sGameRecord.mode, 19);
    u32 n = sizeof kGlyphs - 1;
    for (u32 i = 0; i < n; i++) {
        Port_Wr8(reinterpret_cast<u8*>(uintptr_t(kWidths + i)), 8);
        Port_Wr8(reinterpret_cast<u8*>(uintptr_t(kMap + i)), u8(kGlyphs[i]));
    }
    FontData* f = reinterpret_cast<FontData*>(uintptr_t(kFont));
    Port_Wr32(&f->widths, kWidths);
    Port_Wr8(&f->height, 8);
    Port_Wr8(&f->siz, 2);
    Port_Wr32(&f->tex, kTex);
    Port_Wr16(&f->perRow, u16(8 * n));
    Port_Wr8(&f->numChars, u8(n));
    Port_Wr32(&f->map, kMap);
    Ui* ui = reinterpret_cast<Ui*>(uintptr_t(GameAddr::sUiObj));
    Port_Wr32(&ui->texts[0].font, kFont);
    Port_Wr16(&ui->textCount, 1);
    // R opens; each further R steps a page, up to the second binding page.
    int binds = 0;
    for (int k = 0; k < 12 && binds < page; k++) {
        Pad(0x0010);
        Frame();
        Pad(0);
        Frame();
        int page, sel, top;
        Port_PcMenuTestState(&page, &sel, &top);
        binds += Port_OptIsBindPage(page) && k > 0;
    }
}

void BM_PcMenuPadPageFrame(benchmark::State& state) {
    TempFolder dir;
    BindPage(dir, 2);
    u32 commands = Frame();
    // One game thread for the whole loop: the frames are timed, not the
    // thread's start.
    RunOnGameStack([&] {
        for (auto _ : state) benchmark::DoNotOptimize(Port_PcMenuDraw(reinterpret_cast<Gfx*>(uintptr_t(kList))));
    });
    state.counters["commands"] = commands;
    Port_OptTestReset();
    Port_InputTestReset();
}
BENCHMARK(BM_PcMenuPadPageFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PcMenuResetAllFrame(benchmark::State& state) {
    TempFolder dir;
    BindPage(dir, 1);
    Pad(0, 127);  // up from the first row: "reset all"
    Frame();
    Pad(0);
    Frame();
    static const char* const kKeys[] = {"a", "b", "z", "start", "l", "r", "dpad_up", "dpad_down", "dpad_left",
                                        "dpad_right", "c_up", "c_down", "c_left", "c_right", "stick_up",
                                        "stick_down", "stick_left", "stick_right"};
    RunOnGameStack([&] {
        Gfx* list = reinterpret_cast<Gfx*>(uintptr_t(kList));
        for (auto _ : state) {
            state.PauseTiming();
            for (const char* k : kKeys) Port_IniSet("keyboard", k, "Q");
            Pad(0x8000);
            state.ResumeTiming();
            benchmark::DoNotOptimize(Port_PcMenuDraw(list));
            state.PauseTiming();
            Pad(0);
            Port_PcMenuDraw(list);
            Port_OptionsApplyPending();
            state.ResumeTiming();
        }
    });
    Port_OptTestReset();
    Port_InputTestReset();
}
BENCHMARK(BM_PcMenuResetAllFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GameDrawsWorld(benchmark::State& state) {
    GameMemoryReset();
    Port_Wr32(reinterpret_cast<void*>(uintptr_t(GameAddr::gGame)), GameAddr::sGameRecord);
    Port_Wr16(&sGameRecord.kind, 2);
    for (auto _ : state) benchmark::DoNotOptimize(Port_GameDrawsWorld());
}
BENCHMARK(BM_GameDrawsWorld);

// 4 M rounds of a dependent multiply-add: a loop a sampler can only slow
// down by taking its processor or stopping it.
__attribute__((noinline)) double Spin() {
    volatile double x = 1.0;
    for (int i = 0; i < 4000000; i++) x = x * 0.999999 + 1e-7;
    return x;
}

void BM_SpinLoop(benchmark::State& state) {
    TempFolder dir;
    bool profiled = state.range(0) != 0;
    if (profiled) Port_ProfileTestStart((dir / "profile.txt").c_str());
    for (auto _ : state) benchmark::DoNotOptimize(Spin());
    if (profiled) Port_ProfileTestStop();
}
BENCHMARK(BM_SpinLoop)->Arg(0)->Arg(1)->ArgName("profiled")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
