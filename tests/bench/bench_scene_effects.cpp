// The scene's effects of one frame, instrumented as game code on a game
// stack, with one and with two views: the rain's 90 drops, two car shadows
// over about 40 faces each, eight skid trails with full rings and the sun's
// flare (its line of sight over the mesh). Viewport 0 rebuilds the shadows
// and the trails; every view fills their slots and draws rain and flare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/race.h"
#include "game/scene/flare.h"
#include "game/scene/shadow.h"
#include "game/scene/skid.h"
#include "game/scene/weather.h"
#include "game/vehicle/physics.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/bench_main.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/scene_kit.h"

namespace {
GamePtr<CarShadow> sShadows[2];
GamePtr<SkidTrail> sSkids[8];
Camera* sCam;
View* sView;
Gfx* sFrame;
MtxF sCarM[2];

void Identity(MtxF m, f32 x, f32 y, f32 z) {
    for (s32 r = 0; r < 4; r++)
        for (s32 c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
    m[3][0] = x, m[3][1] = y, m[3][2] = z;
}

void SetUpScene(void) {
    RunOnGameStack([] {
        void* buf = Mem_Alloc(2048 * 64);
        Pool_Init(&gParticlePool, 64, buf, 2048 * 64);
        for (GamePtr<CarShadow>& s : sShadows) Obj_AllocSubBuffers(&s);
        for (GamePtr<SkidTrail>& t : sSkids) Skid_InitMgr(&t);
        sCam = static_cast<Camera*>(Mem_Alloc(sizeof(Camera)));
        memset(sCam, 0, sizeof(Camera));
        Camera_Init(sCam, kCameraLookAt);
        sCam->proj = static_cast<Mtx*>(Mem_Alloc(sizeof(Mtx)));
        MtxF p = {};
        p[3][0] = 0.1f, p[3][1] = 0.1f, p[3][3] = 2;  // the sun near the centre
        guMtxF2L(p, sCam->proj);
        sView = static_cast<View*>(Mem_Alloc(sizeof(View)));
        memset(sView, 0, sizeof(View));
        Vp* vp = static_cast<Vp*>(Mem_Alloc(sizeof(Vp)));
        vp->vscale[0] = 640, vp->vscale[1] = 480, vp->vtrans[0] = 640, vp->vtrans[1] = 480;
        sView->vp = vp;
        sFrame = static_cast<Gfx*>(Mem_Alloc(4096 * sizeof(Gfx)));
        sCam->look.eye.pos[0] = 20, sCam->look.eye.pos[1] = 2, sCam->look.eye.pos[2] = 20;
        sCam->look.at = Vec3f{30, 2, 20};
        // The flare, loaded in place.
        auto* f = static_cast<LensFlare*>(Mem_AllocAligned(sizeof(LensFlare), 63, 0));
        memset(f, 0, sizeof(LensFlare));
        f->sun = Vec3f{20, 300, 20};
        f->bg.flags = 1;
        f->bg.sbg.imagePtr = GamePtr<void>::toAddr(Mem_Alloc(512));
        f->bg.sbg.imageW = f->bg.sbg.imageH = 64;
        f->bg.sbg.imageSiz = 2;
        gGame->race->lensFlare = f;
        for (f32& i : gLensFlareIntensity) i = 1;
        gRaceSetupTrack = 10;
        Weather_Init();
        // Eight trails, each with 40 live triangles.
        MtxF car, w;
        Identity(car, 0, 0, 0);
        for (s32 k = 0; k < 8; k++) {
            SkidTrail* t = sSkids[k];
            Skid_Start(t);
            for (s32 i = 0; i <= 20; i++) {
                Identity(w, 4 + 0.5f * f32(i), 0.35f, 4 + 3 * f32(k));
                Skid_Update(t, &car, &w);
            }
        }
        Identity(sCarM[0], 12, 0.5f, 12);
        Identity(sCarM[1], 22, 0.5f, 22);
    });
}

void EffectsFrame(s32 views) {
    gViewCount = u8(views);
    for (s32 v = 0; v < views; v++) {
        gViewIndex = u8(v);
        Gfx* g = sFrame;
        for (s32 i = 0; i < 2; i++) {
            g = Shadow_ReserveGfx(sShadows[i], g);
            if (v == 0) Shadow_Build(sShadows[i], &sCarM[i]);
            Shadow_Draw(sShadows[i]);
        }
        for (GamePtr<SkidTrail>& t : sSkids) {
            g = Skid_ReserveGfx(t, g);
            if (v == 0) Skid_Draw(t);
            Obj_EmitPositionedDL(t);
        }
        g = Weather_Draw(sCam, g);
        g = Gfx_DrawLensFlare(g, sCam, sView, v);
        benchmark::DoNotOptimize(g);
    }
    // The frame's task is done: its pool matrices go back.
    if (Emitter* e = gFreeAfterFrame) {
        PtrList_FreeAll(e, &gParticlePool);
        gFreeAfterFrame = nullptr;
    }
}
}  // namespace

static void BM_SceneEffects(benchmark::State& st) {
    s32 views = s32(st.range(0));
    for (auto _ : st) EffectsFrame(views);  // Time: per frame
}
BENCHMARK(BM_SceneEffects)->Arg(1)->Arg(2);

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    PlantSceneData(Cart_DefaultSceneData());
    MeshDesc mesh = Mesh_Plane(48, 0.7f);  // about 40 faces under each footprint
    Mesh_FitGrid(&mesh, 2);
    if (PlaceMesh(mesh).checked != 0) return 1;
    SetUpScene();
    s32 tris = 0;
    RunOnGameStack([&] {
        Shadow_Build(sShadows[0], &sCarM[0]);
        for (const Gfx* g = sShadows[0]->halves[sShadows[0]->half].cmds; g->w0 != 0xDF000000; g++)
            tris += g->w0 >> 24 == 0x05;
    });
    if (tris < 40 || gWeather.list.count != 90) {
        fprintf(stderr, "bench_scene_effects: the scene is not set up (%d shadow triangles, %d drops)\n", tris,
                gWeather.list.count);
        return 1;
    }
    return RunBenchmarksOnGameStack(argc, argv);
}
