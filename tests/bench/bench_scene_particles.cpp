// The particle object's frame, instrumented as game code on a game stack:
// systems A and B at their 200 and the trail at its 50 (every particle
// alive for ever, A over its four frames and B over its six), one update
// and the draw of every view, one and two views.
#include <benchmark/benchmark.h>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "game/race/track.h"
#include "game/scene/particles.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/math_tables.h"
#include "tests/scene/particle_kit.h"
#include "tests/scene/scene_kit.h"

namespace {
ParticleObject* sObj;
Camera* sCam;
Gfx* sList;

void fill(ParticleList* list, s32 n, s32 frames) {
    for (s32 i = 0; i < n; i++) {
        Vec3f pos = {f32(i % 20) * 3, 1 + f32(i % 7), f32(i / 20) * 3}, vel = {0, 0.01f, 0}, zero = {0, 0, 0};
        u8 f = u8(i % frames);
        Particle_Spawn(list, &pos, &vel, &zero, 2, 0, 255, 1, 200, 0, f, f);
    }
}

void setUp(s32 views) {
    GameMemoryReset();
    GameHeapReset();
    PlantMathTables();
    PlantRaceScene(28);
    gGameRoot.humanCount = u8(views);
    ParticlePoolInit(2500);
    RunOnGameStack([&] {
        sObj = static_cast<ParticleObject*>(ParticleSys_Create());
        gParticleObject = sObj;
        fill(&sObj->a.list, 200, 4);
        fill(&sObj->b.list, 200, 6);
        fill(&sObj->trail.list, 50, 1);
        sCam = static_cast<Camera*>(Mem_Alloc(sizeof(Camera)));
        Mtx* m = static_cast<Mtx*>(Mem_Alloc(sizeof(Mtx)));
        MtxF p, v;
        guPerspectiveF(p, nullptr, 60, 4.0f / 3, 1, 1000, 1);
        guLookAtF(v, 30, 10, -40, 30, 2, 30, 0, 1, 0);
        guMtxCatF(v, p, p);
        guMtxF2L(p, m);
        sCam->proj = m;
        sList = static_cast<Gfx*>(Mem_Alloc(64 * sizeof(Gfx)));
        guMtxIdent(&gWorldScaleMtx);
    });
}
}  // namespace

static void BM_SceneParticlesFrame(benchmark::State& st) {
    s32 views = s32(st.range(0));
    setUp(views);
    RunOnGameStack([&] {
        for (auto _ : st) {
            ParticleSys_Update(sObj);
            Gfx* g = sList;
            for (s32 v = 0; v < views; v++) {
                gViewIndex = u8(v);
                g = ParticleSys_Draw(sObj, sList, sCam, nullptr);
            }
            benchmark::DoNotOptimize(g);
            if (Emitter* fl = gFreeAfterFrame) PtrList_FreeAll(fl, &gParticlePool);
            gFreeAfterFrame = nullptr;
        }
    });
    st.counters["particles"] = f64(sObj->a.list.count + sObj->b.list.count + sObj->trail.list.count);
}
BENCHMARK(BM_SceneParticlesFrame)->Arg(1)->Arg(2)->ArgName("views")->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
