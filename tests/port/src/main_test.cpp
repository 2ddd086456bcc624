// The program itself, started as a player would start it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/default_ini.h"
#include "tests/kit/program_run.h"
#include "tests/port/src/temp_folder.h"

namespace {

// A folder holding only a copy of the program (its base folder is its own).
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_ / "gmor", ReadFile(GMOR_PROGRAM));
        ASSERT_EQ(chmod((dir_ / "gmor").c_str(), 0755), 0);
    }
    // Runs it unattended (no message box) without a display or a sound
    // device; returns the exit code, or -1 when it did not exit.
    int Run(const char* videoDriver = "SDL_VIDEODRIVER=dummy") {
        // Run from "/": the base folder, not the working one, counts.
        return RunProgram(dir_ / "gmor",
                          {"GMOR_EXIT_AFTER=1", videoDriver, "SDL_AUDIODRIVER=dummy", "HOME=/nonexistent"}, "/");
    }
    std::string Log() const { return ReadFile(dir_ / "Data/Logs/gmor.log"); }

    TempFolder dir_;
};

const std::string kNoCart =
    "fatal: Could not find the Grindmoor (USA) ROM.\n\n"
    "Put your cart image (.z64, .n64 or .v64) in the Data folder next to the game.\n";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(ProgramFolder, InAnEmptyFolderItStopsForTheMissingCartAndLeavesTheSettings) {
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(EndsWith(Log(), kNoCart)) << Log();
    EXPECT_EQ(ReadFile(dir_ / "gmor.ini"), kDefaultIni);
}

// The "start: " lines of a log, in order.
std::vector<std::string> StartSteps(const std::string& log) {
    std::vector<std::string> steps;
    size_t at = 0;
    while ((at = log.find("start: ", at)) != std::string::npos) {
        if (at == 0 || log[at - 1] == '\n') {
            size_t end = log.find('\n', at);
            steps.push_back(log.substr(at + 7, end - at - 7));
        }
        at += 7;
    }
    return steps;
}

const std::vector<std::string> kStepsToTheCart = {"log", "crash filter", "settings", "application name", "SDL",
                                                   "cart image"};

TEST_F(ProgramFolder, WithoutACartEveryStepUpToTheCartRunsAndNoWindowOpens) {
    EXPECT_EQ(Run(), 1);
    std::string log = Log();
    EXPECT_EQ(StartSteps(log), kStepsToTheCart) << log;
    EXPECT_EQ(log.find("SDL: "), std::string::npos) << "a window was asked for:\n" << log;
    EXPECT_TRUE(EndsWith(log, kNoCart)) << log;
}

// Carts found and refused: the box names each and why, not "could not find".
TEST_F(ProgramFolder, WhenEveryCartFoundIsRefusedTheMessageNamesThemAndWhy) {
    ASSERT_EQ(mkdir((dir_ / "Data").c_str(), 0755), 0);
    WriteFile(dir_ / "Data/gmor.z64", "too short");
    EXPECT_EQ(Run(), 1);
    std::string log = Log();
    EXPECT_TRUE(EndsWith(log, "fatal: None of these is the Grindmoor (USA) ROM:\n\n" + (dir_ / "Data/gmor.z64") +
                                  ": 9 bytes, not a 16 MB cart image\n\n"
                                  "Put your cart image (.z64, .n64 or .v64) in the Data folder next to the game.\n"))
        << log;
}

TEST_F(ProgramFolder, APlayersSettingsFileIsReadAndLeftAsItWas) {
    const std::string mine = "[video]\nwindow_width = 1280\n; mine\n";
    WriteFile(dir_ / "gmor.ini", mine);
    ASSERT_EQ(mkdir((dir_ / "Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "Data/Logs").c_str(), 0755), 0);
    WriteFile(dir_ / "Data/Logs/gmor.log", "a line of the last run\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ReadFile(dir_ / "gmor.ini"), mine);
    EXPECT_EQ(Log().find("last run"), std::string::npos);
    EXPECT_TRUE(EndsWith(Log(), kNoCart));
}

TEST_F(ProgramFolder, WhenSDLCannotStartItSaysSoAfterTheSettingsAreRead) {
    EXPECT_EQ(Run("SDL_VIDEODRIVER=no_such_driver"), 1);
    std::string log = Log();
    size_t last = log.rfind('\n', log.size() - 2);
    std::string lastLine = log.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine.rfind("fatal: SDL_Init: ", 0), 0u) << log;
    EXPECT_EQ(ReadFile(dir_ / "gmor.ini"), kDefaultIni);
}

// The program's test build (its boot feeds graphics tasks) with the synthetic
// cart: start-up in full, tasks drawn, presented, a screenshot, and the exit.
class TestProgram : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_ / "gmor_e2e", ReadFile(GMOR_PROGRAM_E2E));
        ASSERT_EQ(chmod((dir_ / "gmor_e2e").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir_ / "rt").c_str(), 0700), 0);
    }
    // Runs it headless in its folder (the screenshot lands there); extra: more
    // environment entries, ahead of the others so that they win. Returns the
    // exit code, or -1 when it did not exit.
    int Run(std::vector<std::string> extra) {
        std::vector<std::string> env = {"GMOR_ROM=" GMOR_E2E_CART, "SDL_VIDEODRIVER=offscreen",
                                        "SDL_AUDIODRIVER=dummy", "MESA_SHADER_CACHE_DISABLE=true",
                                        "HOME=/nonexistent", "XDG_RUNTIME_DIR=" + (dir_ / "rt")};
        env.insert(env.begin(), extra.begin(), extra.end());
        return RunProgram(dir_ / "gmor_e2e", env, dir_.path().c_str());
    }
    std::string Log() const { return ReadFile(dir_ / "Data/Logs/gmor.log"); }
    // Position of a line beginning with text, or npos.
    size_t LineAt(const std::string& log, const std::string& text) const {
        size_t at = log.find("\n" + text);
        return at == std::string::npos ? at : at + 1;
    }

    TempFolder dir_;
};

