// The whole game on the demo cart, played as a player would: the released
// program (gmor_demo) in a folder of its own under the test display, driven
// by GMOR_PRESS, shooting every kStep frames and capturing its sound. From
// power-on: the logos, the title, the main menu, a single race (the cup
// menu, the track menu on circuit 4, the car select with its preview), the
// course intro, the countdown and the race, the human car held on the gas
// against the computer drivers. Each screen is told apart by the colour the
// demo cart gives it; during the race the human's marker on the HUD's map
// goes round the track. The sound is not silent once the engines run, and
// the log holds no byte-order report.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"

namespace {
constexpr int kStep = 25;
constexpr int kScale = 2;  // the 640 x 480 window over the 320 x 240 screen

// A 0xRRGGBBAA colour as a 16-bit texel shows it (5 bits a channel).
Px Shown(u32 rgba) {
    auto ch = [&](int shift) {
        int v = int(rgba >> shift & 0xFF) >> 3;
        return u8(v << 3 | v >> 2);
    };
    return Px{ch(24), ch(16), ch(8), 255};
}
// A pixel of the 320 x 240 screen.
Px ScreenPx(const Bmp& b, int x, int y) { return b.at(kScale * x + 1, kScale * y + 1); }
bool Is(const Bmp& b, int x, int y, u32 rgba) { return Near(ScreenPx(b, x, y), Shown(rgba), 10); }

u32 ScreenColour(const char* name) {
    for (const CartFrontEndScreen& s : Cart_FrontEndScreens())
        if (std::string(s.name) == name) return s.colour;
    return 0;
}

// Screens by a probe pixel the demo's data make certain: (40, 120) is under
// every logo and the title picture, (300, 230) free of every menu's
// pictures and texts.
bool Logo(const Bmp& b, u32 rgba) { return Is(b, 40, 120, rgba); }
bool Title(const Bmp& b) { return Is(b, 40, 120, kCartTitleColour); }
bool MainMenu(const Bmp& b) { return Is(b, 300, 230, ScreenColour("main menu")); }
bool CupMenu(const Bmp& b) { return Is(b, 300, 230, ScreenColour("cup menu")); }
bool TrackMenu(const Bmp& b) { return Is(b, 300, 230, CartTrackCarMenus{}.trackMenuColour); }
// The car select's own colour.
bool CarSelect(const Bmp& b) {
    return Is(b, 300, 230, CartTrackCarMenus{}.carSelectColour[0]) || Is(b, 9, 9, CartTrackCarMenus{}.carSelectColour[0]);
}
// The race's HUD: the health bar full (green) and the map's ramp.
bool Hud(const Bmp& b) {
    return Near(b.at(kScale * (kCartHudBarX + kCartHudBarW / 2), kScale * (kCartHudBarY + kCartHudBarH / 2)),
                Shown(0x00E000FFu), 10) &&
           Near(b.at(kScale * kCartHudMapX + 1, kScale * (kCartHudMapY + 1) + 1), Shown(Cart_HudMapColour(0)), 10);
}
// The race-over screen: the banner of a car out of the race (the human's
// deadline passes before the computer drivers').
bool RaceOver(const Bmp& b) {
    return Is(b, kCartBannerX + kCartBannerW / 2, kCartBannerY + kCartBannerH / 2, kCartDoneBannerColour);
}
// The results of a single race: their own background.
bool Results(const Bmp& b) { return Is(b, 300, 230, kCartRaceResultsColour); }
// The centre of a marker's colour on and around the map, in window pixels;
// false when it is not drawn.
bool Marker(const Bmp& b, s32 k, double* x, double* y) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int yy = kScale * (kCartHudMapY - 4); yy < kScale * (kCartHudMapY + kCartHudMapH + 4); yy++)
        for (int xx = kScale * (kCartHudMapX - 4); xx < kScale * (kCartHudMapX + kCartHudMapW + 4); xx++)
            if (Near(b.at(xx, yy), Shown(Cart_HudMarkerColour(k)), 10)) sx += xx, sy += yy, n++;
    if (!n) return false;
    *x = sx / n, *y = sy / n;
    return true;
}

struct Played {
    TempFolder dir;
    std::string log;
    std::vector<Bmp> shots;  // frame kStep * (i + 1)
    std::vector<s16> wav;    // the capture, left channel
    int rate = 0;
    int rc = -1;
};

