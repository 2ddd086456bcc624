// The demo game set up as players set theirs up, each run from power-on on
// the program's test build: the cart image found in the program's folders
// in either swapped byte order among files it refuses; the frames drawn in
// between the game's (or ahead of them) at a frame cap above its rate; the
// sampling profiler over the whole run; the time trial played on a pad and
// a keyboard through SDL; the picture's own settings (the renderer, the
// window's shape and size, the lines drawn, the filters and the
// anti-aliasing) over the developer start's race; a fault's report.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/track.h"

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
// The picture's settings over a race: the developer start's race on circuit
// 4 (the course intro skipped by A), shot in its countdown and just after
// the fake key's frame, in a window of each case's size on each renderer.
// Every check looks at what its setting alone changes in that race's
// picture, against what the other cases' settings leave.
constexpr int kRaceShot = 120, kLaterShot = 170, kRaceLast = 180;

enum class Shape { kBars, kWide, kStretched };

// A case's settings (`ini`, its own [video] keys over the placed ones: 4:3,
// 240 lines, no multisampling, bilinear, no counter) and what they show.
struct PictureCase {
    const char* name;
    bool vulkan = false;  // renderer = sdlgpu
    int width = 640, height = 480;  // the window's
    Shape shape = Shape::kBars;
    const char* ini = "";
    int fakeF11 = 0;      // the frame F11 is pressed at, 0 for none
    bool direct = true;   // Vulkan's one scaled copy onto the window (else GMOR_NO_DIRECT)
    int samples = 1;      // msaa
    bool n64aa = false;
    bool nearest = false;      // texture_filter = 0
    bool windowLines = false;  // internal_height = 0: the window's own lines
    bool counter = false;      // show_fps = 1
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// Where the game's 320 x 240 screen (its 2D: the HUD) lies in a shot: its
// scale in x and y, and its left edge. Kept 4:3 in the middle of a wider
// window but stretched; the 3D view fills the window when wide or stretched.
struct Placement {
    double sx, sy, x0;
};
Placement ScreenIn(const Bmp& b, Shape shape) {
    const double sy = b.h / 240.0;
    if (shape == Shape::kStretched) return {b.w / 320.0, sy, 0.0};
    return {sy, sy, (b.w - 320.0 * sy) / 2.0};
}

// The HUD's map picture where the placement puts it: the colour of its
// third column, which its neighbours' columns a few pixels off do not have.
bool MapAt(const Bmp& b, const Placement& p) {
    const int x = int(p.x0 + (int(kCartHudMapX) + 2.5) * p.sx), y = int((int(kCartHudMapY) + 1.5) * p.sy);
    return Near(b.at(x, y), Shown(Cart_HudMapColour(2)), 10);
}

// The pixels of the window's side areas (left and right of the 4:3 middle)
// in the band above the horizon, below the frame counter's corner, and how
// many of them show the circuit's sky, how many are black.
struct SideAreas {
    int pixels = 0, sky = 0, black = 0;
};
SideAreas Sides(const Bmp& b) {
    SideAreas s;
    const int middle = b.h * 4 / 3, side = (b.w - middle) / 2;
    for (int y = b.h * 12 / 240; y < b.h * 60 / 240; y++)
        for (int x = 0; x < b.w; x++) {
            if (x >= side && x < b.w - side) continue;
            const Px p = b.at(x, y);
            s.pixels++;
            s.sky += SkyPx(p, kCartDemoCircuit);
            s.black += p.r < 8 && p.g < 8 && p.b < 8;
        }
    return s;
}

// The k x k blocks of the lower half of a shot (the road, the cars) not of
// one colour, counted from the picture's left edge x0: none when every
// pixel of the game's picture is a whole block of window pixels, shown
// unsmoothed.
int MixedBlocks(const Bmp& b, int x0, int k) {
    int n = 0;
    for (int by = b.h / 2 / k; by < b.h / k; by++)
        for (int bx = 0; x0 + (bx + 1) * k <= b.w - x0; bx++) {
            const int x = x0 + bx * k, y = by * k;
            const Px c = b.at(x, y);
            bool mixed = false;
            for (int j = 0; j < k && !mixed; j++)
                for (int i = 0; i < k && !mixed; i++) mixed = !Near(b.at(x + i, y + j), c, 0);
            n += mixed;
        }
    return n;
}

// Pixels of the lower half between the human's car's red and the road's
// grey (a quarter to three quarters of the way, on the line between them):
// the car's edges blended with the road by anti-aliasing. No element of the
// race has such a colour of its own.
int EdgeBlends(const Bmp& b) {
    const u32 car = Cart_DemoBodyColour(0);
    const double a[3] = {double(car >> 24 & 0xFF), double(car >> 16 & 0xFF), double(car >> 8 & 0xFF)};
    const double g[3] = {double(kCartTrackRoadRgb >> 16 & 0xFF), double(kCartTrackRoadRgb >> 8 & 0xFF),
                         double(kCartTrackRoadRgb & 0xFF)};
    double v[3], vv = 0;
    for (int i = 0; i < 3; i++) v[i] = a[i] - g[i], vv += v[i] * v[i];
    int n = 0;
    for (int y = b.h / 2; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            const Px p = b.at(x, y);
            const double q[3] = {p.r - g[0], p.g - g[1], p.b - g[2]};
            const double t = (q[0] * v[0] + q[1] * v[1] + q[2] * v[2]) / vv;
            if (t < 0.25 || t > 0.75) continue;
            double off = 0;
            for (int i = 0; i < 3; i++) off += (q[i] - t * v[i]) * (q[i] - t * v[i]);
            n += off < 12.0 * 12.0;
        }
    return n;
}

// The colours of the sky band's pixels in the 4:3 middle: the sky's 32 x 32
// texels spread over the walls show as a few dozen flat colours under the
// nearest texel, and as gradients of many more filtered.
int SkyColours(const Bmp& b) {
    std::vector<u32> seen;
    const int middle = b.h * 4 / 3, side = (b.w - middle) / 2;
    for (int y = b.h * 20 / 240; y < b.h * 80 / 240; y++)
        for (int x = side; x < b.w - side; x++) {
            const Px p = b.at(x, y);
            seen.push_back(u32(p.r) << 16 | u32(p.g) << 8 | p.b);
        }
    std::sort(seen.begin(), seen.end());
    return int(std::unique(seen.begin(), seen.end()) - seen.begin());
}

// The frame counter's yellow digits in the window's top left corner.
int CounterPixels(const Bmp& b) {
    int n = 0;
    for (int y = 0; y < b.h / 20; y++)
        for (int x = 0; x < b.w / 16; x++) n += Near(b.at(x, y), Px{255, 255, 51, 255}, 8);
    return n;
}

class WholeGamePicture : public testing::TestWithParam<PictureCase> {};

TEST_P(WholeGamePicture, TheRaceIsDrawnAsThePicturesSettingsAsk) {
    const PictureCase& c = GetParam();
    Played run;
    const std::string ini = std::string(kQuietStart) + "[video]\nwindow_width = " + std::to_string(c.width) +
                            "\nwindow_height = " + std::to_string(c.height) + "\n" + c.ini +
                            (c.vulkan ? "renderer = sdlgpu\n" : "");
    std::vector<std::string> env = {"GMOR_BOOT=type=1,track=4"};
    if (c.fakeF11) env.push_back("GMOR_FAKEKEY=" + std::to_string(c.fakeF11) + ":F11");
    if (!c.direct) env.push_back("GMOR_NO_DIRECT=1");
    PlayProgramAt(&run, GMOR_DEMO_PLAYERS, env, ini, "0:none 60:a 64:none 90:a 94:none", kRaceLast,
                  {kRaceShot, kLaterShot});
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t(2)) << run.log;
    const Bmp& race = run.shots[0];
    ASSERT_EQ(race.w, c.width);
    ASSERT_EQ(race.h, c.height);
    if (c.vulkan) {
        EXPECT_NE(run.log.find(VulkanDevicePresent() ? "video: the SDL_gpu renderer (Vulkan)\n"
                                                     : "video: no Vulkan for the SDL_gpu renderer ("),
                  std::string::npos)
            << run.log;
    }

