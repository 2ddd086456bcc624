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

void buildScene(void) { GfxPutBenchScene(kDl, kMtx, kVtx); }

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
    if (const std::string why = VkDisplayMissing(); !why.empty()) {
        fprintf(stderr, "bench_gfx_sdlgpu: %s\n", why.c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
