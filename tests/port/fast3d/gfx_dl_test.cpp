// The display-list interpreter: the walk, the return stack, command decoding
// into RSP and RDP state, and what reaches the backend.
#include <gtest/gtest.h>

#include <string>

#include "port/fast3d/gfx_state.h"
#include "port/src/ram.h"
#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr u32 kList = 0x80100000;
constexpr u32 kData = 0x80200000;
constexpr u32 kS2dexText = 0x8007D050;

// Three on-screen vertices under the identity matrices gfx_init leaves.
void putTriangleVertices(u32 addr) {
    GfxPutVertices(addr, {{0, 0, 0, 0, 0, {255, 0, 0, 255}},
                          {1, 0, 0, 0, 0, {0, 255, 0, 255}},
                          {0, 1, 0, 0, 0, {0, 0, 255, 255}}},
                   Marks::BigEndian);
}

using GfxInterpreter = GfxTest;

const std::vector<std::string> kFrameStart = {
    "update_framebuffer_parameters(0,640,480,1,1)",
    "update_framebuffer_parameters(1,640,480,1,1)",
    "start_frame()",
    "start_draw_to_framebuffer(1,1)",
    "set_depth_mode(0,0,0,0,0)",
    "set_use_alpha(0,0)",
};

TEST_F(GfxInterpreter, EndOnlyListOpensOneFrameAndDrawsNothing) {
    DlBuilder dl(kList);
    dl.end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(Rec().calls, kFrameStart);
    EXPECT_TRUE(g_gfx.frame_started);
    EXPECT_EQ(g_gfx.flush_used, 0u) << "no batch was pending, so no reason is counted";

    // A second task of the same frame opens nothing.
    Rec().clear();
    gfx_run(dl.host(), 0);
    EXPECT_TRUE(Rec().calls.empty());
    EXPECT_EQ(g_gfx.stats.tasks, 2u);

    // After the frame closes the next task opens a new one.
    gfx_end_frame();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(Rec().calls, kFrameStart);
}

TEST_F(GfxInterpreter, PendingTrianglesAreSentAtTaskEndAsEnd) {
    putTriangleVertices(kData);
    DlBuilder dl(kList);
    dl.vtx(3, 0, kData).tri1(0, 1, 2).end();
    gfx_run(dl.host(), 0);
    ASSERT_EQ(Rec().draws.size(), 1u);
    EXPECT_EQ(Rec().draw_tris[0], 1u);
    ASSERT_EQ(g_gfx.flush_used, 1u);
    EXPECT_EQ(g_gfx.flush_whys[0], FLUSH_END);
    EXPECT_EQ(g_gfx.flush_counts[0], 1u);
    EXPECT_EQ(g_gfx.flush_why, FLUSH_OTHER);
}

TEST_F(GfxInterpreter, NullCommandsEndTheTaskAtOnce) {
    gfx_run(nullptr, 0);
    EXPECT_EQ(Rec().calls, kFrameStart);
    EXPECT_EQ(g_gfx.stats.cmds, 0u);
}

// Lists L1..L19, each calling the next with a push: the 19th push finds 18
// return addresses stored and acts as a branch, so L19's end returns past L18.
TEST_F(GfxInterpreter, NineteenthNestedCallActsAsBranch) {
    auto listAt = [](int i) { return kList + 0x100 * u32(i); };
    DlBuilder top(listAt(0));
    top.dl(listAt(1)).end();
    for (int i = 1; i <= 18; i++) {
        DlBuilder l(listAt(i));
        l.dl(listAt(i + 1));
        if (i == 18) l.cmd(0xFB000000, 0x18181818);  // env colour: only reached if L18 were returned to
        else l.cmd(0xFA000000, u32(i));              // prim colour marker
        l.end();
    }
    DlBuilder(listAt(19)).end();
    gfx_run(top.host(), 0);
    EXPECT_EQ(rdp.env_color.r, 0) << "L18's successor must not run";
    EXPECT_EQ(rdp.prim_color.a, 1) << "the unwinding ends in L1";
    // top 2 + L1..L17 three each + L18's call + L19's end.
    EXPECT_EQ(g_gfx.stats.cmds, 2u + 17 * 3 + 1 + 1);
}

