// Texture scrolling and animation: timers on the race clock, whole steps
// kept in a signed byte, the 12-bit tile fields wrapped by 4095, frames that
// restart at 0, one patch per frame whatever the views, the free putting
// every animated word back, and the refusals of damaged tables.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "src/mem/mem.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/track_list_kit.h"

namespace {
enum : u32 { kTileSize = 0xF2000000, kTImg = 0xFD100000, kEnd = 0xDF000000 };

class TexMotion : public TrackLists {
protected:
    // One world update of dt seconds on the race clock.
    static void advance(f32 dt) {
        Clock* c = &sGameRecord.subClocks[1];
        Port_Wr32(&c->deltaSeconds, std::bit_cast<u32>(dt));
        OnGame([] { Anim_UpdateTimers(); });
    }
    static void patch() { OnGame([] { Tex_UpdateScrollAndAnim(); }); }
    // A G_SETTILESIZE in the heap (native) registered as a scroll target.
    Gfx* scrollTarget(u32 w0, s16 periodMs, s8 s, s8 t) {
        Gfx* g = nullptr;
        OnGame([&] {
            g = static_cast<Gfx*>(Mem_Alloc(8));
            g->w0 = w0;
            g->w1 = 0x0003C03C;
            Tex_AddScroll(g, periodMs, s, t);
        });
        return g;
    }
};

TEST_F(TexMotion, PeriodsAreAtLeastOneMillisecond) {
    struct Case {
        s16 ms;
        f32 seconds;
    } cases[] = {{0, 0.001f}, {-5, 0.001f}, {1, 0.001f}, {2, 0.002f}, {250, 0.25f}};
    for (const Case& c : cases) {
        OnGame([] { Track_ResetAnimTables(); });
        scrollTarget(kTileSize, c.ms, 1, 0);
        EXPECT_FLOAT_EQ(std::bit_cast<f32>(Port_Rd32(&gTexScrollTable[0].period)), c.seconds) << c.ms;
    }
}

TEST_F(TexMotion, StepsAreWholePeriodsKeptInASignedByte) {
    // 1 ms periods: 127 steps move, 128 (-128 in the byte) and 130 (-126)
    // move nothing; the pending step is replaced, not added to.
    struct Case {
        f32 dt;
        s32 moved;
    } cases[] = {{0.0005f, 0}, {0.0015f, 1}, {0.1275f, 127}, {0.1285f, 0}, {0.1305f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        OnGame([] { Track_ResetAnimTables(); });
        Gfx* g = scrollTarget(kTileSize | 100 << 12, 1, 1, 0);
        advance(c.dt);
        patch();
        EXPECT_EQ(s32(Port_Rd32(&g->w0) >> 12 & 0xFFF), 100 + c.moved);
    }
}

TEST_F(TexMotion, TileFieldsWrapBy4095AndNothingElseChanges) {
    struct Case {
        u32 s, t;
        s8 sStep, tStep;
        s32 steps;
        u32 wantS, wantT;
    } cases[] = {
        {2, 10, -5, 0, 1, 4092, 10},       // below 0: + 4095
        {4094, 0, 5, 0, 1, 4, 0},          // above 4095: - 4095
        {4095, 4095, 0, 0, 1, 4095, 4095}, // 4095 itself stays
        {0, 0, 127, -127, 127, 16129 - 3 * 4095, 4095 * 4 - 16129},  // several wraps in one patch
        {7, 9, 1, 2, 2, 9, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "," << c.t << " by " << int(c.sStep) << "," << int(c.tStep));
        OnGame([] { Track_ResetAnimTables(); });
        Gfx* g = scrollTarget(kTileSize | c.s << 12 | c.t, 10, c.sStep, c.tStep);
        advance(0.01f * (f32(c.steps) + 0.5f));
        patch();
        EXPECT_EQ(Port_Rd32(&g->w0), kTileSize | c.wantS << 12 | c.wantT);
        EXPECT_EQ(Port_Rd32(&g->w1), 0x0003C03Cu) << "the lower-right corner stays";
    }
}

TEST_F(TexMotion, OneFrameOfMotionIsPatchedOnceWhateverTheViews) {
    OnGame([] { Track_ResetAnimTables(); });
    Gfx* g = scrollTarget(kTileSize | 10 << 12, 100, 4, 0);
    advance(0.25f);  // two steps
    patch();
    patch();  // a second view in the same frame
    EXPECT_EQ(Port_Rd32(&g->w0) >> 12 & 0xFFF, 18u);
    advance(0.03f);  // short of a step: nothing due
    patch();
    EXPECT_EQ(Port_Rd32(&g->w0) >> 12 & 0xFFF, 18u);
    advance(0.06f);
    patch();
    EXPECT_EQ(Port_Rd32(&g->w0) >> 12 & 0xFFF, 22u);
}

TEST_F(TexMotion, AnimationsStepFramesAndRestartAtZero) {
    placeResources({}, {{{kListFrame0, kListFrame0 + 1, kListFrame0 + 2}, 3, 100}});
    BuiltList l = build({kTImg, u32(kListFrame0), kEnd, 0}, 0);
    relocate(l);
    ASSERT_EQ(Port_Rd32(At(GameAddr::gTexAnimCount)), 1u);
    u32 f[3] = {instanceOf(kListFrame0), instanceOf(kListFrame0 + 1), instanceOf(kListFrame0 + 2)};
    struct Step {
        f32 dt;
        u32 frame;
    } steps[] = {{0.15f, 1}, {0.1f, 2}, {0.1f, 0}, {0.1f, 1}, {0.4f, 0} /* 4 periods from 1: past the end, 0 */,
                 {0.1f, 1}, {12.8f, 1} /* 128 periods: the byte wraps, no step */};
    for (const Step& s : steps) {
        advance(s.dt);
        patch();
        EXPECT_EQ(word(l, 0, 1), f[s.frame]) << "after " << s.dt;
    }
}

TEST_F(TexMotion, ThreeFramesFourPeriodsLandOnFrameZero) {
    placeResources({}, {{{kListFrame0, kListFrame0 + 1, kListFrame0 + 2}, 3, 100}});
    BuiltList l = build({kTImg, u32(kListFrame0), kEnd, 0}, 0);
    relocate(l);
    advance(0.405f);
    patch();
    EXPECT_EQ(word(l, 0, 1), instanceOf(kListFrame0));
    EXPECT_EQ(Port_Rd8(&gTexAnimTable[0].frame), 0);
}

TEST_F(TexMotion, FreeingPutsFirstFramesBackAndReleasesTheTables) {
    placeResources({{kListTexA, 100, 1, 0}}, {{{kListFrame0, kListFrame0 + 1, kListFrame0 + 2}, 3, 100}});
    BuiltList l = build({kTImg, u32(kListFrame0 + 1), kTImg, u32(kListTexA), kTileSize, 0, kEnd, 0}, 0);
    relocate(l);
    u32 first = word(l, 0, 1);
    advance(0.1f);
    patch();
    ASSERT_NE(word(l, 0, 1), first);
    EXPECT_EQ(count(kListFrame0), 1);
    EXPECT_EQ(count(kListFrame0 + 1), 2) << "the group and the command";
    OnGame([] { Track_FreeAnims(); });
    EXPECT_EQ(word(l, 0, 1), first) << "the list is left as the relocation made it";
    EXPECT_EQ(count(kListFrame0), 0);
    EXPECT_EQ(count(kListFrame0 + 1), 1);
    EXPECT_EQ(count(kListTexA), 1) << "the command's reference stays for the display's free";
    EXPECT_EQ(Port_Rd32(At(GameAddr::gTexAnimCount)), 0u);
    EXPECT_EQ(Port_Rd32(At(GameAddr::gTexScrollCount)), 0u);
    EXPECT_FALSE(gTexScrollRes);
    EXPECT_FALSE(gTexGroupRes);
    OnGame([] { Obj_FreeResources(&gTrackDisplay); });
    EXPECT_EQ(count(kListFrame0 + 1), 0);
    EXPECT_EQ(count(kListTexA), 0);
    // Nothing registered: updates and patches do nothing.
    advance(1.0f);
    patch();
}

TEST_F(TexMotion, TheTablesAreRecordedInTheRace) {
    placeResources({{kListTexA, 100, 1, 0}, {kListTexB, 100, 1, 0}},
                   {{{kListFrame0}, 1, 100}, {{kListFrame0 + 1}, 1, 100}, {{kListFrame0 + 2}, 1, 100}});
    EXPECT_EQ(race->scrollCount, 2);
    EXPECT_EQ(race->animCount, 3);
    EXPECT_EQ(race->scrolls.addr, gTexScrollRes.addr);
    EXPECT_EQ(race->anims.addr, gTexGroupRes.addr);
    EXPECT_EQ(Port_Rd32(&gTexScrollRes.get()[1].texture), instanceOf(kListTexB));
    OnGame([] { Track_ResetAnimTables(); });
    EXPECT_EQ(race->scrollCount, 0);
    EXPECT_FALSE(race->anims);
    OnGame([] { Track_FreeAnims(); });
}

TEST_F(TexMotion, DamagedGroupsAndFullTablesAreRefusedWithOneLine) {
    // Groups of 0 and 6 frames are skipped: nothing loaded, nothing matched.
    LogCapture log;
    placeResources({}, {{{kListFrame0}, 0, 100}, {{kListFrame0 + 1, kListTexA, kListTexA, kListTexA, kListTexA}, 6, 100},
                        {{kListFrame0 + 2}, 1, 100}});
    EXPECT_EQ(count(kListFrame0), 0);
    EXPECT_EQ(count(kListFrame0 + 1), 0);
    EXPECT_EQ(count(kListFrame0 + 2), 1);
    BuiltList l = build({kTImg, u32(kListFrame0 + 1), kTImg, u32(kListFrame0 + 2), kEnd, 0}, 0);
    relocate(l);
    EXPECT_EQ(Port_Rd32(At(GameAddr::gTexAnimCount)), 1u);
    EXPECT_EQ(Port_Rd32(&gTexAnimTable[0].word), l.commands + 12);
    // 50 of each fit; the 51st is refused with one line per table.
    OnGame([] {
        Gfx* g = static_cast<Gfx*>(Mem_Alloc(8 * 52));
        void* frames = Mem_Alloc(20);
        for (s32 i = 0; i < 52; i++) Tex_AddScroll(&g[i], 10, 1, 1);
        for (s32 i = 0; i < 52; i++) Tex_AddAnim(&g[i].w1, frames, 0, 1, 10);
    });
    std::string text = log.text();
    EXPECT_EQ(Port_Rd32(At(GameAddr::gTexScrollCount)), 50u);
    EXPECT_EQ(Port_Rd32(At(GameAddr::gTexAnimCount)), 50u);
    EXPECT_EQ(CountOf(text, "track: more than 50 scrolling textures"), 1u) << text;
    EXPECT_EQ(CountOf(text, "track: more than 50 animated textures"), 1u) << text;
    EXPECT_EQ(CountOf(text, "frames; skipped"), 1u) << text;
    OnGame([] { Track_FreeAnims(); });
}

}  // namespace
