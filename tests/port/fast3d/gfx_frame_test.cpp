// Frame lifecycle: framebuffer sizes, the present and its rectangle, the
// diagnostics switches, the batch and its flush reasons, viewport and scissor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr u32 kList = 0x80100000;
constexpr u32 kVtx = 0x80200000;

struct SizeCase {
    u32 winW, winH, aspect, internal;
    u32 fbW, fbH;
    float wideK;
};

const SizeCase kSizes[] = {
    {640, 480, 0, 0, 640, 480, 1.0f},
    {1920, 1080, 0, 0, 1440, 1080, 1.0f},        // 4:3 at the window's height, pillarboxed
    {1920, 1080, 0, 480, 640, 480, 1.0f},
    {1920, 1080, 2, 480, 853, 480, 640.0f / 853.0f},
    {1920, 1080, 2, 0, 1920, 1080, 0.75f},
    {1920, 1080, 1, 0, 1920, 1080, 0.75f},        // stretch widens the framebuffer too
    {640, 480, 2, 0, 640, 480, 1.0f},             // 4:3 window: never widened
    {800, 1000, 2, 0, 1333, 1000, 1.0f},          // narrower than 4:3
    {0, 0, 2, 0, 640, 480, 1.0f},                 // a window reporting no size
};

TEST(GfxFrameSizes, WindowAspectAndInternalHeight) {
    for (const SizeCase& c : kSizes) {
        GfxTestSetUp(c.winW, c.winH);
        gfx_aspect_mode = c.aspect;
        gfx_internal_height = c.internal;
        gfx_start_frame();
        EXPECT_EQ(g_gfx.fb_width, c.fbW) << c.winW << "x" << c.winH << " mode " << c.aspect << " h " << c.internal;
        EXPECT_EQ(g_gfx.fb_height, c.fbH) << c.winW << "x" << c.winH;
        EXPECT_FLOAT_EQ(g_gfx.wide_k, c.wideK) << c.winW << "x" << c.winH << " mode " << c.aspect;
        u32 ww = c.winW ? c.winW : 640, wh = c.winH ? c.winH : 480;
        auto fb = Rec().named("update_framebuffer_parameters");
        ASSERT_EQ(fb.size(), 2u);
        EXPECT_EQ(fb[0], "update_framebuffer_parameters(0," + std::to_string(ww) + "," + std::to_string(wh) + ",1,1)");
        EXPECT_EQ(fb[1], "update_framebuffer_parameters(1," + std::to_string(c.fbW) + "," + std::to_string(c.fbH) + ",1,1)");
    }
}

TEST(GfxFrameSizes, StartUpCalls) {
    GfxTestSetUp();
    Rec().clear();
    // gfx_init again, recorded this time.
    GfxInitSettings set{&Rec().wapi, &Rec().rapi, GfxWindowInitSettings{"t", 0, 0, false, false, true}};
    gfx_init(&set);
    EXPECT_EQ(Rec().calls, (std::vector<std::string>{"window.init(0,0)", "init()", "create_framebuffer()",
                                                    "update_framebuffer_parameters(0,640,480,1,1)",
                                                    "update_framebuffer_parameters(2,640,480,1,1)"}));
    EXPECT_EQ(rsp.modelview_matrix_stack_size, 1);
    EXPECT_EQ(rdp.viewport, (XYWidthHeight{0, 0, 320, 240}));
    EXPECT_EQ(g_gfx.tex_upload_buffer.size(), 16777216u);
}

