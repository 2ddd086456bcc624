// The per-frame cost of drawing instances and views, and the fix-up of a
// large model list, in instrumented game code.
#include <benchmark/benchmark.h>

#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/core/view.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/core/model_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/math_tables.h"

namespace {
constexpr u32 kDl = 0x80300000u, kOut = 0x80310000u, kInsts = 0x80340000u, kModel = 0x80348000u;
constexpr u32 kCams = 0x80350000u, kViews = 0x80358000u, kHeader = 0x80360000u, kBig = 0x80361000u;

// A race frame's share: 24 cars of 5 instances whose matrices are rebuilt,
// four views with their projection and viewport, and the after-frame free.
void BM_FrameOfInstancesAndViews(benchmark::State& state) {
    GameMemoryReset();
    GameHeapReset();
    PlantMathTables();
    ModelPoolInit(1500);
    PlantBE32(kDl, 0xDF000000);
    RunOnGameStack([&] {
        Model* m = static_cast<Model*>(At(kModel));
        Model_Init(m, static_cast<Gfx*>(At(kDl)), nullptr, nullptr);
        ModelInst* mi = static_cast<ModelInst*>(At(kInsts));
        for (u32 i = 0; i < 120; i++) ModelInst_Init(&mi[i], m);
        View* views = static_cast<View*>(At(kViews));
        for (u32 v = 0; v < 4; v++) {
            Camera_Init(static_cast<Camera*>(At(kCams + 0x100 * v)), kCameraLookAt);
            static_cast<Camera*>(At(kCams + 0x100 * v))->look.eye.pos[2] = 100.0f + f32(v);
            View_Init(&views[v], 320 * (v & 1), 240 * (v >> 1), 320, 240, 640, 480);
        }
        f32 t = 0.0f;
        for (auto _ : state) {
            Gfx* g = static_cast<Gfx*>(At(kOut));
            for (u32 v = 0; v < 4; v++) {
                g = Gfx_SetViewportNoClip(g, &views[v]);
                g = Camera_BuildProjection(g, static_cast<Camera*>(At(kCams + 0x100 * v)));
            }
            t += 0.01f;
            for (u32 i = 0; i < 120; i++) {
                ModelInst_SetPos(&mi[i], f32(i), t, 0.0f);
                ModelInst_SetRot(&mi[i], t, 0.5f, 0.25f);
                g = Model_Draw(&mi[i], g);
            }
            benchmark::DoNotOptimize(g);
            Emitter* fl = gFreeAfterFrame;
            if (fl) PtrList_FreeAll(fl, &gParticlePool);
            gFreeAfterFrame = nullptr;
        }
    });
}
BENCHMARK(BM_FrameOfInstancesAndViews)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A 4,000-command model list: vertices, triangles, texture and geometry
// commands in the proportions of a car body, three texture pairs, slots.
void BM_FixupLargeModel(benchmark::State& state) {
    GameMemoryReset();
    GameHeapReset();
    RunOnGameStack([&] {
        ModelHeader* h = static_cast<ModelHeader*>(At(kHeader));
        ModelTexPair* pairs = static_cast<ModelTexPair*>(At(kHeader + 0x100));
        ModelTexSlot* slots = static_cast<ModelTexSlot*>(At(kHeader + 0x200));
        // Each pair's instance is its own address, so fixing up again
        // rewrites the list with what it already holds.
        for (u32 i = 0; i < 3; i++) pairs[i] = {0x80370000u + 0x100 * i, 0x80370000u + 0x100 * i};
        for (u32 i = 0; i < kModelSlots; i++) slots[i].pair = u8(i % 4);
        Gfx* g = static_cast<Gfx*>(At(kBig));
        for (u32 i = 0; i < 3999; i++) {
            switch (i % 8) {
            case 0: g[i] = {0x01010020, 0x80380000u + 16 * i}; break;
            case 1: g[i] = {0xD9000000, 0x00200404}; break;
            case 2: g[i] = {0xFD100000, 0x80370000u + 0x100 * (i / 8 % 3)}; break;
            case 3: g[i] = {0xFA000000, 0xFF0000FF}; break;
            default: g[i] = {0x06000204, 0x00000406}; break;
            }
        }
        g[3999] = {0xDF000000, 0};
        h->list = g;
        h->vertices = GamePtr<void>::fromAddr(0x80380000u);
        h->pairs = pairs;
        h->slots = slots;
        h->numPairs = 3;
        h->capturePrim = 1;
        for (auto _ : state) benchmark::DoNotOptimize(Model_FixupDisplayList(h, 0x80380000u, 0));
    });
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_FixupLargeModel)->UseRealTime()->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
