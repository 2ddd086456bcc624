// Texture work of the renderer: a textured scene of 64 textures with half of
// them rewritten by the game every frame, the decode of one changed texture,
// and the examination of an unchanged one (a cache hit).
#include <benchmark/benchmark.h>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gfx_texkit.h"

using namespace texkit;

namespace {

constexpr u32 kList = 0x80100000;
constexpr u32 kTex = 0x80200000;
constexpr u32 kTextures = 64, kSide = 32, kBytes = kSide * kSide * 2;  // RGBA16 32 x 32

u32 texAddr(u32 i) { return kTex + i * kBytes; }

// Each texture loaded by LOADBLOCK and drawn as one 16 x 16 rectangle.
void buildScene() {
    GfxTestSetUp();
    Rec().recording = false;
    for (u32 i = 0; i < kTextures; i++) {
        std::vector<u8> b(kBytes);
        for (u32 k = 0; k < kBytes; k++) b[k] = u8(i * 7 + k);
        PutTexBytes(texAddr(i), b, TexMarks::BigEndian);
    }
    DlBuilder d(kList);
    CombineTexel0(d);
    Filter(d, 2);
    for (u32 i = 0; i < kTextures; i++) {
        SetTImg(d, kRgba, k16b, 1, texAddr(i));
        SetTile(d, {7, kRgba, k16b, 0, 0});
        LoadBlock(d, 7, kSide * kSide - 1);
        SetTile(d, {0, kRgba, k16b, kSide * 2 / 8, 0});
        SetTileSize(d, 0, 0, 0, (kSide - 1) * 4, (kSide - 1) * 4);
        TexRect(d, 0, (i % 16) * 20, (i / 16) * 20, (i % 16) * 20 + 16, (i / 16) * 20 + 16);
    }
    d.end();
}

void BM_TexturedScene(benchmark::State& state) {
    buildScene();
    const void* list = reinterpret_cast<const void*>(uintptr_t(kList));
    gfx_run(list, 0);
    gfx_end_frame();
    u64 decodes0 = g_gfx.tex.decodes;
    u16 frame = 0;
    for (auto _ : state) {
        frame++;
        // The game animates half of the textures: one texel rewritten in place.
        for (u32 i = 0; i < kTextures; i += 2) Port_Wr16(reinterpret_cast<void*>(uintptr_t(texAddr(i))), frame);
        gfx_run(list, 0);
        gfx_end_frame();
    }
    state.counters["textures_decoded/s"] =
        benchmark::Counter(double(g_gfx.tex.decodes - decodes0), benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedScene);

// One texture changed and examined: checksum, decode, upload.
void BM_DecodeChanged(benchmark::State& state) {
    buildScene();
    gfx_run(reinterpret_cast<const void*>(uintptr_t(kList)), 0);
    ColorCombiner* comb = g_gfx.last_cc;
    u16 n = 0;
    for (auto _ : state) {
        Port_Wr16(reinterpret_cast<void*>(uintptr_t(texAddr(kTextures - 1))), ++n);
        rdp.textures_changed[0] = true;
        gfx_prepare_textures(comb);
    }
    state.counters["textures_decoded/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeChanged);

// One unchanged texture examined again: checksum and lookup, nothing sent.
void BM_CacheHit(benchmark::State& state) {
    buildScene();
    gfx_run(reinterpret_cast<const void*>(uintptr_t(kList)), 0);
    ColorCombiner* comb = g_gfx.last_cc;
    u64 hits0 = g_gfx.tex.hits;
    for (auto _ : state) {
        rdp.textures_changed[0] = true;
        gfx_prepare_textures(comb);
    }
    if (g_gfx.tex.hits - hits0 != u64(state.iterations())) state.SkipWithError("not every examination was a hit");
    state.counters["hits/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CacheHit);

}  // namespace

BENCHMARK_MAIN();
