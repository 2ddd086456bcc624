// The track scene pass as the words it writes (projections printed as one
// line each), its set-up and tear-down, and the viewports of depth-biased
// drawing.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "game/scene/track_scene.h"
#include "game/vehicle/trackmesh.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "src/res.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_memory.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"
#include "tests/scene/track_list_kit.h"

namespace {
constexpr u32 kOut = 0x80700000u;

// One line per command; a projection (seven commands from its G_MTX load)
// as "PROJECTION".
std::string Print(u32 from, u32 to) {
    std::string s;
    char line[32];
    for (u32 a = from; a < to; a += 8) {
        u32 w0 = Rd32(a), w1 = Rd32(a + 4);
        // The skip is six commands and the loop's own step adds the seventh, 56 bytes in all. Some
        // of the words skipped are matrix addresses, which the expected text could not name.
        if (w0 == 0xDA380007) {
            s += "PROJECTION\n";
            a += 6 * 8;
            continue;
        }
        snprintf(line, sizeof line, "%08X %08X\n", w0, w1);
        s += line;
    }
    return s;
}

std::string Hex(u32 w0, u32 w1) {
    char line[32];
    snprintf(line, sizeof line, "%08X %08X\n", w0, w1);
    return line;
}

// Sets by hand what TrackRender_Init would set, such as the track id and the mesh, so that a test
// can run the pass alone. The sky starts null and no list is relocated; a test asks for them with
// giveSky and list.
class ScenePass : public TrackLists {
protected:
    Camera* cam = nullptr;
    Renderer* renderer = nullptr;
    u8* mesh = nullptr;

