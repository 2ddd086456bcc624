// The program on a cart made with mkcart's boot data: it boots the game's
// threads, runs 300 frames through the scheduler and the renderer, saves a
// screenshot and exits. On the X display the test command provides (Xvfb),
// else on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

TEST(CoreEndToEnd, BootsTheSyntheticCartRuns300FramesAndExits) {
    TempFolder dir;
    WriteFile(dir / "gmor", ReadFile(GMOR_CORE_E2E));
    ASSERT_EQ(chmod((dir / "gmor").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "rt").c_str(), 0700), 0);
    // One present per game frame: no interpolation, the display's own rate.
    WriteFile(dir / "gmor.ini",
              "[video]\nwindow_width = 640\nwindow_height = 480\nwidescreen = 0\nshow_fps = 0\n"
              "interpolation = 0\n");
    const char* display = getenv("DISPLAY");
    std::vector<std::string> env = {"GMOR_ROM=" GMOR_CORE_E2E_CART, "GMOR_EXIT_AFTER=300", "GMOR_SHOT=300",
                                    "GMOR_GFXLOG=1", "SDL_AUDIODRIVER=dummy", "MESA_SHADER_CACHE_DISABLE=true",
                                    "HOME=/nonexistent", "XDG_RUNTIME_DIR=" + (dir / "rt")};
    env.push_back(display && *display ? std::string("DISPLAY=") + display : "SDL_VIDEODRIVER=offscreen");
    // A sanitizer build's settings (its suppressions, where it reports) reach the program.
    for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = dir / "gmor";
    const char* argv[] = {program.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, const_cast<char**>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string log = ReadFile(dir / "Data/Logs/gmor.log");
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;

    // The boot loaded its two blocks, the scheduler ran tasks, frames were presented.
    EXPECT_NE(log.find("start: game boot\n"), std::string::npos) << log;
    EXPECT_NE(log.find("shadow: 0 static values converted at 80134280-80137170"), std::string::npos) << log;
    EXPECT_GE(CountOf(log, "sched: "), 2u) << log;
    EXPECT_EQ(log.find(" 0 graphics and"), std::string::npos) << "a stretch of retraces without frames\n" << log;
    EXPECT_GE(CountOf(log, "core: game main thread"), 2u) << log;
    EXPECT_NE(log.find("gfx: present 300 "), std::string::npos) << log;
    EXPECT_EQ(log.find("gfx: a graphics task has not come back"), std::string::npos) << log;
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
    // Controllers: no adapter here, and the bindings join the settings file.
    EXPECT_EQ(CountOf(log, "raphnet: no adapter found; it is picked up if plugged in later"), 1u) << log;
    std::string ini = ReadFile(dir / "gmor.ini");
    size_t keyboard = ini.find("\n[keyboard]\n"), gamepad = ini.find("\n[gamepad]\n");
    ASSERT_NE(keyboard, std::string::npos) << ini;
    ASSERT_NE(gamepad, std::string::npos) << ini;
    EXPECT_LT(keyboard, gamepad);
    EXPECT_EQ(CountOf(ini.substr(keyboard, gamepad - keyboard), " = "), 18u) << ini;
    EXPECT_EQ(CountOf(ini.substr(gamepad), " = "), 18u) << ini;

    // The frame clears to the task's fill colour, black, over the whole picture.
    Bmp shot;
    ASSERT_TRUE(LoadBmp(dir / "shot_300.bmp", &shot)) << log;
    ASSERT_EQ(shot.w, 640);
    for (int y : {5, 240, 474})
        for (int x : {5, 320, 634}) EXPECT_TRUE(Near(shot.at(x, y), Px{0, 0, 0, 255})) << x << "," << y << " " << Str(shot.at(x, y));
}