TEST_F(GfxInterpreter, BranchAndEndWithoutPush) {
    DlBuilder top(kList);
    top.dl(kList + 0x100, false).cmd(0xFA000000, 0x11111111).end();
    DlBuilder(kList + 0x100).cmd(0xFA000000, 0x22222222).end();
    gfx_run(top.host(), 0);
    EXPECT_EQ(rdp.prim_color.r, 0x22) << "a branch's end ends the task";
    EXPECT_EQ(g_gfx.stats.cmds, 3u);
}

TEST_F(GfxInterpreter, UnknownOpcodeReportedOncePerRun) {
    DlBuilder dl(kList);
    dl.cmd(0x08000000, 1).cmd(0x08000000, 2).cmd(0xFA000000, 0x01020304).end();
    CaptureStderr();
    gfx_run(dl.host(), 0);
    gfx_run(dl.host(), 0);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(CountOf(err, "gfx: unhandled F3DEX2 command 08 (08000000 00000001)"), 1u) << err;
    EXPECT_EQ(CountOf(err, "unhandled"), 1u) << err;
    EXPECT_EQ(rdp.prim_color.a, 4) << "the list goes on after a skipped command";
}

TEST_F(GfxInterpreter, UcodeSwitchChangesTheCommandSet) {
    GfxPut16(kData + 0, u16(-8), Marks::BigEndian);  // sub-matrix: x = -2.0
    GfxPut16(kData + 2, 40, Marks::BigEndian);       // y = 10.0
    GfxPut16(kData + 4, 2048, Marks::BigEndian);     // base x 2.0
    GfxPut16(kData + 6, 512, Marks::BigEndian);      // base y 0.5
    GfxPutViewport(kData + 0x40, 640, 480, 511, 640, 480, 511, Marks::BigEndian);
    DlBuilder dl(kList);
    dl.ucode(kS2dexText)
        .cmd(0xDC000000, kData)  // G_OBJ_MOVEMEM, sub-matrix
        .cmd(0x04000000, 0)      // G_SELECT_DL: reported, skipped
        .ucode(0x80001000)
        .viewport(kData + 0x40)  // DC is G_MOVEMEM again
        .end();
    CaptureStderr();
    gfx_run(dl.host(), 0);
    std::string err = GetCapturedStderr();
    EXPECT_FLOAT_EQ(rsp.obj_x, -2.0f);
    EXPECT_FLOAT_EQ(rsp.obj_y, 10.0f);
    EXPECT_FLOAT_EQ(rsp.obj_base_x, 2.0f);
    EXPECT_FLOAT_EQ(rsp.obj_base_y, 0.5f);
    EXPECT_EQ(CountOf(err, "gfx: unhandled S2DEX2 command 04"), 1u) << err;
    EXPECT_EQ(rdp.viewport, (XYWidthHeight{0, 0, 320, 240}));
    EXPECT_FALSE(g_gfx.s2dex);
}

TEST_F(GfxInterpreter, TaskUcodeSelectsS2dexAndFlagsAreShared) {
    DlBuilder dl(kList);
    dl.cmd(0x10000000, 0).end();
    CaptureStderr();
    gfx_run(dl.host(), kS2dexText);
    EXPECT_TRUE(g_gfx.s2dex);
    EXPECT_EQ(g_gfx.stats.s2, 2u);
    gfx_run(dl.host(), 0);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(CountOf(err, "unhandled S2DEX2 command 10"), 1u) << err;
    EXPECT_EQ(CountOf(err, "unhandled F3DEX2 command 10"), 0u) << err;
}

TEST_F(GfxInterpreter, BranchZInF3dexContinuesAtRdpHalf) {
    DlBuilder dl(kList);
    dl.cmd(0xE1000000, kList + 0x100).cmd(0x04000000, 0).cmd(0xFA000000, 0x11111111).end();
    DlBuilder(kList + 0x100).cmd(0xFA000000, 0x22222222).end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(rdp.prim_color.r, 0x22);
}

TEST_F(GfxInterpreter, LoopingListEndsAtTheBudgetWithOneWarning) {
    DlBuilder dl(kList);
    dl.branch(kList);
    CaptureStderr();
    gfx_run(dl.host(), 0);
    gfx_run(dl.host(), 0);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(CountOf(err, "a display list that loops"), 1u) << err;
    EXPECT_EQ(g_gfx.stats.cmds, 2u * kTaskCommandBudget);
}