    // The window's shape: the HUD where the shape puts the 320 x 240 screen,
    // and the side areas of a wide window black bars or the race's 3D view,
    // its sky above the horizon.
    EXPECT_TRUE(MapAt(race, ScreenIn(race, c.shape))) << "the HUD's map, placed for the shape";
    if (c.width * 3 > c.height * 4) {
        const SideAreas s = Sides(race);
        if (c.shape == Shape::kBars) {
            EXPECT_EQ(s.black, s.pixels) << "side bars";
        } else {
            EXPECT_GE(s.sky * 10, s.pixels * 7) << "the sky in the side areas: " << s.sky << " of " << s.pixels;
        }
    }

    // The lines the game is drawn at: 240 lines shown unsmoothed are whole
    // blocks of window lines; the window's own lines break them at every
    // edge of the 3D view; the N64 resolve's smoothing scales its picture to
    // the window softened.
    const int k = c.height / 240;
    const int mixed = MixedBlocks(race, c.shape == Shape::kBars ? (c.width - c.height * 4 / 3) / 2 : 0, k);
    if (c.windowLines) {
        EXPECT_GT(mixed, 500) << "the picture's detail at " << c.height << " lines";
    } else if (c.n64aa) {
        EXPECT_GT(mixed, 1000) << "the N64 resolve's softened picture";
    } else {
        EXPECT_EQ(mixed, 0) << "each of the 240 lines " << k << " window lines";
    }