// Resident memory in bytes, from /proc/self/statm.
size_t ResidentBytes() {
    FILE* f = fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%lu %lu", &size, &resident) != 2) resident = 0;
        fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// The texture decode buffer's 16 MB are zero but not touched at start: their
// pages come in only where textures are written (filling them up front cost
// a tenth of a second of page faults).
TEST(GfxFrameSizes, StartUpLeavesTheDecodeBufferUntouched) {
    GfxTestSetUp();
    GfxInitSettings set{&Rec().wapi, &Rec().rapi, GfxWindowInitSettings{"t", 0, 0, false, false, true}};
    gfx_reset_state();  // lets the set-up's buffer go first
    size_t before = ResidentBytes();
    gfx_init(&set);
    size_t after = ResidentBytes();
    ASSERT_GT(before, 0u);
    EXPECT_LT(after, before + (size_t(4) << 20));
    const u8* buf = g_gfx.tex_upload_buffer.data();
    ASSERT_NE(buf, nullptr);
    for (size_t at : {size_t(0), size_t(8) << 20, size_t(16777215)}) EXPECT_EQ(buf[at], 0) << at;
}

struct PresentCase {
    u32 winW, winH, aspect;
    const char* gameFb;
    const char* resolve;
};

TEST(GfxPresent, RectangleAndCallOrder) {
    const PresentCase cases[] = {
        {1920, 1080, 0, "1440,1080", "resolve_msaa_color_buffer(0,1) present 240,1440"},
        {1920, 1080, 2, "1920,1080", "resolve_msaa_color_buffer(0,1) present 0,1920"},
        {1920, 1080, 1, "1920,1080", "resolve_msaa_color_buffer(0,1) present 0,1920"},
        {800, 1000, 0, "1333,1000", "resolve_msaa_color_buffer(0,1) present 0,800"},  // narrower: no bars
        {640, 480, 0, "640,480", "resolve_msaa_color_buffer(0,1) present 0,640"},
    };
    for (const PresentCase& c : cases) {
        GfxTestSetUp(c.winW, c.winH);
        gfx_aspect_mode = c.aspect;
        gfx_start_frame();
        gfx_end_frame();
        Rec().clear();
        gfx_present(false);
        EXPECT_EQ(Rec().calls, (std::vector<std::string>{"update_framebuffer_parameters(0," + std::to_string(c.winW) +
                                                             "," + std::to_string(c.winH) + ",1,1)",
                                                         std::string("update_framebuffer_parameters(1,") +
                                                             c.gameFb + ",1,1)",
                                                         "start_draw_to_framebuffer(0,1)", "clear_framebuffer(1,1)",
                                                         c.resolve, "end_frame()", "window.swap_buffers_begin()",
                                                         "window.swap_buffers_end()"}))
            << c.winW << "x" << c.winH << " mode " << c.aspect;
        EXPECT_EQ(g_GfxPresentW, 0);
        EXPECT_EQ(g_GfxPresentX, 0);
        EXPECT_EQ(gfx_presents.load(), 1u);
    }
}

TEST(GfxPresent, BlackStillCountsAndDrawsTheCounter) {
    GfxTestSetUp();
    gfx_show_fps = true;
    gfx_start_frame();
    Rec().clear();
    gfx_present(true);
    EXPECT_EQ(Rec().calls, (std::vector<std::string>{"start_draw_to_framebuffer(0,1)", "clear_framebuffer(1,1)",
                                                     "draw_counter(0)", "end_frame()", "window.swap_buffers_begin()",
                                                     "window.swap_buffers_end()"}));
    EXPECT_FALSE(g_gfx.frame_started) << "a present closes the frame";
    EXPECT_EQ(gfx_presents.load(), 1u);
}

TEST(GfxPresent, N64AntiAliasingNeedsSamplesAndTheSlot) {
    GfxTestSetUp();
    gfx_n64_aa = 1;
    gfx_present(false);
    EXPECT_EQ(Rec().named("resolve").size(), 1u);
    EXPECT_EQ(Rec().named("resolve_msaa").size(), 1u) << "one sample: the plain resolve";
    gfx_msaa_level = 4;
    Rec().clear();
    gfx_present(false);
    EXPECT_EQ(Rec().named("resolve_n64_aa"), (std::vector<std::string>{"resolve_n64_aa(0,1) present 0,640"}));
    Rec().rapi.resolve_n64_aa = nullptr;  // a backend without the operation
    Rec().clear();
    gfx_present(false);
    EXPECT_EQ(Rec().named("resolve_msaa").size(), 1u);
}

TEST(GfxPresent, ShotListTakesExactlyThoseNumbers) {
    GfxTestSetUp();
    setenv("GMOR_SHOT", "3,10", 1);
    for (int i = 0; i < 12; i++) gfx_present(i == 9);  // the 10th is black and still counts
    unsetenv("GMOR_SHOT");
    EXPECT_EQ(Rec().named("screenshot"), (std::vector<std::string>{"screenshot(shot_3.bmp)", "screenshot(shot_10.bmp)"}));
}

TEST(GfxPresent, ExitAfterANumberOfPresents) {
    GfxTestSetUp();
    setenv("GMOR_EXIT_AFTER", "3", 1);
    for (int i = 0; i < 2; i++) gfx_present(false);
    EXPECT_TRUE(GfxExits().empty());
    gfx_present(false);
    unsetenv("GMOR_EXIT_AFTER");
    EXPECT_EQ(GfxExits(), std::vector<int>{0});
}

TEST(GfxPresent, ExitAfterThatIsNotANumberIsIgnored) {
    GfxTestSetUp();
    setenv("GMOR_EXIT_AFTER", "3x", 1);
    CaptureStderr();
    for (int i = 0; i < 5; i++) gfx_present(false);
    std::string err = GetCapturedStderr();
    unsetenv("GMOR_EXIT_AFTER");
    EXPECT_TRUE(GfxExits().empty());
    EXPECT_NE(err.find("GMOR_EXIT_AFTER=\"3x\" is not a number"), std::string::npos) << err;
}

TEST(GfxPresent, SwitchesAreReadOnceUntilReset) {
    GfxTestSetUp();
    setenv("GMOR_SHOT", "1", 1);
    gfx_present(false);
    setenv("GMOR_SHOT", "2", 1);
    gfx_present(false);
    EXPECT_EQ(Rec().named("screenshot"), (std::vector<std::string>{"screenshot(shot_1.bmp)"}));
    unsetenv("GMOR_SHOT");
}

TEST(GfxPresent, StatisticsLineEverySixtyPresents) {
    GfxTestSetUp();
    setenv("GMOR_GFXLOG", "1", 1);
    DlBuilder dl(kList);
    dl.cmd(0, 0).end();
    CaptureStderr();
    for (int i = 0; i < 120; i++) {
        gfx_run(dl.host(), 0);
        gfx_end_frame();
        gfx_present(false);
    }
    std::string err = GetCapturedStderr();
    unsetenv("GMOR_GFXLOG");
    EXPECT_NE(err.find("gfx: present 60 black 0: 1 tasks 2 cmds 0 tris 0 fills 0 texrects 0 s2dex"), std::string::npos)
        << err;
    EXPECT_NE(err.find("gfx: present 120 black 0"), std::string::npos);
    EXPECT_EQ(err.find("gfx: present 61"), std::string::npos);
}

// The combine command for "shade" in both channels.
void shade(DlBuilder& dl) {
    u32 w0, w1;
    GfxShadeCombineWords(&w0, &w1);
    dl.cmd(w0, w1);
}

class GfxBatch : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        GfxPutVertices(kVtx, {{0, 0, 0, 0, 0, {255, 0, 0, 255}},
                              {1, 0, 0, 0, 0, {0, 255, 0, 255}},
                              {0, 1, 0, 0, 0, {0, 0, 255, 255}},
                              {-2, 0, 0, 0, 0, {0, 0, 0, 0}},
                              {-3, 0, 0, 0, 0, {0, 0, 0, 0}},
                              {-4, 1, 0, 0, 0, {0, 0, 0, 0}}},
                       Marks::BigEndian);
    }
};