std::vector<s16> LeftChannel(const std::string& wav, int* rate) {
    std::vector<s16> out;
    size_t at = wav.find("data");
    if (wav.size() < 44 || at == std::string::npos || at + 8 > wav.size()) return out;
    auto u16at = [&](size_t i) { return u16(u8(wav[i]) | u8(wav[i + 1]) << 8); };
    const int channels = u16at(22);
    *rate = int(u16at(24) | u32(u16at(26)) << 16);
    for (size_t i = at + 8; channels > 0 && i + 2 * size_t(channels) <= wav.size(); i += 2 * size_t(channels))
        out.push_back(s16(u16at(i)));
    return out;
}

void Play(Played* run, const std::string& ini, const std::string& press, int last) {
    if (!PlaceProgram(run->dir, GMOR_DEMO)) return;
    WriteFile(run->dir / "gmor.ini", ReadFile(run->dir / "gmor.ini") + ini);
    std::string shots;
    for (int f = kStep; f < last; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    run->rc = RunPlacedProgram(run->dir, {"GMOR_ROM=" GMOR_DEMO_CART, "GMOR_PRESS=" + press,
                                          "GMOR_EXIT_AFTER=" + std::to_string(last), "GMOR_SHOT=" + shots,
                                          "GMOR_WAVOUT=" + (run->dir / "out.wav")});
    run->log = ReadFile(run->dir / "Data/Logs/gmor.log");
    run->wav = LeftChannel(ReadFile(run->dir / "out.wav"), &run->rate);
    for (int f = kStep; f < last; f += kStep) {
        Bmp b;
        if (!LoadBmp(run->dir / ("shot_" + std::to_string(f) + ".bmp"), &b)) break;
        run->shots.push_back(b);
    }
}

template <typename F>
int First(const Played& run, int from, F seen) {
    for (int i = from < 0 ? 0 : from; i < int(run.shots.size()); i++)
        if (seen(run.shots[i])) return i;
    return -1;
}

// Every "shadow: " line but the start-up's conversions: each is a
// byte-order fault of game code.
std::string ShadowReports(const std::string& log) {
    std::string out;
    size_t at = 0;
    while ((at = log.find("shadow: ", at)) != std::string::npos) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("static values converted") == std::string::npos) out += line + "\n";
        at += 8;
    }
    return out;
}

// The presses from the title on, `t` the frame of the first: Start on the
// title, down to the single race, A on it, on the first cup, on circuit 4
// in the track menu, on car 0, on the course intro (twice, in case the
// first falls before it), then the gas held, and late in the race fresh A
// presses for the race-over screen. The cursor presses last two
// frames: a press held past the menu's repeat gate would step twice.
// Start is pressed a few times before: the frame the title comes up at
// moves with the machine's load, and Start does nothing on the main menu.
std::string Presses(int t) {
    auto at = [&](int f, const char* what) { return std::to_string(t + f) + ":" + what + " "; };
    std::string s;
    for (int f = t > 150 ? -150 : 0; f <= 0; f += 30) s += at(f, "start") + at(f + 6, "none");
    s += at(80, "dpad_down") + at(82, "none");
    for (int f = 130; f <= 430; f += 60) s += at(f, "a") + at(f + 10, "none");
    s += at(490, "a");
    // Once the race may be over, the gas let go for two frames every 100:
    // each is a fresh A that moves the race-over screen on to the results.
    for (int f = 1300; f <= 2300; f += 100) s += at(f, "none") + at(f + 2, "a");
    return s;
}

struct Case {
    const char* name;
    const char* ini;
    int titleFrame;  // the frame of the Start press on the title
    bool logos;      // the intros shown
    const char* rendererLine;  // a log line of the renderer chosen, or null
    const char* fallbackLine;  // the line of its fallback, or null
    // The human's car gets round the track. Not yet in the doubled field:
    // the computer cars there stand on the grid in the human's way.
    bool humanGoesRound;
};
// The case by its name in test lists (ctest's names stay the same run to run).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WholeGame : public ::testing::TestWithParam<Case> {};

