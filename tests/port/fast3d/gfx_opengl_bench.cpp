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
constexpr int kMeshes = 16, kGrid = 4;  // 4 x 4 quads: 32 triangles, 25 vertices a mesh

void buildScene(void) {
    const float ortho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutMatrix(kMtx, ortho, Marks::BigEndian);
    // Shade; primitive times shade; environment mixed into shade by primitive
    // alpha; two cycles of shade times primitive then times environment.
    const CombineFields modes[4] = {
        {15, 15, 31, 4, 7, 7, 7, 4, 15, 15, 31, 4, 7, 7, 7, 4},
        {3, 15, 4, 7, 7, 7, 7, 4, 3, 15, 4, 7, 7, 7, 7, 4},
        {5, 4, 10, 4, 7, 7, 7, 4, 5, 4, 10, 4, 7, 7, 7, 4},
        {4, 15, 3, 7, 7, 7, 7, 4, 0, 15, 5, 7, 7, 7, 7, 0},
    };
    DlBuilder dl(kDl);
    dl.mtx(kMtx, 2 | 4).geometry(0xFFFFFFFF, G_ZBUFFER).otherModeL(4, 2, 0x30);
    dl.cmd(0xFB000000, 0x3060C0FF);  // environment colour
    for (int m = 0; m < kMeshes; m++) {
        std::vector<TestVtx> v;
        int x0 = -100 + (m % 4) * 40, y0 = -100 + (m / 4) * 40, z = -90 + m * 11;
        for (int j = 0; j <= kGrid; j++)
            for (int i = 0; i <= kGrid; i++)
                v.push_back({s16(x0 + i * 20), s16(y0 + j * 20), s16(z), 0, 0,
                             {u8(60 + i * 45), u8(60 + j * 45), u8(40 + m * 13), 200}});
        u32 at = kVtx + u32(m) * 25 * 16;
        GfxPutVertices(at, v, Marks::BigEndian);
        u32 w0, w1;
        GfxCombineWords(modes[m % 4], &w0, &w1);
        dl.otherModeH(20, 2, m % 4 == 3 ? 1u << 20 : 0);  // two cycles for the last mode
        dl.combine(w0, w1).cmd(0xFA000000, 0xC0804080u + u32(m));
        dl.vtx(25, 0, at);
        for (int j = 0; j < kGrid; j++)
            for (int i = 0; i < kGrid; i++) {
                u32 a = u32(j * 5 + i), b = a + 1, c = a + 6, d = a + 5;
                dl.tri2(a, b, c, a, c, d);
            }
    }
    dl.end();
}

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