TEST_F(GfxBatch, FirstTriangleSendsViewportScissorAndState) {
    DlBuilder dl(kList);
    shade(dl);
    dl.vtx(6, 0, kVtx).tri1(0, 1, 2).tri1(0, 1, 2).end();
    gfx_run(dl.host(), 0);
    std::vector<std::string> after(Rec().calls.begin() + 6, Rec().calls.end());  // past the frame start
    EXPECT_EQ(after, (std::vector<std::string>{
                         "set_viewport(0,0,640,480)", "set_scissor(0,0,640,480)", "set_use_alpha(1,0)",
                         "lookup_shader(0000000010001000,1)", "unload_shader(-1)",
                         "create_and_load_new_shader(0000000010001000,1)", "draw_triangles(48,2)"}));  // 6 vertices of 8 floats
}

TEST_F(GfxBatch, TrianglesLeftOfTheScreenAreDropped) {
    DlBuilder dl(kList);
    dl.vtx(6, 0, kVtx).tri1(3, 4, 5).end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(Rec().calls.size(), 6u) << "nothing past the frame start";
}

TEST_F(GfxBatch, TheTwoHundredFiftySixthTriangleFlushesAsFull) {
    DlBuilder dl(kList);
    shade(dl);
    dl.vtx(6, 0, kVtx);
    for (int i = 0; i < 257; i++) dl.tri1(0, 1, 2);
    dl.end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(Rec().draw_tris, (std::vector<size_t>{256, 1}));
    ASSERT_EQ(g_gfx.flush_used, 2u);
    EXPECT_EQ(int(g_gfx.flush_whys[0]), int(FLUSH_FULL));
    EXPECT_EQ(int(g_gfx.flush_whys[1]), int(FLUSH_END));
    // Position then the shade colour (blending is on, so with its alpha): 4 + 4 floats per vertex.
    ASSERT_EQ(Rec().draws[1].size(), 24u);
    EXPECT_FLOAT_EQ(Rec().draws[1][8], 1.0f) << "second vertex x";
    EXPECT_FLOAT_EQ(Rec().draws[1][8 + 4], 0.0f) << "its red";
    EXPECT_FLOAT_EQ(Rec().draws[1][8 + 5], 1.0f) << "its green";
    EXPECT_FLOAT_EQ(Rec().draws[1][8 + 7], 1.0f) << "its alpha";
}

