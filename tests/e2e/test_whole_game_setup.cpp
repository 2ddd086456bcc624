// The demo game set up as players set theirs up, each run from power-on on
// the program's test build: the cart image found in the program's folders
// in either swapped byte order among files it refuses; the frames drawn in
// between the game's (or ahead of them) at a frame cap above its rate; the
// sampling profiler over the whole run.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

#include "tests/e2e/whole_game_kit.h"

namespace {
// The title is up by then with the intros skipped, at any pace (the frame
// lock); the shots run past it.
constexpr int kTitleBy = 150, kLast = 300;

// The image's bytes in the order of the other two dumps: .v64 swaps each
// pair of bytes, .n64 reverses each 32-bit word.
std::string Swapped(std::string b, int width) {
    for (size_t i = 0; i + size_t(width) <= b.size(); i += size_t(width))
        for (int k = 0; k < width / 2; k++) std::swap(b[i + size_t(k)], b[i + size_t(width - 1 - k)]);
    return b;
}

bool HasLine(const std::string& log, const std::string& line) { return log.find(line + "\n") != std::string::npos; }

// Where the program looks without GMOR_ROM: its Data folder, then its own.
// Each case lays three files the search refuses before the demo's image in
// one byte order, under a name it only finds by listing the folder.
struct CartCase {
    const char* name;
    const char* folder;  // "" or "Data/"
    const char* file;
    int width;  // 2: .v64, 4: .n64
};

void PrintTo(const CartCase& c, std::ostream* os) { *os << c.name; }

class WholeGameCartImage : public testing::TestWithParam<CartCase> {};

TEST_P(WholeGameCartImage, TheProgramFindsTheImageAmongFilesItRefuses) {
    const CartCase& c = GetParam();
    Played run;
    const std::string demo = ReadFile(GMOR_DEMO_CART);
    ASSERT_EQ(demo.size(), size_t(16) << 20);
    const std::string at = run.dir / c.folder;
    ASSERT_TRUE(c.folder[0] == 0 || mkdir(at.c_str(), 0755) == 0 || errno == EEXIST);
    // Sorted before the demo's: too short, no cart at all, another cart.
    std::string other = demo;
    other[0x1000] = char(other[0x1000] ^ 0x5A);
    ASSERT_TRUE(WriteFile(at + "a_short.z64", demo.substr(0, 4096)));
    ASSERT_TRUE(WriteFile(at + "b_blank.v64", std::string(demo.size(), '\0')));
    ASSERT_TRUE(WriteFile(at + "c_other.z64", other));
    ASSERT_TRUE(WriteFile(at + c.file, Swapped(demo, c.width)));
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {"GMOR_ROM="}, kQuietStart, "", kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    EXPECT_TRUE(HasLine(run.log, at + "a_short.z64: 4096 bytes, not a 16 MB cart image; skipped")) << run.log;
    EXPECT_TRUE(HasLine(run.log, at + "b_blank.v64: not an N64 cart image; skipped")) << run.log;
    EXPECT_NE(run.log.find(at + "c_other.z64: SHA1 "), std::string::npos) << run.log;
    EXPECT_TRUE(HasLine(run.log, "Loaded " + at + c.file)) << run.log;
    ASSERT_GE(run.shots.size(), size_t(kTitleBy / kStep)) << run.log;
    EXPECT_TRUE(Title(run.shots.back())) << "the title from the swapped image";
    ExpectNoFaultInTheLog(run.log);
}

INSTANTIATE_TEST_SUITE_P(Demo, WholeGameCartImage,
                         testing::Values(CartCase{"byte_swapped_in_data", "Data/", "d_demo.v64", 2},
                                         CartCase{"word_swapped_beside_the_program", "", "d_demo.N64", 4}),
                         [](const testing::TestParamInfo<CartCase>& i) { return std::string(i.param.name); });

// Frames shown at twice the game's rate, over the title and the attract
// race under its picture: each mode's line, and its statistics (every 120
// presents, GMOR_GFXLOG) with presents that blended two game frames (drawn
// in between) or carried the newest one on (drawn ahead). With interpolation
// off there is neither line. The presses and shots count presents, two a game frame.
struct InterpCase {
    const char* name;
    int mode;
    const char* modeLine;
};

void PrintTo(const InterpCase& c, std::ostream* os) { *os << c.name; }

class WholeGameInterpolation : public testing::TestWithParam<InterpCase> {};

// The blended presents of every statistics line, -1 for a line that does not
// read as one.
std::vector<int> BlendedPerLine(const std::string& log) {
    std::vector<int> out;
    for (size_t at = log.find("gfx: interpolation: "); at != std::string::npos;
         at = log.find("gfx: interpolation: ", at + 1)) {
        double shown = 0, game = 0;
        unsigned slots = 0, blended = 0, cut = 0;
        const int n = sscanf(log.c_str() + at, "gfx: interpolation: %lf frames/s shown, %lf game frames/s; %u slots, %u blended, %u cut",
                             &shown, &game, &slots, &blended, &cut);
        out.push_back(n == 5 ? int(blended) : -1);
    }
    return out;
}

TEST_P(WholeGameInterpolation, TheGameKeepsItsRateWhileFramesAreShownInBetween) {
    const InterpCase& c = GetParam();
    Played run;
    const std::string ini = std::string(kQuietStart) + "[video]\nvsync = 0\nmax_fps = 120\ninterpolation = " +
                            std::to_string(c.mode) + "\n";
    const std::string profile = run.dir / "profile.txt";
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {"GMOR_PROFILE=" + profile, "GMOR_GFXLOG=1"}, ini, "", 2 * kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    EXPECT_TRUE(Title(run.shots.back())) << "the title at present " << 2 * kLast;
    const std::vector<int> blended = BlendedPerLine(run.log);
    if (c.mode == 0) {
        EXPECT_EQ(run.log.find("video: frames shown at up to 120 Hz; interpolation on"), std::string::npos) << run.log;
        EXPECT_TRUE(blended.empty()) << run.log;
    } else {
        EXPECT_TRUE(HasLine(run.log, std::string("video: frames shown at up to 120 Hz; interpolation ") + c.modeLine))
            << run.log;
        ASSERT_FALSE(blended.empty()) << run.log;
        int most = 0;
        for (int b : blended) most = b > most ? b : most;
        EXPECT_GT(most, 0) << run.log;
    }
    // The profile of the whole run: a line for the game's own thread and the
    // program's code among the samples.
    const std::string p = ReadFile(profile);
    EXPECT_NE(p.find(" ms CPU; seen running "), std::string::npos) << p.substr(0, 2000);
    EXPECT_NE(p.find("exe"), std::string::npos) << p.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Demo, WholeGameInterpolation,
                         testing::Values(InterpCase{"off", 0, ""}, InterpCase{"in_between", 1, "on"},
                                         InterpCase{"ahead", 2, "on (extrapolating, no added lag)"}),
                         [](const testing::TestParamInfo<InterpCase>& i) { return std::string(i.param.name); });
}  // namespace

