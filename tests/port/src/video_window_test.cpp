// The video glue over a real window (SDL's offscreen driver): the settings it
// passes to the renderer, the fullscreen toggle, and presents at the retrace.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdio>
#include <string>

#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/config.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "port/src/video.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {

class VideoWindow : public ::testing::Test {
protected:
    // One window per process, opened from a settings file with values out of range.
    static void SetUpTestSuite() {
        dir_ = new TempFolder;
        WriteFile(*dir_ / "gmor.ini",
                  "[video]\nwindow_width = 100\nwindow_height = 240\nmsaa = -3\nanisotropy = 99\n"
                  "internal_height = -5\nrenderer = sdlgpu\nwidescreen = 0\nshow_fps = 0\ninterpolation = 0\n");
        Port_ConfigReset(dir_->path().c_str());
        openLog();
        Port_ConfigLoad();
        setenv("GMOR_SHOT", "1,2", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Port_VideoTestReset();
        Port_VideoInit();
        g_gfx.exit_fn = [](int) {};  // GMOR_EXIT_AFTER is set for the tests' fatal errors
    }
    static void TearDownTestSuite() { unsetenv("GMOR_SHOT"); }
    static std::string Log() { return ReadFile(*dir_ / "Data/Logs/gmor.log"); }
    static std::string Ini() { return ReadFile(*dir_ / "gmor.ini"); }
    static TempFolder* dir_;
};
TempFolder* VideoWindow::dir_;

TEST_F(VideoWindow, OutOfRangeSettingsReachTheRendererInRangeWithAWarningEach) {
    EXPECT_EQ(gfx_msaa_level, 1u);
    EXPECT_EQ(gfx_anisotropy, 16u);
    EXPECT_EQ(gfx_internal_height, 240u);
    std::string log = Log();
    for (const char* line : {"video: msaa = -3 is out of range; using 1\n",
                             "video: anisotropy = 99 is out of range; using 16\n",
                             "video: internal_height = -5 is out of range; using 240\n",
                             "video: window_width = 100 is out of range; using 320\n",
                             "video: no Vulkan for the SDL_gpu renderer ("})
        EXPECT_NE(log.find(line), std::string::npos) << line << " missing from\n" << log;
    u32 w = 0, h = 0;
    gfx_sdl.get_dimensions(&w, &h, nullptr, nullptr);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    // The file keeps what the player wrote.
    EXPECT_NE(Ini().find("\nmsaa = -3\n"), std::string::npos) << Ini();
}

// The heights offered stop at 1080: one line more is brought back to it.
TEST_F(VideoWindow, InternalHeightStopsAt1080) {
    struct Case {
        s32 value;
        u32 used;
        bool logged;
    } cases[] = {{240, 240, false}, {1080, 1080, false}, {1081, 1080, true}, {8192, 1080, true}};
    for (const Case& c : cases) {
        gPortConfig.internalHeight = c.value;
        LogCapture log;
        Port_VideoApplySettings();
        std::string text = log.text();
        EXPECT_EQ(gfx_internal_height, c.used) << c.value;
        std::string line = "video: internal_height = " + std::to_string(c.value) + " is out of range; using 1080\n";
        EXPECT_EQ(CountOf(text, line), c.logged ? 1u : 0u) << text;
    }
    gPortConfig.internalHeight = -5;
    Port_VideoApplySettings();
    EXPECT_EQ(gfx_internal_height, 240u);
}

// Without interpolation every finished frame is presented by the retrace's
// swap; the console's blackout flag presents black.
TEST_F(VideoWindow, TheRetraceSwapPresentsTheTasksFrameOrBlackDuringABlackout) {
    ShotFolder shots;  // the screenshots below land in a folder of this test's own
    GameMemoryReset();
    const float ortho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutShadedQuads(0x80200000, 0x80201000, 0x80202000, ortho,
                      {{-100, -100, 0, 0, 0, {0, 0, 255, 255}},
                       {100, -100, 0, 0, 0, {0, 0, 255, 255}},
                       {100, 100, 0, 0, 0, {0, 0, 255, 255}},
                       {-100, 100, 0, 0, 0, {0, 0, 255, 255}}});
    OSTask* task = reinterpret_cast<OSTask*>(uintptr_t(0x80210000));
    Port_Wr32(&task->type, M_GFXTASK);
    Port_Wr32(&task->data_ptr, 0x80200000);
    Port_Wr32(&task->ucode, 0x10001000);  // a host pointer the game stored: no microcode text

    u32 before = gfx_presents.load();
    Port_VideoRunTask(task);
    EXPECT_EQ(gfx_presents.load(), before);  // drawing is not presenting
    Port_VideoSwap();
    EXPECT_EQ(gfx_presents.load(), before + 1);
    Port_VideoSetBlack(1);
    Port_VideoRunTask(task);
    Port_VideoSwap();
    Port_VideoSetBlack(0);
    Bmp shown, black;
    ASSERT_TRUE(LoadBmp("shot_1.bmp", &shown));
    ASSERT_TRUE(LoadBmp("shot_2.bmp", &black));
    EXPECT_TRUE(Near(shown.at(160, 120), Px{0, 0, 255, 255})) << Str(shown.at(160, 120));
    EXPECT_TRUE(Near(black.at(160, 120), Px{0, 0, 0, 255})) << Str(black.at(160, 120));
}

// Last in the file: SDL's offscreen display keeps the desktop's size after
// leaving fullscreen, which would change the pictures of the tests above.
TEST_F(VideoWindow, F11TwiceReturnsToTheWindowAndSavesTheSettingBothTimes) {
    ASSERT_EQ(gfx_sdl.get_fullscreen_state(), 0);
    Port_VideoToggleFullscreen();
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 1);
    EXPECT_EQ(gPortConfig.fullscreen, 1);
    EXPECT_NE(Ini().find("\nfullscreen = 1\n"), std::string::npos) << Ini();
    Port_VideoToggleFullscreen();
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 0);
    EXPECT_EQ(gPortConfig.fullscreen, 0);
    EXPECT_NE(Ini().find("\nfullscreen = 0\n"), std::string::npos) << Ini();
}

}  // namespace