TEST_F(GfxInterpreter, UnresolvedTargetsSkipTheCommand) {
    float before = rsp.MP_matrix[0][0];
    DlBuilder dl(kList);
    dl.mtx(0x50000000, 2)            // not in the program image: resolves to nothing
        .mtx(0x0FFFFFF0, 2)          // segment 15 unset: physical, below RAM
        .vtx(4, 0, kRamLimit - 16)   // runs past the end of RAM
        .viewport(0x81000000)
        .cmd(0xFA000000, 0x01020304)
        .dl(0x50000000)              // a call to nothing ends the task
        .cmd(0xFA000000, 0x05060708)
        .end();
    CaptureStderr();
    gfx_run(dl.host(), 0);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(rsp.MP_matrix[0][0], before);
    EXPECT_EQ(CountOf(err, "command DA names"), 1u) << "once per opcode: " << err;
    EXPECT_EQ(CountOf(err, "command 01 names"), 1u) << err;
    EXPECT_EQ(CountOf(err, "command DC names"), 1u) << err;
    EXPECT_EQ(rdp.prim_color.a, 4);
}

TEST_F(GfxInterpreter, ListRunningOffTheImageEnds) {
    u32 last = kRamLimit - 8;
    DlBuilder(last).cmd(0xFA000000, 0x01020304);  // no end: the next command lies past RAM
    CaptureStderr();
    gfx_run(Host(last), 0);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(rdp.prim_color.a, 4);
    EXPECT_EQ(CountOf(err, "outside the memory image"), 1u) << err;
}

// An other-mode field reaching past the word changes the bits inside it only
// (the field's length and place come from the command, which may be garbage).
TEST_F(GfxInterpreter, OtherModeFieldsPastTheWordChangeOnlyItsOwnBits) {
    struct {
        u32 w0;
        u32 before, w1, after;
    } cases[] = {
        {0xE3000C00, 0xFFFFFFFF, 0x00000000, 0xFFF7FFFF},  // bit 19 alone (a field inside)
        {0xE30000C7, 0xFFFFFFFF, 0x12345678, 0x12345678},  // 200 bits from 0: the whole word
        {0xE300001F, 0xFFFFFFFF, 0x00000000, 0x00000000},  // 32 bits from 0: the whole word
        {0xE3002000, 0x0000FFFF, 0x00000000, 0x0000FFFF},  // placed past bit 31: nothing cleared
    };
    for (auto& c : cases) {
        rdp.other_mode_h = c.before;
        DlBuilder dl(kList);
        dl.cmd(c.w0, c.w1).end();
        gfx_run(dl.host(), 0);
        EXPECT_EQ(rdp.other_mode_h, c.after) << std::hex << c.w0;
    }
}

// RGBA 5-5-5-1 fill colours whose fields all hold different bit patterns, so a
// field read one bit off, or from another field's place, shows.
TEST_F(GfxInterpreter, FillColourFieldsDecode) {
    struct {
        u32 r5, g5, b5, a1;
        u8 r, g, b, a;
    } cases[] = {
        {19, 13, 6, 1, 156, 106, 49, 255},   // 10011 01101 00110 1
        {5, 22, 25, 0, 41, 180, 205, 0},     // 00101 10110 11001 0
        {1, 30, 16, 1, 8, 246, 131, 255},    // 00001 11110 10000 1
    };
    for (auto& c : cases) {
        u32 v = c.r5 << 11 | c.g5 << 6 | c.b5 << 1 | c.a1;
        DlBuilder dl(kList);
        dl.cmd(0xF7000000, v << 16 | v).end();
        gfx_run(dl.host(), 0);
        const RGBA& f = rdp.fill_color;
        EXPECT_EQ((std::vector<int>{f.r, f.g, f.b, f.a}), (std::vector<int>{c.r, c.g, c.b, c.a})) << std::hex << v;
    }
}

