// Frames per second of the OpenGL benchmark's scene (sixteen depth-tested
// meshes in four combiner states, interpreted, presented and finished each
// frame) through the Vulkan backend, beside the OpenGL backend in the same
// run: 320 x 240 and 1280 x 960, a shader per combiner and the one shader,
// and with the game frame going straight to the swapchain or through the
// window framebuffer (GMOR_NO_DIRECT). Run on the X display (Xvfb) with
// lavapipe and llvmpipe, the figures compare the backends on one software
// rasteriser; they are no claim for a GPU.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdlgpu.h"
#include "port/fast3d/gfx_state.h"
#include "port/fast3d/gpu.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/fast3d/kit/vk_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {

// The OpenGL benchmark's scene, the same display list.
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

// One frame interpreted, presented and finished.
void frame(bool vulkan) {
    gfx_run(Host(kDl), 0);
    gfx_end_frame();
    gfx_present(false);
    if (vulkan) gpu_wait_idle(gfx_sdlgpu_device());
    else gl.Finish();
}

// w, h, single shader, backend (0 OpenGL, 1 Vulkan), direct presentation.
void BM_Frame(benchmark::State& state) {
    u32 w = u32(state.range(0)), h = u32(state.range(1));
    bool single = state.range(2) != 0, vulkan = state.range(3) != 0, direct = state.range(4) != 0;
    GameMemoryReset();
    gfx_reset_state();
    g_gfx.exit_fn = [](int) {};
    unsetenv("GMOR_SHOT");
    if (single) setenv("GMOR_UBERSHADER", "1", 1);
    else unsetenv("GMOR_UBERSHADER");
    if (direct) unsetenv("GMOR_NO_DIRECT");
    else setenv("GMOR_NO_DIRECT", "1", 1);
    GfxWindowManagerAPI* wapi = vulkan ? VkWindowApi(w, h) : GlWindowApi(w, h);
    GfxInitSettings set{wapi, vulkan ? &gfx_sdlgpu_api : &gfx_opengl_api, {"bench", w, h, false, false, true}};
    gfx_init(&set);
    wapi->set_swap_interval(0);  // no waiting for the display
    buildScene();
    // One frame first: it makes the shaders and pipelines the timed frames reuse.
    frame(vulkan);
    for (auto _ : state) frame(vulkan);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    std::string label = vulkan ? "Vulkan" : "OpenGL";
    label += single ? ", one shader" : ", a shader per combiner";
    if (vulkan) label += direct ? ", direct" : ", through the window framebuffer";
    state.SetLabel(label);
    if (vulkan) gfx_sdlgpu_reset();
}
BENCHMARK(BM_Frame)
    ->ArgNames({"w", "h", "single", "vk", "direct"})
    ->Args({320, 240, 0, 0, 1})
    ->Args({320, 240, 0, 1, 1})
    ->Args({320, 240, 0, 1, 0})
    ->Args({320, 240, 1, 0, 1})
    ->Args({320, 240, 1, 1, 1})
    ->Args({320, 240, 1, 1, 0})
    ->Args({1280, 960, 0, 0, 1})
    ->Args({1280, 960, 0, 1, 1})
    ->Args({1280, 960, 0, 1, 0})
    ->Args({1280, 960, 1, 0, 1})
    ->Args({1280, 960, 1, 1, 1})
    ->Args({1280, 960, 1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Both backends on the X display: lavapipe for Vulkan, llvmpipe for OpenGL.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    unsetenv("GMOR_DEBUG_GPU");  // the validation layer would be timed too
    if (!getenv("XDG_RUNTIME_DIR")) {
        std::string dir = MakeTempFolder("gmor_vk_bench_");
        if (!dir.empty()) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    setenv("GMOR_EXIT_AFTER", "0", 0);  // no message box for a fatal error
    if (!VkHaveDisplay()) {
        fprintf(stderr, "bench_gfx_sdlgpu: no X display; run under xvfb-run\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