TEST_F(TestProgram, StartsInOrderDrawsPresentsAndExitsAfterTheScreenshot) {
    WriteFile(dir_ / "gmor.ini",
              "[video]\nwindow_width = 640\nwindow_height = 480\nwidescreen = 0\nshow_fps = 0\n"
              "interpolation = 0\nrenderer = sdlgpu\nmsaa = 4\nn64_aa = 1\n");
    ASSERT_EQ(Run({"GMOR_EXIT_AFTER=3", "GMOR_SHOT=3"}), 0) << Log();
    std::string log = Log();
    const std::vector<std::string> all = {"log", "crash filter", "settings", "application name", "SDL",
                                          "cart image", "memory image", "thread model", "RCP task queue",
                                          "video", "audio", "input", "profiler", "game boot", "video clock"};
    EXPECT_EQ(StartSteps(log), all) << log;
    // The window and the renderer come up inside the video step.
    size_t video = LineAt(log, "start: video"), audio = LineAt(log, "start: audio");
    size_t fallback = LineAt(log, "video: no Vulkan for the SDL_gpu renderer (");
    size_t context = LineAt(log, "SDL: GL ");
    ASSERT_NE(fallback, std::string::npos) << log;
    ASSERT_NE(context, std::string::npos) << log;
    EXPECT_TRUE(video < fallback && fallback < context && context < audio) << log;
    EXPECT_NE(log.find("OpenGL instead\n"), std::string::npos) << log;
    EXPECT_NE(LineAt(log, "N64 AA: VI resolve ready"), std::string::npos) << log;

    Bmp shot;
    ASSERT_TRUE(LoadBmp(dir_ / "shot_3.bmp", &shot)) << log;
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 480);
    EXPECT_TRUE(Near(shot.at(160, 240), Px{255, 0, 0, 255})) << Str(shot.at(160, 240));
    EXPECT_TRUE(Near(shot.at(480, 240), Px{0, 255, 0, 255})) << Str(shot.at(480, 240));
    EXPECT_TRUE(Near(shot.at(630, 470), Px{0, 255, 0, 255})) << Str(shot.at(630, 470));  // the quads fill it
    EXPECT_EQ(ReadFile(dir_ / "shot_2.bmp"), "<missing>");
}

// renderer = sdlgpu on the X display with a Vulkan device (lavapipe, the
// validation layer on): the frames are drawn through Vulkan with no
// validation line, and the scripted F11 gives a later shot of the desktop's
// size. Interpolation is off: Xvfb reports 0 Hz.
class VulkanProgram : public TestProgram {
protected:
    void SetUp() override {
        const char* d = getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display (DISPLAY unset): run under xvfb-run";
        TestProgram::SetUp();
        WriteFile(dir_ / "gmor.ini",
                  "[video]\nwindow_width = 640\nwindow_height = 480\nwidescreen = 0\nshow_fps = 0\n"
                  "interpolation = 0\nrenderer = sdlgpu\nmsaa = 4\nn64_aa = 1\n");
    }
    int RunOnX(const char* icd, std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"SDL_VIDEODRIVER=x11", std::string("DISPLAY=") + getenv("DISPLAY"),
                                     std::string("VK_ICD_FILENAMES=") + icd, "GMOR_DEBUG_GPU=1"});
        // xvfb-run's display admits only holders of its cookie.
        if (const char* xa = getenv("XAUTHORITY")) extra.push_back(std::string("XAUTHORITY=") + xa);
        return Run(extra);
    }
};