// Commands that only set state, each checked against hand-decoded fields.
TEST_F(GfxInterpreter, StateCommandsDecode) {
    DlBuilder dl(kList);
    dl.cmd(0xED000000 | (40 << 12) | 32, (1240 << 12) | 960)  // scissor 10,8 .. 310,240
        .cmd(0xF7000000, 0xF801)                               // fill colour: red, opaque
        .cmd(0xF8000000, 0x11223344)                           // fog colour
        .cmd(0xFA0000AB, 0x55667788)                           // prim colour, LOD fraction
        .cmd(0xEE000000, 0x12340000)                           // prim depth
        .geometry(0, G_ZBUFFER | G_FOG)
        .geometry(G_FOG, G_LIGHTING)
        .otherModeL(0, 2, 1)                                   // alpha compare threshold
        .otherModeH(20, 2, 0x100000)                           // two-cycle
        .fog(0x1000, -0x800)
        .texture(0x8000, 0x4000, 3)
        .cmd(0xF2000000 | (4 << 12) | 8, (3u << 24) | (124 << 12) | 252)  // tile 3 size
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(rdp.scissor, (XYWidthHeight{10, 8, 300, 232}));
    EXPECT_EQ(rdp.fill_color.r, 255);
    EXPECT_EQ(rdp.fill_color.g, 0);
    EXPECT_EQ(rdp.fill_color.a, 255);
    EXPECT_EQ(rdp.fog_color.g, 0x22);
    EXPECT_EQ(rdp.prim_color.a, 0x88);
    EXPECT_EQ(rdp.prim_lod_fraction, 0xAB);
    EXPECT_EQ(rdp.prim_depth, 0x1234);
    EXPECT_EQ(rsp.geometry_mode, G_ZBUFFER | G_LIGHTING);
    EXPECT_EQ(rdp.other_mode_l, 1u);
    EXPECT_EQ(rdp.other_mode_h, 0x100000u);
    EXPECT_EQ(rsp.fog_mul, 0x1000);
    EXPECT_EQ(rsp.fog_offset, -0x800);
    EXPECT_EQ(rsp.texture_scaling_factor.s, 0x8000);
    EXPECT_EQ(rsp.texture_tile, 3);
    EXPECT_EQ(rdp.texture_tile[3].uls, 4);
    EXPECT_EQ(rdp.texture_tile[3].lrt, 252);
}

TEST_F(GfxInterpreter, OtherModeHTlutChangeMarksTextures) {
    DlBuilder dl(kList);
    dl.otherModeH(14, 2, 0x8000).end();
    gfx_run(dl.host(), 0);
    rdp.textures_changed[0] = rdp.textures_changed[1] = false;
    DlBuilder again(kList + 0x100);
    again.otherModeH(14, 2, 0x8000).otherModeH(20, 2, 0x200000).end();  // TLUT unchanged
    gfx_run(again.host(), 0);
    EXPECT_FALSE(rdp.textures_changed[0]);
    DlBuilder off(kList + 0x200);
    off.otherModeH(14, 2, 0).end();
    gfx_run(off.host(), 0);
    EXPECT_TRUE(rdp.textures_changed[0]);
    EXPECT_EQ(rdp.other_mode_h, 0x200000u);
}

TEST_F(GfxInterpreter, LightsAndLookAtFromMoveMemAndMoveWord) {
    u8 light[16] = {10, 20, 30, 0, 10, 20, 30, 0, 0, 127, 0x81, 0, 0, 0, 0, 0};
    PlantBEBytes(kData, light, 16);
    DlBuilder dl(kList);
    dl.numLights(8)                // more than 7: limited
        .light(2, kData)
        .light(-1, kData)          // look-at 1: direction only
        .cmd(0xDB0A0000 | 24, 0xAABBCC00)  // light 1 colour
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(rsp.num_lights, 7);
    EXPECT_EQ(rsp.lights[2].col[1], 20);
    EXPECT_EQ(rsp.lights[2].dir[1], 127);
    EXPECT_EQ(rsp.lights[2].dir[2], -127);
    EXPECT_EQ(rsp.lookat[1][1], 127);
    EXPECT_EQ(rsp.lookat[1][2], -127);
    EXPECT_EQ(rsp.lights[0].col[0], 0) << "a look-at stores no colour";
    EXPECT_EQ(rsp.lights[1].col[0], 0xAA);
    EXPECT_EQ(rsp.lights[1].col[2], 0xCC);
    EXPECT_TRUE(rsp.lights_changed);
}