    // Anti-aliasing: the car's edges blended with the road, none without.
    const int blends = EdgeBlends(race);
    if (c.samples > 1) {
        EXPECT_GT(blends, 50) << "the car's edges anti-aliased";
    } else {
        EXPECT_EQ(blends, 0) << "hard edges without multisampling";
    }
    if (c.n64aa) {
        EXPECT_TRUE(HasLine(run.log, "N64 AA: VI resolve ready")) << run.log;
    }

    // The texture filter over the sky's texels.
    const int colours = SkyColours(race);
    if (c.nearest) {
        EXPECT_LT(colours, 200) << "the nearest texel: flat steps";
    } else {
        EXPECT_GT(colours, 400) << "filtered texels: gradients";
    }

    // The frame counter in the corner.
    EXPECT_EQ(CounterPixels(race) > 20, c.counter) << CounterPixels(race);

    // F11: the window goes fullscreen on the test display (its size) and the
    // choice is kept in the settings.
    const Bmp& later = run.shots[1];
    const bool fullscreen = later.w != c.width || later.h != c.height;
    EXPECT_EQ(fullscreen, c.fakeF11 != 0) << later.w << " x " << later.h;
    EXPECT_EQ(ReadFile(run.dir / "gmor.ini").find("\nfullscreen = 1\n") != std::string::npos, c.fakeF11 != 0);
}

// The window's settings on OpenGL and Vulkan; the settings each case turns
// on without a check of their own (anisotropy, three-point filtering, the
// draw distance, clean cut-outs, the sky's seams as the console's) are
// drawn through too, under every other check.
INSTANTIATE_TEST_SUITE_P(
    Demo, WholeGamePicture,
    testing::Values(
        PictureCase{.name = "opengl_wide_n64_aa", .width = 854, .height = 480, .shape = Shape::kWide,
                    .ini = "widescreen = 1\nmsaa = 4\nn64_aa = 1\nshow_fps = 1\nanisotropy = 8\n"
                           "texture_filter = 2\ndraw_distance = 4\n",
                    .samples = 4, .n64aa = true, .counter = true},
        PictureCase{.name = "opengl_stretched_nearest", .width = 854, .height = 480, .shape = Shape::kStretched,
                    .ini = "stretch = 1\nmsaa = 2\ntexture_filter = 0\nseamless_sky = 0\nedge_fill = 1\n",
                    .samples = 2, .nearest = true},
        PictureCase{.name = "opengl_window_lines_then_fullscreen", .width = 1280, .height = 960,
                    .ini = "internal_height = 0\n", .fakeF11 = 130, .windowLines = true},
        PictureCase{.name = "sdlgpu_wide_n64_aa", .vulkan = true, .width = 854, .height = 480, .shape = Shape::kWide,
                    .ini = "widescreen = 1\nmsaa = 4\nn64_aa = 1\nshow_fps = 1\nanisotropy = 8\n"
                           "texture_filter = 2\ndraw_distance = 4\n",
                    .samples = 4, .n64aa = true, .counter = true},
        PictureCase{.name = "sdlgpu_bars_through_the_window", .vulkan = true, .width = 854, .height = 480,
                    .ini = "msaa = 4\ntexture_filter = 0\nshow_fps = 1\n", .direct = false, .samples = 4,
                    .nearest = true, .counter = true}),
    [](const testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });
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
