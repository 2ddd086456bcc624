// The track side of a race frame's scene, instrumented as game code: the
// track scene pass (sky, track call, moving textures' patches, pop) for one
// and for four views over a 20,000-vertex track with 40 scrolled and 40
// animated textures, the texture timers included; and the relocation of its
// 20,001 commands (SETTIMG, SETTILESIZE, VTX, TRI2 per quad, then the end).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "game/race/race.h"
#include "game/scene/tex_anim.h"
#include "game/scene/track_display.h"
#include "game/scene/track_scene.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "src/res.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"

namespace {
constexpr s32 kQuads = 5000;  // 20,000 vertices, 20,000 commands and the end
constexpr s32 kTexBase = 7100, kTextures = 10, kScrollTable = 7200, kGroupTable = 7201;
constexpr u32 kOut = 0x80700000u;

CartRecord sTemplate;  // the stored list, console order
u8* sBlock;
u32 sBlockBytes;
Camera* sCam;
void* sPool;

void placeResources(void) {
    std::vector<CartResource> rows;
    CartPlacer placer{TestCartImage(), 0x20000, &rows};
    auto put = [&](s32 id, const CartBytes& bytes, u32 create) { placer.put(id, bytes, create, GameAddr::Res_FreeLoaded); };
    for (s32 i = 0; i < kTextures; i++) put(kTexBase + i, std::vector<u8>(32, u8(i)), GameAddr::Res_LoadAlloc);
    CartRecord scroll;  // texture 0 scrolls
    scroll.add32(0), scroll.add32(0), scroll.add32(u32(kTexBase)), scroll.add32(100u << 16 | 1u << 8 | 1u);
    put(kScrollTable, scroll, GameAddr::ResTable_Load);
    CartRecord group;  // textures 1-3 animate
    group.add32(0);
    for (s32 j = 0; j < 5; j++) group.add32(0);
    for (s32 j = 0; j < 5; j++) group.add32(j < 3 ? u32(kTexBase + 1 + j) : 0);
    group.add32(3u << 24 | 50u);
    put(kGroupTable, group, GameAddr::Res_LoadTable30);
    rows.push_back({9999, placer.next(), 0, 0, 0});
    Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size()));
    PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
}

// The stored list for a block at `base`: the header's arrays as addresses.
void buildTemplate(u32 base) {
    sTemplate.clear();
    u32 cmds = base + 24, nc = 4 * kQuads + 1, verts = cmds + nc * 8;
    sTemplate.add32(0), sTemplate.add32(cmds), sTemplate.add32(nc), sTemplate.add32(verts);
    sTemplate.add32(4 * kQuads), sTemplate.add32(0);
    for (s32 q = 0; q < kQuads; q++) {
        // Quads 0-39 scroll texture 0, 40-79 animate frame 1, the rest plain.
        s32 tex = q < 40 ? 0 : q < 80 ? 1 : 4 + q % 6;
        sTemplate.add32(0xFD100000), sTemplate.add32(u32(kTexBase + tex));
        sTemplate.add32(0xF2000000), sTemplate.add32(0x0003C03C);
        sTemplate.add32(0x01004008), sTemplate.add32(u32(4 * q));
        sTemplate.add32(0x06000204), sTemplate.add32(0x00000406);
    }
    sTemplate.add32(0xDF000000), sTemplate.add32(0);
    for (s32 v = 0; v < 4 * kQuads; v++) {
        s16 x = s16(v % 200 * 10 - 1000), z = s16(v / 200 * 10 - 1000);
        const s16 w[6] = {x, 0, z, 0, 0, 0};
        for (s16 k : w) sTemplate.add16(u16(k));
        sTemplate.add32(0x808080FF);
    }
}

