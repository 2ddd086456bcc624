// Frames per second of a scene drawn through the OpenGL backend: sixteen
// depth-tested meshes in four combiner states, interpreted from a display
// list, presented and finished each frame, at 320 x 240 and 1280 x 960, with
// a program per combiner key and with the single combiner program. On Mesa's
// software renderer the figures compare the two modes; they are no claim for
// a GPU.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {

u32 sWinW, sWinH;

constexpr u32 kDl = 0x80200000, kMtx = 0x80210000, kVtx = 0x80220000;

void buildScene(void) { GfxPutBenchScene(kDl, kMtx, kVtx); }

void BM_GlFrame(benchmark::State& state) {
    sWinW = u32(state.range(0));
    sWinH = u32(state.range(1));
    bool single = state.range(2) != 0;
    GameMemoryReset();
    gfx_reset_state();
    g_gfx.exit_fn = [](int) {};
    unsetenv("GMOR_SHOT");
    unsetenv("GMOR_EXIT_AFTER");
    if (single) setenv("GMOR_UBERSHADER", "1", 1);
    else unsetenv("GMOR_UBERSHADER");
    GfxInitSettings set{GlWindowApi(sWinW, sWinH), &gfx_opengl_api, {"bench", sWinW, sWinH, false, false, true}};
    gfx_init(&set);
    if (gfx_opengl_facts().uber != single) {
        state.SkipWithError("the single program could not be chosen");
        return;
    }
    gfx_sdl.set_swap_interval(0);  // no waiting for a display that is not there
    buildScene();
    // One frame first: it compiles the programs, which the timed frames then reuse.
    gfx_run(Host(kDl), 0);
    gfx_end_frame();
    gfx_present(false);
    gl.Finish();
    for (auto _ : state) {
        gfx_run(Host(kDl), 0);
        gfx_end_frame();
        gfx_present(false);
        gl.Finish();  // count the drawing itself, not only its submission
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(single ? "single program" : "program per key");
}
BENCHMARK(BM_GlFrame)
    ->ArgNames({"w", "h", "single"})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cost of the present alone with a 4x multisampled game framebuffer: the
// plain resolve against the N64-style one (coverage pass, blend pass, blit).
void BM_GlPresentResolve(benchmark::State& state) {
    sWinW = u32(state.range(0));
    sWinH = u32(state.range(1));
    bool n64 = state.range(2) != 0;
    GameMemoryReset();
    gfx_reset_state();
    g_gfx.exit_fn = [](int) {};
    unsetenv("GMOR_SHOT");
    unsetenv("GMOR_EXIT_AFTER");
    unsetenv("GMOR_UBERSHADER");
    gfx_msaa_level = 4;
    gfx_n64_aa = n64;
    GfxInitSettings set{GlWindowApi(sWinW, sWinH), &gfx_opengl_api, {"bench", sWinW, sWinH, false, false, true}};
    gfx_init(&set);
    gfx_sdl.set_swap_interval(0);
    buildScene();
    gfx_run(Host(kDl), 0);
    gfx_end_frame();
    gfx_present(false);  // builds the resolve's programs once
    gl.Finish();
    for (auto _ : state) {
        gfx_present(false);
        gl.Finish();
    }
    state.SetLabel(n64 ? "N64-style resolve" : "plain resolve");
}
BENCHMARK(BM_GlPresentResolve)
    ->ArgNames({"w", "h", "n64"})
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Headless on the software renderer unless the caller chose otherwise.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
        std::string dir = MakeTempFolder("gmor_gl_bench_");
        if (!dir.empty()) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    setenv("GMOR_EXIT_AFTER", "0", 0);  // no message box for a fatal error
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