TEST_F(VulkanProgram, DrawsThroughVulkanWithoutAValidationLineAndTogglesFullscreen) {
    ASSERT_EQ(RunOnX("/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                     {"GMOR_EXIT_AFTER=6", "GMOR_SHOT=3,6", "GMOR_FAKEKEY=4:F11"}),
              0)
        << Log();
    std::string log = Log();
    size_t chosen = LineAt(log, "video: the SDL_gpu renderer (Vulkan)\n");
    size_t window = LineAt(log, "SDL: window for SDL_gpu, video driver x11\n");
    ASSERT_NE(chosen, std::string::npos) << log;
    EXPECT_TRUE(chosen < window && window < LineAt(log, "start: audio")) << log;
    for (const char* line : {"SDL_gpu: validation on\n", "SDL_gpu: driver vulkan\n", "SDL_gpu: depth buffer 24-bit\n",
                             "SDL_gpu: a shader for each combiner\n", "SDL_gpu: up to 4x MSAA\n",
                             "N64 AA: VI resolve ready\n"})
        EXPECT_NE(LineAt(log, line), std::string::npos) << line << log;
    EXPECT_EQ(log.find("SDL_gpu: validation: "), std::string::npos) << log;
    EXPECT_EQ(log.find("SDL: GL "), std::string::npos) << log;

    Bmp shot, later;
    ASSERT_TRUE(LoadBmp(dir_ / "shot_3.bmp", &shot)) << log;
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 480);
    EXPECT_TRUE(Near(shot.at(160, 240), Px{255, 0, 0, 255})) << Str(shot.at(160, 240));
    EXPECT_TRUE(Near(shot.at(480, 240), Px{0, 255, 0, 255})) << Str(shot.at(480, 240));
    EXPECT_TRUE(Near(shot.at(630, 470), Px{0, 255, 0, 255})) << Str(shot.at(630, 470));
    ASSERT_TRUE(LoadBmp(dir_ / "shot_6.bmp", &later)) << log;
    // Fullscreen on the X display is the desktop's size.
    EXPECT_GT(later.w, 640);
    EXPECT_GT(later.h, 480);
    std::string ini = ReadFile(dir_ / "gmor.ini");
    EXPECT_NE(ini.find("\nfullscreen = 1\n"), std::string::npos) << ini;
}

TEST_F(VulkanProgram, WithoutAVulkanDriverItSaysSoAndDrawsWithOpenGL) {
    ASSERT_EQ(RunOnX((dir_ / "no_such_icd.json").c_str(), {"GMOR_EXIT_AFTER=3", "GMOR_SHOT=3"}), 0) << Log();
    std::string log = Log();
    size_t fallback = LineAt(log, "video: no Vulkan for the SDL_gpu renderer (");
    ASSERT_NE(fallback, std::string::npos) << log;
    EXPECT_LT(fallback, LineAt(log, "SDL: GL ")) << log;
    Bmp shot;
    ASSERT_TRUE(LoadBmp(dir_ / "shot_3.bmp", &shot)) << log;
    EXPECT_TRUE(Near(shot.at(160, 240), Px{255, 0, 0, 255})) << Str(shot.at(160, 240));
    EXPECT_TRUE(Near(shot.at(480, 240), Px{0, 255, 0, 255})) << Str(shot.at(480, 240));
}

// A 30 fps cap without vsync: interpolated presents; the scripted F11 at the
// second present makes the window fullscreen and saves the setting.
TEST_F(TestProgram, InterpolatedPresentsAndTheScriptedFullscreenToggle) {
    WriteFile(dir_ / "gmor.ini",
              "[video]\nwindow_width = 640\nwindow_height = 480\nwidescreen = 0\nshow_fps = 0\n"
              "interpolation = 1\nvsync = 0\nmax_fps = 30\n");
    ASSERT_EQ(Run({"GMOR_EXIT_AFTER=12", "GMOR_SHOT=1,12", "GMOR_FAKEKEY=2:F11"}), 0) << Log();
    std::string log = Log();
    EXPECT_NE(LineAt(log, "video: frames shown at up to 30 Hz; interpolation on\n"), std::string::npos) << log;
    std::string ini = ReadFile(dir_ / "gmor.ini");
    EXPECT_NE(ini.find("\nfullscreen = 1\n"), std::string::npos) << ini;
    Bmp first, last;
    ASSERT_TRUE(LoadBmp(dir_ / "shot_1.bmp", &first));
    ASSERT_TRUE(LoadBmp(dir_ / "shot_12.bmp", &last));
    EXPECT_EQ(first.w, 640);
    // Fullscreen on the headless display is the desktop's size.
    EXPECT_GT(last.w, 640);
    EXPECT_TRUE(Near(last.at(last.w / 4, last.h / 2), Px{255, 0, 0, 255})) << Str(last.at(last.w / 4, last.h / 2));
}

}  // namespace
