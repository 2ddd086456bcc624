// The video glue's decisions: the frame cap, the rate frames are shown at,
// whether frames are interpolated, and the game's frame interval.
#include <gtest/gtest.h>

#include "port/fast3d/gfx_pc.h"
#include "port/src/config.h"
#include "port/src/log.h"
#include "port/src/os.h"
#include "port/src/video.h"
#include "tests/port/src/temp_folder.h"

namespace {

// With variable refresh (vsync 2) the lower of max_fps and a rate just under the display's wins:
// at 144 Hz that is 138, or 100 when max_fps is 100. Interpolation turns on when the shown rate is
// not close to the game's 60: 59 leaves it off, 30 and 138 turn it on.
TEST(VideoPlan, TheDisplayRateVsyncAndCapDecideInterpolation) {
    struct Case {
        const char* what;
        float hz;
        int vsync, maxFps, interpolation;
        int cap;
        double shown;
        int interp;
    } cases[] = {
        {"60 Hz display, vsync on", 60, 1, 0, 1, 0, 60, 0},
        {"144 Hz display, vsync on", 144, 1, 0, 1, 0, 144, 1},
        {"144 Hz, variable refresh: just under the display", 144, 2, 0, 1, 138, 138, 1},
        {"60 Hz, variable refresh", 60, 2, 0, 1, 59, 59, 0},
        {"144 Hz, variable refresh, a lower max_fps", 144, 2, 100, 1, 100, 100, 1},
        {"144 Hz, variable refresh, a max_fps above the display", 144, 2, 200, 1, 138, 138, 1},
        {"unknown display, variable refresh", 0, 2, 90, 1, 90, 90, 1},
        {"vsync off, no cap: as fast as the loop", 60, 0, 0, 1, 0, 1000, 1},
        {"vsync off, capped at 60", 144, 0, 60, 1, 60, 60, 0},
        {"vsync on, cap below the display", 144, 1, 30, 1, 30, 30, 1},
        {"61.4 Hz is within 1.5 Hz of the game", 61.4f, 1, 0, 1, 0, 61.4, 0},
        {"interpolation off in the settings", 144, 1, 0, 0, 0, 144, 0},
        {"extrapolating", 144, 1, 0, 2, 0, 144, 2},
    };
    for (const Case& c : cases) {
        VideoPlan p = Port_VideoPlan(c.hz, c.vsync, c.maxFps, c.interpolation);
        EXPECT_EQ(p.cap, c.cap) << c.what;
        // 61.4f widens to a double slightly off 61.4, so the rate is compared with a tolerance.
        EXPECT_NEAR(p.shownHz, c.shown, 0.01) << c.what;
        EXPECT_EQ(p.interp, c.interp) << c.what;
    }
}

// Gives each test a base folder of its own. The folder must be set before openLog, which takes no
// path: the tests below read the log from inside dir_.
class VideoGlue : public ::testing::Test {
protected:
    void SetUp() override {
        Port_ConfigReset(dir_.path().c_str());
        openLog();
        Port_ConfigLoad();
        Port_VideoTestReset();
    }
    void TearDown() override { Port_VideoTestReset(); }
    TempFolder dir_;
};

// The interval is the longer of the game's period and the cap's, in whole nanoseconds rounded
// down. At 60 Hz a cap of 30 gives 1000000000 / 30 = 33333333, while a cap of 120 is above the
// game's rate and changes nothing. Zero and negative values mean no cap.
TEST_F(VideoGlue, WithoutInterpolationMaxFpsSlowsTheGameItself) {
    struct Case {
        u32 rate;
        int maxFps;
        u64 ns;
    } cases[] = {
        {60, 30, 33333333}, {60, 0, 16666666}, {60, 120, 16666666}, {50, 30, 33333333},
        {50, 0, 20000000},  {60, -5, 16666666}, {60, 60, 16666666},
    };
    for (const Case& c : cases) {
        gPortConfig.maxFps = c.maxFps;
        EXPECT_EQ(Port_FrameIntervalNs(c.rate), c.ns) << c.rate << " Hz, max_fps " << c.maxFps;
    }
}

// No window: the display rate is unknown, so with vsync off the cap alone
// sets the shown rate, and 30 fps turns interpolation on.
TEST_F(VideoGlue, WithInterpolationTheGameKeepsItsRateAndOnlyPresentsAreCapped) {
    gPortConfig.vsync = 0;
    gPortConfig.maxFps = 30;
    gPortConfig.interpolation = 1;
    Port_VideoToggleFullscreen();  // re-evaluates interpolation
    EXPECT_EQ(Port_VideoInterp(), 1);
    EXPECT_EQ(gfx_interp_mode, 1u);
    // The same rate and cap give 33333333 in the test above; with interpolation on, the cap no
    // longer lengthens the game's frame.
    EXPECT_EQ(Port_FrameIntervalNs(60), 16666666u);
    std::string log = ReadFile(dir_ / "Data/Logs/gmor.log");
    EXPECT_NE(log.find("video: frames shown at up to 30 Hz; interpolation on\n"), std::string::npos) << log;

    gPortConfig.maxFps = 60;
    Port_VideoToggleFullscreen();
    EXPECT_EQ(Port_VideoInterp(), 0);
    EXPECT_EQ(gfx_interp_mode, 0u);
    log = ReadFile(dir_ / "Data/Logs/gmor.log");
    EXPECT_NE(log.find("video: frames shown at up to 60 Hz; interpolation off\n"), std::string::npos) << log;
}

TEST(VideoStatistics, TheGameFramesFieldsAreCountedInFourBucketsEvery120Frames) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_GFXLOG", "1", 1);  // read once, in the child
    // The child counts 100 + 15 + 3 + 2 = 120 frames, which prints the report. The anchored
    // pattern matches only if the 121st call prints nothing more.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 100; i++) Port_NoteGameFrame(1);
            for (int i = 0; i < 15; i++) Port_NoteGameFrame(2);
            for (int i = 0; i < 3; i++) Port_NoteGameFrame(i == 0 ? 3 : 7);  // above 3 counts as 3
            Port_NoteGameFrame(0);
            Port_NoteGameFrame(-4);  // below 0 counts as 0
            Port_NoteGameFrame(2);   // the 121st starts the next report
            exit(0);
        },
        testing::ExitedWithCode(0),
        "^video: last 120 game frames took 1 field: 100, 2: 15, 3 or more: 3 \\(0: 2\\)\n$");
    // Later tests in this process must not inherit the switch.
    unsetenv("GMOR_GFXLOG");
}

}  // namespace
