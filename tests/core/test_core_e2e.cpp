// The program on a cart made with mkcart's boot data: it boots the game's
// threads, runs 300 frames through the scheduler and the renderer, saves a
// screenshot and exits. On the X display the test command provides (Xvfb),
// else on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/kit/program_run.h"
#include "tests/kit/sound_capture.h"
#include "tests/port/src/temp_folder.h"

// ---- the WAV capture ----
namespace {
// Audio tasks run in every stretch of 120 retraces. How many of the 120 get
// one depends on how busy the machine is (the retraces follow the wall clock),
// so the count itself is a matter for the benchmarks, not for this run.
void ExpectAudioTasksThroughout(const std::string& log) {
    size_t lines = 0;
    for (size_t at = log.find("retraces, "); at != std::string::npos; at = log.find("retraces, ", at + 1)) {
        size_t a = log.find(" and ", at), b = log.find(" audio tasks", at);
        ASSERT_NE(b, std::string::npos);
        EXPECT_GT(std::stoi(log.substr(a + 5, b - a - 5)), 0) << log.substr(at, b - at);
        lines++;
    }
    EXPECT_GE(lines, 2u);
}
// The start-up scene starts no music (menus and races choose theirs), so the
// capture of the boot's first seconds holds only silence. The music's notes
// are checked where a sequence plays: through the audio manager's frames, in
// the sound tests.
void CheckStartupAudio(const std::string& wav, const std::string& log) {
    const std::vector<double> x = Capture_FromWav(wav).left;
    ASSERT_GT(x.size(), 22047u) << "the capture runs with the game\n" << log;
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 64) << "no scene of the start-up plays music";
    ExpectAudioTasksThroughout(log);
}
}  // namespace

TEST(CoreEndToEnd, BootsTheSyntheticCartRuns300FramesAndExits) {
    TempFolder dir;
    ASSERT_TRUE(PlaceProgram(dir, GMOR_CORE_E2E));
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_CORE_E2E_CART, "GMOR_EXIT_AFTER=300", "GMOR_SHOT=300",
                                    "GMOR_GFXLOG=1", "GMOR_WAVOUT=" + (dir / "music.wav")});
    std::string log = ReadFile(dir / "Data/Logs/gmor.log");
    ASSERT_NE(rc, -1) << log;
    EXPECT_EQ(rc, 0) << log;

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

    CheckStartupAudio(ReadFile(dir / "music.wav"), log);

    // The frame clears to the task's fill colour, black, over the whole picture.
    Bmp shot;
    ASSERT_TRUE(LoadBmp(dir / "shot_300.bmp", &shot)) << log;
    ASSERT_EQ(shot.w, 640);
    for (int y : {5, 240, 474})
        for (int x : {5, 320, 634}) EXPECT_TRUE(Near(shot.at(x, y), Px{0, 0, 0, 255})) << x << "," << y << " " << Str(shot.at(x, y));
}

// The README's recipe: the boot data without the sound data. The driver finds
// no wave and no reverb, says so once, and the game runs on silent.
TEST(CoreEndToEnd, ACartWithoutSoundDataBootsSilentWithOneLine) {
    TempFolder dir;
    ASSERT_TRUE(PlaceProgram(dir, GMOR_CORE_SILENT_E2E));
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_CORE_SILENT_E2E_CART, "GMOR_EXIT_AFTER=600",
                                    "GMOR_WAVOUT=" + (dir / "silence.wav")});
    std::string log = ReadFile(dir / "Data/Logs/gmor.log");
    ASSERT_NE(rc, -1) << log;
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(CountOf(log, "audio: the cart image holds no sound banks"), 1u) << log;
    EXPECT_EQ(log.find("audio: the reverb's parameters"), std::string::npos) << log;
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
    EXPECT_EQ(log.find("crash: "), std::string::npos) << log;
    const std::vector<double> x = Capture_FromWav(ReadFile(dir / "silence.wav")).left;
    ASSERT_GT(x.size(), 22047u) << log;
    for (size_t i = 0; i < x.size(); i++) ASSERT_EQ(x[i], 0) << i;
}