TEST_F(GfxInterpreter, ViewportFromMoveMem) {
    // Scale 160,120 and translation 160,120 (x4): the full 320 x 240 screen.
    GfxPutViewport(kData, 640, 480, 511, 640, 480, 511, Marks::Native);
    // Half size centred at 120,90; a negative scale still gives a positive size.
    GfxPutViewport(kData + 16, 320, -240, 0, 480, 360, 100, Marks::Mixed);
    DlBuilder dl(kList);
    dl.viewport(kData).end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(rdp.viewport, (XYWidthHeight{0, 0, 320, 240}));
    EXPECT_FLOAT_EQ(g_gfx.vp_z_offset, 1.0f);
    DlBuilder half(kList + 0x100);
    half.viewport(kData + 16).end();
    gfx_run(half.host(), 0);
    EXPECT_EQ(rdp.viewport.x, 40);
    EXPECT_EQ(rdp.viewport.width, 160u);
    EXPECT_EQ(rdp.viewport.height, 120u);
    EXPECT_FLOAT_EQ(g_gfx.vp_z_offset, 0.0f) << "a zero depth scale gives no offset";
}

TEST_F(GfxInterpreter, TextureRectangleConsumesThreeCommands) {
    DlBuilder dl(kList);
    dl.cmd(0xE4000000 | (400 << 12) | 400, 0)
        .cmd(0xE1000000, 0)
        .cmd(0xF1000000, 0x04000400)
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(g_gfx.stats.cmds, 2u);
    EXPECT_EQ(g_gfx.stats.texrects, 1u);
    EXPECT_FALSE(g_gfx.rect_unscaled) << "cleared after the draw";
}

TEST_F(GfxInterpreter, FillOfTheDepthImageClearsDepthAndColourOnce) {
    gfx_scene_hidden = 1;
    DlBuilder dl(kList);
    dl.cmd(0xFE000000, 0x80300000)
        .cmd(0xFF000000, 0x80300000)
        .cmd(0xF6000000 | (1276 << 12) | 956, 0)
        .cmd(0xF6000000 | (1276 << 12) | 956, 0)
        .cmd(0xFF000000, 0x80400000)  // back to a colour image: an ordinary fill rectangle
        .cmd(0xF6000000 | (1276 << 12) | 956, 0)
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(Rec().named("clear_framebuffer"),
              (std::vector<std::string>{"clear_framebuffer(1,1)", "clear_framebuffer(0,1)"}));
    EXPECT_EQ(g_gfx.stats.fills, 3u);
    EXPECT_TRUE(g_gfx.frame_color_cleared);
}

TEST_F(GfxInterpreter, VertexLoadPastSlot63StopsThere) {
    std::vector<TestVtx> v(32);
    for (int i = 0; i < 32; i++) v[i] = TestVtx{s16(i), 0, 0, 0, 0, {u8(i), 0, 0, 0}};
    GfxPutVertices(kData, v, Marks::BigEndian);
    DlBuilder dl(kList);
    dl.vtx(32, 40, kData)
        .cmd(0x01000000 | 4 << 12 | 2 << 1, kData)  // end index 2 below the count 4: first wraps beyond 63
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(rsp.loaded_vertices[40].color.r, 0);
    EXPECT_EQ(rsp.loaded_vertices[63].color.r, 23);
    EXPECT_EQ(rsp.loaded_vertices[0].color.r, 0) << "nothing loaded by the bad encoding";
    EXPECT_FLOAT_EQ(rsp.loaded_vertices[63].ox, 23.0f);
}

TEST_F(GfxInterpreter, ModifyVertexColourAndTextureCoordinates) {
    DlBuilder dl(kList);
    dl.cmd(0x02100000 | 5 << 1, 0x11223344).cmd(0x02140000 | 5 << 1, 0xFFF00040).end();
    gfx_run(dl.host(), 0);
    const LoadedVertex& v = rsp.loaded_vertices[5];
    EXPECT_EQ(v.color.r, 0x11);
    EXPECT_EQ(v.color.a, 0x44);
    EXPECT_FLOAT_EQ(v.u, -16.0f);
    EXPECT_FLOAT_EQ(v.v, 64.0f);
}

}  // namespace