namespace {
// A player's own pad and keyboard through SDL (GMOR_VPAD; no GMOR_PRESS, so
// controller 1 is read as the program reads it): the pad plugged in before
// the title takes the menus into the time trial on circuit 4 as the time
// trial's run does (Start a few times before the title is up: it does
// nothing on the main menu; down twice; A once a second) and drives: the
// gas held from a frame the countdown is over by, the stick right a frame in
// six to keep off the ring's outer wall. The keyboard's Return (Start) then
// pauses the race; the pad is unplugged in the pause menu.
constexpr int kPadGasFrom = 800, kPadDriveUntil = 1400, kKeyPauseAt = 1420, kUnplugAt = 1500, kPadLast = 1600;

std::string PadScript() {
    std::string s = "5:plug";
    auto at = [&](int f, const std::string& what) { s += " " + std::to_string(f) + ":" + what; };
    for (int f = 0; f <= 150; f += 30) at(f + 10, "pad=start"), at(f + 16, "pad=");
    at(230, "pad=dpdown"), at(232, "pad="), at(250, "pad=dpdown"), at(252, "pad=");
    for (int f = 310; f <= 550; f += 60) at(f, "pad=a"), at(f + 10, "pad=");
    for (int f = kPadGasFrom; f < kPadDriveUntil; f += 6) at(f, "pad=a++leftx"), at(f + 1, "pad=a");
    at(kPadDriveUntil, "pad=");
    at(kKeyPauseAt, "keys=Return"), at(kKeyPauseAt + 6, "keys=");
    at(kUnplugAt, "unplug");
    return s;
}

// The human's marker on the HUD's map, from the first race shot with it on.
bool MarkerAt(const Played& run, int frame, double* x, double* y) {
    const size_t i = size_t(frame / kStep - 1);
    return i < run.shots.size() && Hud(run.shots[i]) && Marker(run.shots[i], 0, x, y);
}

TEST(WholeGamePad, APlayersPadAndKeyboardPlayTheTimeTrial) {
    Played run;
    // The test display has no window manager to give the window the focus,
    // without which SDL keeps a pad's input from it.
    PlayProgram(&run, GMOR_DEMO_PLAYERS,
                {"GMOR_PRESS", "GMOR_VPAD=" + PadScript(), "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1"}, kQuietStart,
                "", kPadLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    EXPECT_EQ(run.log.find("vpad: "), std::string::npos) << run.log;
    EXPECT_TRUE(HasLine(run.log, "input: controller 1: Virtual pad")) << run.log;
    EXPECT_TRUE(HasLine(run.log, "input: controller 1 disconnected")) << run.log;
    ASSERT_EQ(run.shots.size(), size_t((kPadLast - 1) / kStep)) << run.log;
    // The race under the pad's presses, the car standing at the gas's first
    // frame; driven, it is elsewhere on the map by the end of the gas.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(MarkerAt(run, kPadGasFrom, &x0, &y0)) << "the time trial's race by the pad's presses";
    ASSERT_TRUE(MarkerAt(run, kPadDriveUntil, &x1, &y1));
    const double moved = std::hypot(x1 - x0, y1 - y0);
    EXPECT_GT(moved, 4.0 * kScale) << "the car driven by the pad's gas";
    // The keyboard's Start: the pause menu, still up with the pad gone.
    EXPECT_FALSE(PauseMenu(run.shots[size_t(kKeyPauseAt / kStep - 1)]));
    EXPECT_TRUE(PauseMenu(run.shots[size_t((kKeyPauseAt + 30) / kStep)])) << "the keyboard's Start";
    EXPECT_TRUE(PauseMenu(run.shots.back()));
}
}  // namespace

namespace {
// A fault the game cannot survive, here SIGSEGV sent by this test once the
// title is up: the crash filter's report in the log (the signal, where it
// struck and who sent it, the registers), then the process ends by the
// signal, as it would have without the filter. The run's own exit handlers
// never run, so there is no cart-reads report to hold to the cart.
TEST(WholeGameCrash, ASignalledFaultLeavesItsReportInTheLog) {
    TempFolder dir;
    ASSERT_TRUE(PlaceProgram(dir, GMOR_DEMO_PLAYERS));
    WriteFile(dir / "gmor.ini", ReadFile(dir / "gmor.ini") + kQuietStart);
    // The signal once the shot after the title's is begun: the title's is
    // whole by then.
    const std::string shot = dir / ("shot_" + std::to_string(kTitleBy) + ".bmp");
    const std::string cue = dir / ("shot_" + std::to_string(kTitleBy + kStep) + ".bmp");
    std::vector<std::string> env = {"GMOR_ROM=" GMOR_DEMO_CART,
                                    "GMOR_SHOT=" + std::to_string(kTitleBy) + "," + std::to_string(kTitleBy + kStep)};
    AddDisplayAuthority(&env);
    const SignalledRun quit = RunPlacedProgramUntil(
        dir, env, [&] { return access(cue.c_str(), F_OK) == 0; }, SIGSEGV, 600);
    const std::string log = ReadFile(dir / "Data/Logs/gmor.log");
    ASSERT_TRUE(quit.sent) << log;
    EXPECT_FALSE(quit.ranOut);
    EXPECT_EQ(quit.rc, -1) << "the process ends by the signal";
    Bmp title;
    ASSERT_TRUE(LoadBmp(shot, &title));
    EXPECT_TRUE(Title(title));
    EXPECT_NE(log.find("crash: exception 0000000B at 0x"), std::string::npos) << log;
    EXPECT_NE(log.find(", sent by process " + std::to_string(getpid()) + " (user "), std::string::npos) << log;
    EXPECT_NE(log.find("crash: rax "), std::string::npos) << log;
    EXPECT_NE(log.find(" rip "), std::string::npos) << log;
}
}  // namespace