// A fresh block with the stored list in it, relocated when asked.
void loadList(bool relocateIt) {
    RunOnGameStack([&] {
        sBlock = static_cast<u8*>(Mem_AllocAligned(sBlockBytes, 63, 0));
        Port_WriteN64Bytes(sBlock, sTemplate.data(), sBlockBytes);
        if (relocateIt)
            Track_RelocateDisplayList(&gTrackDisplay, reinterpret_cast<TrackDlHeader*>(sBlock), sBlock);
    });
}
}  // namespace

static void BM_SceneTrack_Pass(benchmark::State& st) {
    s32 views = s32(st.range(0));
    for (auto _ : st) {
        Anim_UpdateTimers();
        for (s32 v = 0; v < views; v++) {
            gViewIndex = u8(v);
            Render_DrawSkyAndWorld(nullptr, reinterpret_cast<Gfx*>(uintptr_t(kOut)), sCam);
        }
        // The frame's matrices go back to the pool, as the finished task's would.
        st.PauseTiming();
        RunOnGameStack([] {
            Pool_Init(&gParticlePool, 64, sPool, 256 * 64);
            gFreeAfterFrame = nullptr;
        });
        st.ResumeTiming();
    }
}
BENCHMARK(BM_SceneTrack_Pass)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

static void BM_SceneTrack_Relocate20000Commands(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        RunOnGameStack([] {
            Track_FreeAnims();
            Obj_FreeResources(&gTrackDisplay);
            Res_Get(kScrollTable);
            Res_Get(kGroupTable);
        });
        loadList(false);
        st.ResumeTiming();
        RunOnGameStack(
            [] { Track_RelocateDisplayList(&gTrackDisplay, reinterpret_cast<TrackDlHeader*>(sBlock), sBlock); });
    }
    st.SetItemsProcessed(st.iterations() * (4 * kQuads + 1));
}
BENCHMARK(BM_SceneTrack_Relocate20000Commands)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    PlantMathTables();
    placeResources();
    gGame = &sGameRecord;
    sGameRecord.kind = kSceneRace;
    gRaceSetupTrack = 5;
    PlantBE32(GameAddr::gDrawSkyDome, 1);
    PlantBE32(GameAddr::gDrawWorld, 1);
    RunOnGameStack([] {
        Res_ComputeSizes();
        Race_Create(&sGameRecord);
        sPool = Mem_AllocAligned(256 * 64, 63, 0);
        Pool_Init(&gParticlePool, 64, sPool, 256 * 64);
        gFreeAfterFrame = nullptr;
        sCam = static_cast<Camera*>(Mem_Alloc(sizeof(Camera)));
        std::memset(sCam, 0, sizeof(Camera));
        Camera_Init(sCam, kCameraLookAt);
        sCam->look.eye.pos[0] = 10, sCam->look.eye.pos[1] = 5, sCam->look.eye.pos[2] = 20;
        sCam->look.at = {30, 4, 60};
        auto* r = static_cast<Renderer*>(Mem_Alloc(sizeof(Renderer)));
        std::memset(r, 0, sizeof(Renderer));
        for (s32 v = 0; v < 4; v++) View_Init(&r->views[v], 0, 0, 320, 240, 320, 240);
        gRenderer = r;
        Track_ResetAnimTables();
        for (s32 i = 0; i < kTextures; i++) Res_Get(kTexBase + i);  // held, as the track's own set holds them
        Res_Get(kScrollTable);
        Res_Get(kGroupTable);
    });
    sBlockBytes = 24 + (4 * kQuads + 1) * 8 + 4 * kQuads * 16;
    RunOnGameStack([] {
        void* probe = Mem_AllocAligned(sBlockBytes, 63, 0);
        buildTemplate(GamePtr<void>::toAddr(probe));
        Mem_Free(probe);
    });
    loadList(true);  // the same address again: first fit
    if (!gTrackDisplay.header || gTexScrollCount != 40 || gTexAnimCount != 40) {
        fprintf(stderr, "bench_scene_track: the track list did not relocate (%d scrolls, %d animations)\n",
                gTexScrollCount, gTexAnimCount);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