    void SetUp() override {
        TrackLists::SetUp();
        PlantMathTables();
        OnGame([&] {
            // 64 blocks of 64 bytes, the size of one Mtx, on 64-byte boundaries (mask 63).
            // Gfx_SetViewport2 takes its viewport from this pool, so the pool must exist before
            // anything is drawn.
            void* buf = Mem_AllocAligned(64 * 64, 63, 0);
            Pool_Init(&gParticlePool, 64, buf, 64 * 64);
            gFreeAfterFrame = nullptr;
            cam = static_cast<Camera*>(Mem_Alloc(sizeof(Camera)));
            std::memset(cam, 0, sizeof(Camera));
            Camera_Init(cam, kCameraLookAt);
            cam->look.eye.pos[0] = 10, cam->look.eye.pos[1] = 5, cam->look.eye.pos[2] = 20;
            cam->look.at = {30, 4, 60};
            // The fraction is there to be lost: one test checks that the pass gives back 1000.
            cam->farPlane = 1000.75f;
            renderer = static_cast<Renderer*>(Mem_Alloc(sizeof(Renderer)));
            std::memset(renderer, 0, sizeof(Renderer));
            View_Init(&renderer->views[0], 0, 0, 320, 240, 320, 240);
            gRenderer = renderer;
            mesh = static_cast<u8*>(Mem_Alloc(32));
            std::memset(mesh, 0, 32);
        });
        PlantBE32(GameAddr::gDrawSkyDome, 1);
        PlantBE32(GameAddr::gDrawWorld, 1);
        for (s32 t = 0; t < 12; t++) {
            PlantBE32(GameAddr::kSkyResIds + 4 * u32(t), u32(kListSky));
            PlantBE8(GameAddr::kTrackHasEmitters + u32(t), 0);
        }
        PlantBE8(GameAddr::gTrackRenderReady, 0);
        Port_Wr32(At(GameAddr::gRaceSetupGameType), 1);
        Port_Wr8(At(GameAddr::gViewIndex), 0);
        Port_Wr32(At(GameAddr::gSkyData), 0);
        Port_Wr32(At(GameAddr::gRenderTrackId), 4);
        Port_Wr32(At(GameAddr::gTrackMesh), GamePtr<void>::toAddr(mesh));
        placeResources({}, {});
    }
    // The pass into kOut; the end's address.
    u32 pass() {
        u32 end = 0;
        OnGame([&] {
            Gfx* g = Render_DrawSkyAndWorld(nullptr, reinterpret_cast<Gfx*>(uintptr_t(kOut)), cam);
            end = GamePtr<Gfx>::toAddr(g);
        });
        return end;
    }
    // A relocated list of one command; the command array's address.
    u32 list() {
        BuiltList l = build({0xDF000000, 0}, 0);
        relocate(l);
        return l.commands;
    }
    void giveSky() {
        OnGame([] { gSkyData = static_cast<u8*>(Res_GetEnd(Res_Get(kListSky))); });
    }
};

// Only the two calls (0xDE) depend on the switches; both projections and both scale matrices are
// written even when nothing is drawn under them. The last command pops 0x40 bytes, one 64-byte
// matrix.
std::string Golden(bool sky, u32 skyList, bool world, u32 commands) {
    std::string s = Hex(0xE2001D00, 4) + Hex(0xEE000000, 0x7FFE0000) + "PROJECTION\n" + Hex(0xDA380000, 0x001304D8);
    if (sky) s += Hex(0xDE000000, skyList);
    s += "PROJECTION\n" + Hex(0xDA380000, 0x001304D8) + Hex(0xE2001D00, 0);
    if (world) s += Hex(0xDE000000, commands);
    return s + Hex(0xD8380002, 0x40);
}

TEST_F(ScenePass, OutsideARaceNothingIsWritten) {
    sGameRecord.kind = kSceneMenus;
    // The marker tells a pass that wrote a command and still returned the start from one that
    // wrote nothing.
    Port_Wr32(At(kOut), 0x12345678);
    EXPECT_EQ(pass(), kOut);
    EXPECT_EQ(Rd32(kOut), 0x12345678u);
    f32 scale = 0;
    OnGame([&] { scale = Track_GetScale(); });
    EXPECT_EQ(scale, 1.0f);
}

TEST_F(ScenePass, SkyThenTrackUnderTheWorldScaleWithOnePop) {
    u32 commands = list();
    giveSky();
    struct Case {
        u32 drawSky, drawWorld;
    } cases[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sky " << c.drawSky << " world " << c.drawWorld);
        PlantBE32(GameAddr::gDrawSkyDome, c.drawSky);
        PlantBE32(GameAddr::gDrawWorld, c.drawWorld);
        u32 end = pass();
        EXPECT_EQ(Print(kOut, end), Golden(c.drawSky, kListSkyList, c.drawWorld, commands));
    }
}

// The sky is drawn with the eye's x and z taken off both eye and target: eye (10, 5, 20) becomes
// (0, 5, 0) and target (30, 4, 60) becomes (20, 4, 40). The direction of view stays the same, and
// the sky keeps its distance however far the camera travels along the ground.
TEST_F(ScenePass, TheSkyIsSeenFromTheOriginAndTheCameraComesBackWithoutItsFraction) {
    giveSky();
    u32 end = pass();
    ASSERT_GT(end, kOut);
    // The sky's projection equals one built for the recentred camera with
    // the far clip at 8192.
    u32 skyProj = Rd32(kOut + 2 * 8 + 4);
    u32 skyMv = Rd32(kOut + 3 * 8 + 4);
    EXPECT_FLOAT_EQ(cam->farPlane, 1000.0f);
    EXPECT_EQ(cam->look.eye.pos[0], 10.0f);
    EXPECT_EQ(cam->look.eye.pos[1], 5.0f);
    EXPECT_EQ(cam->look.eye.pos[2], 20.0f);
    EXPECT_EQ(cam->look.at.x, 30.0f);
    EXPECT_EQ(cam->look.at.y, 4.0f);
    EXPECT_EQ(cam->look.at.z, 60.0f);
    u32 refProj = 0, refMv = 0;
    OnGame([&] {
        Camera* ref = static_cast<Camera*>(Mem_Alloc(sizeof(Camera)));
        std::memcpy(ref, cam, sizeof(Camera));
        ref->look.eye.pos[0] = 0, ref->look.eye.pos[2] = 0;
        ref->look.at = {20, 4, 40};
        ref->farPlane = 8192.0f;
        Gfx scratch[8];
        Camera_BuildProjection(scratch, ref);
        refProj = scratch[0].w1, refMv = scratch[1].w1;
    });
    // Both pairs of matrices come from the same code with the same input, so the 16 words are
    // compared exactly, with no tolerance.
    for (u32 i = 0; i < 64; i += 4) {
        EXPECT_EQ(Rd32(skyProj + i), Rd32(refProj + i)) << "projection word " << i / 4;
        EXPECT_EQ(Rd32(skyMv + i), Rd32(refMv + i)) << "model-view word " << i / 4;
    }
}

// The pending step 3 goes into the upper coordinate of the tile size command, bits 12-23: 3 << 12
// is 0x3000. The loop makes three passes, and adding the step in each would give 0xF2009000, so
// the final word shows that a patch is not repeated.
TEST_F(ScenePass, PatchesHappenWithoutTheTrackAndLightningAndEmittersFollowTheirSwitches) {
    PlantBE32(GameAddr::gDrawWorld, 0);
    Gfx* target = nullptr;
    OnGame([&] {
        target = static_cast<Gfx*>(Mem_Alloc(8));
        target->w0 = 0xF2000000;
        target->w1 = 0;
        Tex_AddScroll(target, 10, 3, 0);
        gTexScrollTable[0].dirty = 1;
        gTexScrollTable[0].pendingS = 3;
    });
    struct Case {
        u8 lightning, emitters;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const Case& c : cases) {
        CallTrace_Clear();
        // Lightning is switched by a byte of the track's mesh, emitters by the table row for
        // gRenderTrackId, which the fixture set to 4.
        mesh[1] = c.lightning;
        PlantBE8(GameAddr::kTrackHasEmitters + 4, c.emitters);
        pass();
        std::string trace = CallTrace_Text();
        EXPECT_EQ(trace.find("Weather_UpdateLightning") != std::string::npos, c.lightning != 0) << trace;
        EXPECT_EQ(trace.find("Track_UpdateAmbientEmitters") != std::string::npos, c.emitters != 0) << trace;
    }
    EXPECT_EQ(Port_Rd32(&target->w0), 0xF2003000u) << "patched once, at the first pass";
}

TEST_F(ScenePass, SetUpAndTearDownTakeWeatherAndSkyOnlyWhereDue) {
    TrackRoot* root = nullptr;
    OnGame([&] {
        root = static_cast<TrackRoot*>(Mem_Alloc(sizeof(TrackRoot)));
        std::memset(root, 0, sizeof(TrackRoot));
        root->data = reinterpret_cast<TrackCollisionMesh*>(mesh);
    });
    race->trackRoot = root;
    Port_Wr32(At(GameAddr::gRaceSetupTrack), 7);
    for (s32 type : {1, 3}) {
        SCOPED_TRACE(type);
        Port_Wr32(At(GameAddr::gRaceSetupGameType), u32(type));
        // Cleared here, and the race's track is 7 where the fixture had 4, so the values checked
        // below can only come from TrackRender_Init.
        Port_Wr32(At(GameAddr::gTrackMesh), 0);
        CallTrace_Clear();
        OnGame([] { TrackRender_Init(); });
        EXPECT_EQ(Port_Rd32(At(GameAddr::gRenderTrackId)), 7u);
        EXPECT_EQ(Port_Rd32(At(GameAddr::gTrackMesh)), GamePtr<void>::toAddr(mesh));
        EXPECT_EQ(Port_Rd32(At(GameAddr::gTrackMeshGrid)), GamePtr<void>::toAddr(mesh) + 4);
        EXPECT_EQ(Port_Rd8(At(GameAddr::gTrackRenderReady)), 1);
        EXPECT_EQ(count(kListSky), 1);
        EXPECT_EQ(Port_Rd32(At(GameAddr::gSkyData)), instanceOf(kListSky) + 8);
        OnGame([] { TrackRender_Free(); });
        EXPECT_EQ(std::string(CallTrace_Text()), type == 3 ? "" : "Weather_Init Weather_Free");
        EXPECT_EQ(count(kListSky), 0);
        EXPECT_EQ(Port_Rd8(At(GameAddr::gTrackRenderReady)), 0);
        EXPECT_EQ(Port_Rd32(At(GameAddr::gSkyData)), 0u);
    }
    // Outside a race the set-up does nothing.
    sGameRecord.kind = kSceneMenus;
    CallTrace_Clear();
    OnGame([] { TrackRender_Init(); });
    EXPECT_EQ(Port_Rd8(At(GameAddr::gTrackRenderReady)), 0);
    EXPECT_EQ(count(kListSky), 0);
}

// The sky's count of 1 belongs to someone else here. The free must give back only what the set-up
// took, or it would release a resource still in use; the display object is freed regardless.
TEST_F(ScenePass, FreeWithoutInitFreesTheDisplayObjectOnly) {
    list();
    OnGame([] { Res_Get(kListSky); });  // someone else's reference
    CallTrace_Clear();
    OnGame([] { TrackRender_Free(); });
    EXPECT_FALSE(gTrackDisplay.block);
    EXPECT_FALSE(gTrackDisplay.header);
    EXPECT_EQ(count(kListSky), 1);
    EXPECT_STREQ(CallTrace_Text(), "");
}

// The wanted values are four scales, then four offsets, mostly in quarters. In the first case the
// half width is 320 / 2 * 4 = 640, the centre is (0 + 160) * 4 = 640 across and (120 + 60) * 4 =
// 720 down, and the depth values are 100 * 4 and 50 * 4. A negative xScale turns only the x scale
// negative. In the last case 0x10005 counts as 5, giving (5 + 5) * 4 = 40.
TEST_F(ScenePass, ViewportsOfDepthBiasedDrawing) {
    struct Case {
        s32 x, y, w, h, xScale;
        bool second;
        s32 zScale, zTrans;
        s16 want[8];
    } cases[] = {
        {0, 120, 320, 120, 320, false, 100, 50, {640, 480, 400, 10, 640, 720, 200, 0}},
        {0, 120, 320, 120, -320, false, 100, 50, {-640, 480, 400, 10, 640, 720, 200, 0}},
        {160, 0, 160, 120, 320, true, 0, -2, {640, 480, 1023, 1, 960, 240, -8, 0}},
        {160, 0, 160, 120, -320, true, 0, 0, {-640, 480, 1023, 1, 960, 240, 0, 0}},
        {0x10005, 0, 10, 10, 320, true, 0, 0, {640, 480, 1023, 1, 40, 20, 0, 0}},  // x: its low 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scale " << c.xScale << (c.second ? " (2)" : ""));
        // View 1 is used, not the view 0 of the fixture, so the drawing must follow gViewIndex.
        View_Init(&renderer->views[1], c.x, c.y, c.w, c.h, c.xScale, 240);
        Port_Wr8(At(GameAddr::gViewIndex), 1);
        u32 end = 0;
        OnGame([&] {
            Gfx* g = reinterpret_cast<Gfx*>(uintptr_t(kOut));
            end = GamePtr<Gfx>::toAddr(c.second ? Gfx_SetViewport2(g, c.zTrans) : Gfx_SetViewport(g, c.zScale, c.zTrans));
        });
        EXPECT_EQ(end, kOut + 8);
        EXPECT_EQ(Rd32(kOut), 0xDC080008u);
        u32 vp = Rd32(kOut + 4);
        for (u32 i = 0; i < 8; i++) EXPECT_EQ(s16(Port_Rd16(reinterpret_cast<u8*>(uintptr_t(vp + 2 * i)))), c.want[i]) << i;
    }
    // With the pool empty the command is a G_NOOP.
    OnGame([] {
        while (Pool_Alloc(&gParticlePool)) {
        }
    });
    // A marker, so that the zeros below must have been written. The end still advances by one
    // command, as the caller goes on from the returned address.
    Port_Wr32(At(kOut), 0x11111111);
    u32 end = 0;
    OnGame([&] { end = GamePtr<Gfx>::toAddr(Gfx_SetViewport2(reinterpret_cast<Gfx*>(uintptr_t(kOut)), 0)); });
    EXPECT_EQ(end, kOut + 8);
    EXPECT_EQ(Rd32(kOut), 0u);
    EXPECT_EQ(Rd32(kOut + 4), 0u);
}

}  // namespace