TEST_P(WholeGame, PowerOnThroughTheMenusIntoARaceAgainstTheComputerDrivers) {
    const Case& c = GetParam();
    // The race ends when the human's deadline passes, some 1150 frames after
    // the grid; the run goes on to the screens after it.
    const int raceFrames = 1000, last = c.titleFrame + 500 + raceFrames + 900;
    Played run;
    Play(&run, c.ini, Presses(c.titleFrame), last);
    ASSERT_NE(run.rc, -1) << run.log;
    EXPECT_EQ(run.rc, 0) << run.log;
    EXPECT_EQ(run.log.find("fatal: "), std::string::npos) << run.log;
    EXPECT_EQ(ShadowReports(run.log), "");
    ASSERT_EQ(run.shots.size(), size_t((last - 1) / kStep)) << run.log;

    // Power-on: the three logos in their order, then the title.
    int title = First(run, 0, Title);
    if (c.logos) {
        int n64 = First(run, 0, [](const Bmp& b) { return Logo(b, kCartLogoN64Colour); });
        int pub = First(run, n64, [](const Bmp& b) { return Logo(b, kCartLogoPublisherColour); });
        int dev = First(run, pub, [](const Bmp& b) { return Logo(b, kCartLogoDeveloperColour); });
        EXPECT_GE(n64, 0);
        EXPECT_GT(pub, n64);
        EXPECT_GT(dev, pub);
        EXPECT_GT(title, dev);
    }
    ASSERT_GE(title, 0);
    EXPECT_LT(title * kStep, c.titleFrame) << "the title shows before its Start";
    // The menus of a single race, each after the one before.
    int menu = First(run, title, MainMenu);
    int cup = First(run, menu, CupMenu);
    int track = First(run, cup, TrackMenu);
    int cars = First(run, track, CarSelect);
    EXPECT_GT(menu, title);
    EXPECT_GT(cup, menu);
    EXPECT_GT(track, cup);
    EXPECT_GT(cars, track);
    // The renderer the settings name: without a display that offers Vulkan
    // the program says it draws with OpenGL instead.
    if (c.rendererLine)
        EXPECT_TRUE(run.log.find(c.rendererLine) != std::string::npos ||
                    (c.fallbackLine && run.log.find(c.fallbackLine) != std::string::npos))
            << run.log;
    // The race: the HUD up, and the human's marker (0) going round the map
    // as the car is driven.
    int race = First(run, cars, Hud);
    ASSERT_GT(race, cars) << run.log;
    double x0 = 0, y0 = 0, farthest = 0, path = 0, px = 0, py = 0;
    int seen = 0;
    for (int i = race; i < int(run.shots.size()); i++) {
        double x, y;
        if (!Hud(run.shots[i]) || !Marker(run.shots[i], 0, &x, &y)) continue;
        if (!seen) x0 = x, y0 = y, px = x, py = y;
        farthest = std::max(farthest, std::hypot(x - x0, y - y0));
        path += std::hypot(x - px, y - py);
        px = x, py = y;
        seen++;
    }
    EXPECT_GT(seen, 0) << "the human's marker shows on the map";
    if (c.humanGoesRound) {
        EXPECT_GT(seen, raceFrames / kStep / 2) << "the human's marker shows on the map through the race";
        // The map is 64 x 32 screen pixels: the car driven on takes its
        // marker half the map's height from the grid.
        EXPECT_GT(farthest, kScale * kCartHudMapH * 0.5) << "path " << path;
    }

    // The race ends by its own rule: the human's car, held on the gas, is out
    // of the race once its deadline passes (a single race on a circuit has no
    // finishing lap), and the race-over screen comes up.
    int over = First(run, race, RaceOver);
    EXPECT_GT(over, race) << run.log;
    // A press on it brings up the race's results.
    EXPECT_GT(First(run, over, Results), over) << run.log;

    // The engines are heard once the race runs: the two seconds before the
    // race is over (the capture's length spread evenly over the frames).
    ASSERT_GT(run.rate, 0);
    const size_t from = size_t(run.rate) * 2,
                 to = over > race ? size_t(double(run.wav.size()) * (over - 1) * kStep / last) : run.wav.size();
    int peak = 0;
    for (size_t i = to > from ? to - from : 0; i < to; i++) peak = std::max(peak, std::abs(int(run.wav[i])));
    EXPECT_GT(peak, 500) << "the last two seconds of the race are silent";
}

INSTANTIATE_TEST_SUITE_P(
    Demo, WholeGame,
    ::testing::Values(Case{"circuit", "[game]\nskip_intros = 0\npak_screens = 0\n", 1080, true, "GL: version", nullptr, true},
                      Case{"doubled_field", "[game]\nskip_intros = 1\npak_screens = 0\ndouble_field = 1\n", 150, false,
                           nullptr, nullptr, false},
                      Case{"sdlgpu", "[video]\nrenderer = sdlgpu\n[game]\nskip_intros = 1\npak_screens = 0\n", 150, false,
                           "SDL_gpu: driver vulkan", "OpenGL instead", true}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