namespace {

TEST_F(GfxInterpreter, DumpLogsTheListsOfTheChosenPresent) {
    setenv("GMOR_DLDUMP", "2", 1);
    putTriangleVertices(kData);
    const float twoX[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    GfxPutMatrix(kData + 0x100, twoX, Marks::BigEndian);
    DlBuilder dl(kList);
    dl.mtx(kData + 0x100, 2).vtx(1, 0, kData).end();
    CaptureStderr();
    gfx_run(dl.host(), 0);  // present 1 is being drawn: not dumped
    gfx_present(false);
    gfx_run(dl.host(), 0);
    std::string err = GetCapturedStderr();
    unsetenv("GMOR_DLDUMP");
    EXPECT_EQ(CountOf(err, "dl 0x"), 3u) << err;
    EXPECT_NE(err.find(" d0 f3: DA380003 80200100"), std::string::npos) << err;
    EXPECT_NE(err.find("mtx 02 0x80200100: 2 0 0 0 | 0 1 0 0 | 0 0 1 0 | 0 0 0 1"), std::string::npos) << err;
    EXPECT_NE(err.find("vtx 0x80200000: ob 0 0 0 col FF0000FF -> clip 0 0 0 1 rej 0"), std::string::npos) << err;
}

TEST_F(GfxInterpreter, MoreStateCommands) {
    static const u32 sImageWord = 0;
    u32 image = u32(reinterpret_cast<uintptr_t>(&sImageWord));
    DlBuilder dl(kList);
    dl.otherModeH(20, 2, 0x100000)
        .cmd(0xEF000000 | 0x0ABCDE, 0x12345678)  // whole other modes: H keeps its top byte
        .cmd(0xDB0A0000 | 28, 0xFFFFFF00)        // light colour at an offset that is not a colour: ignored
        .segment(7, image)                       // a host base inside the program image
        .cmd(0xFB000000, 0x0A0B0C0D)
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(rdp.other_mode_l, 0x12345678u);
    EXPECT_EQ(rdp.other_mode_h, 0x000ABCDEu);
    EXPECT_EQ(rsp.lights[1].col[0], 0);
    EXPECT_EQ(g_gfx.segment_base[7], reinterpret_cast<const u8*>(&sImageWord));
    EXPECT_EQ(rdp.env_color.b, 0x0C);
}

TEST_F(GfxInterpreter, TriangleCommandsDecodeEveryIndex) {
    GfxPutVertices(kData, {{0, 0, 0, 0, 0, {0, 0, 0, 0}},
                           {1, 0, 0, 0, 0, {0, 0, 0, 0}},
                           {0, 1, 0, 0, 0, {0, 0, 0, 0}},
                           {-5, 0, 0, 0, 0, {0, 0, 0, 0}}},
                   Marks::BigEndian);
    DlBuilder dl(kList);
    dl.vtx(4, 0, kData)
        .tri2(0, 1, 2, 3, 3, 3)  // the second lies left of the screen
        .cmd(0x07000000 | 2 << 16 | 1 << 8 | 0, 3 << 17 | 3 << 9 | 3 << 1)  // G_QUAD
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(g_gfx.stats.tris, 4u);
    EXPECT_EQ(Rec().draw_tris, (std::vector<size_t>{2}));
}

}  // namespace

namespace {

TEST_F(GfxInterpreter, ObjectMatrixFullForm) {
    GfxPut32(kData + 0, 0x00018000, Marks::Native);  // A = 1.5
    GfxPut32(kData + 4, 0x7FFF0000, Marks::Native);  // B, C: not kept
    GfxPut32(kData + 8, 0x7FFF0000, Marks::Native);
    GfxPut32(kData + 12, 0xFFFF0000, Marks::Native);  // D = -1.0
    GfxPut16(kData + 16, 80, Marks::Mixed);           // x = 20
    GfxPut16(kData + 18, u16(-4), Marks::Mixed);      // y = -1
    GfxPut16(kData + 20, 1024, Marks::Mixed);         // base x 1.0
    GfxPut16(kData + 22, 3072, Marks::Mixed);         // base y 3.0
    DlBuilder dl(kList);
    dl.cmd(0xDC170000, kData).end();
    gfx_run(dl.host(), kS2dexText);
    EXPECT_FLOAT_EQ(rsp.obj_a, 1.5f);
    EXPECT_FLOAT_EQ(rsp.obj_d, -1.0f);
    EXPECT_FLOAT_EQ(rsp.obj_x, 20.0f);
    EXPECT_FLOAT_EQ(rsp.obj_y, -1.0f);
    EXPECT_FLOAT_EQ(rsp.obj_base_x, 1.0f);
    EXPECT_FLOAT_EQ(rsp.obj_base_y, 3.0f);
}

}  // namespace