TEST_F(GfxBatch, ScissorChangeFlushesPendingTriangles) {
    DlBuilder dl(kList);
    dl.vtx(6, 0, kVtx).tri1(0, 1, 2)
        .cmd(0xED000000, (640 << 12) | 960)  // the left half
        .tri1(0, 1, 2)
        .cmd(0xED000000, (640 << 12) | 960)  // the same again: nothing sent
        .tri1(0, 1, 2)
        .end();
    gfx_run(dl.host(), 0);
    EXPECT_EQ(Rec().named("set_scissor"), (std::vector<std::string>{"set_scissor(0,0,640,480)", "set_scissor(0,0,320,480)"}));
    EXPECT_EQ(Rec().draw_tris, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(int(g_gfx.flush_whys[0]), int(FLUSH_SCISSOR));
}

TEST_F(GfxBatch, ViewportWithPillarsInWidescreen) {
    GfxTestSetUp(1280, 720);
    gfx_aspect_mode = 2;
    GfxPutVertices(kVtx, {{0, 0, 0, 0, 0, {0, 0, 0, 0}}, {1, 0, 0, 0, 0, {0, 0, 0, 0}}, {0, 1, 0, 0, 0, {0, 0, 0, 0}}},
                   Marks::BigEndian);
    DlBuilder dl(kList);
    dl.vtx(3, 0, kVtx).tri1(0, 1, 2).end();
    gfx_run(dl.host(), 0);
    // Orthographic drawing keeps the 320 x 240 space 4:3 in the middle of the 1280 x 720 framebuffer.
    EXPECT_EQ(Rec().named("set_viewport"), (std::vector<std::string>{"set_viewport(160,0,960,720)"}));
}

TEST_F(GfxBatch, FlushReasonsLoggedEveryThreeHundredTasks) {
    setenv("GMOR_GFXLOG", "1", 1);
    DlBuilder dl(kList);
    dl.vtx(6, 0, kVtx).tri1(0, 1, 2).end();
    CaptureStderr();
    for (int i = 0; i < 300; i++) gfx_run(dl.host(), 0);
    std::string err = GetCapturedStderr();
    unsetenv("GMOR_GFXLOG");
    EXPECT_NE(err.find("gfx: draws a frame by what ended them: end 1,"), std::string::npos) << err;
    EXPECT_EQ(g_gfx.flush_frames, 0u);
}

TEST(GfxThread, EntryPointsStopOffTheMainThread) {
    GfxTestSetUp();
    EXPECT_EXIT(
        {
            setenv("GMOR_EXIT_AFTER", "1", 1);  // no message box
            std::thread t([] { gfx_run(nullptr, 0); });
            t.join();
        },
        ::testing::ExitedWithCode(1), "gfx_run called off the host main thread");
}

}  // namespace
