// The race flow's test build, played as a player would: the developer start
// into a race on circuit 4, the course intro ended by a press, the
// countdown's start pictures, the race with its HUD, Start for the pause,
// and quitting to the main menu. The program shoots every 20 frames; each
// screen must show in order, told apart by its own colour at its own place,
// and the race's enter logs that the countdown went through its steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_ui.h"
#include "tools/mkcart/frontend.h"

namespace {
constexpr int kStep = 20, kLast = 700;
constexpr int kScale = 2;  // the 640 x 480 window over the 320 x 240 screen

// A 0xRRGGBBAA colour as a 16-bit texel shows it (5 bits a channel).
Px Shown(u32 rgba) {
    auto ch = [&](int shift) {
        int v = int(rgba >> shift & 0xFF) >> 3;
        return u8(v << 3 | v >> 2);
    };
    return Px{ch(24), ch(16), ch(8), 255};
}

// The centre of a screen rectangle in the window.
Px At(const Bmp& b, int x, int y, int w, int h) { return b.at(kScale * (x + w / 2), kScale * (y + h / 2)); }

// True when the colour shows anywhere inside the screen rectangle.
bool Inside(const Bmp& b, u32 rgba, int x, int y, int w, int h) {
    for (int yy = kScale * y; yy < kScale * (y + h); yy++)
        for (int xx = kScale * x; xx < kScale * (x + w); xx++)
            if (Near(b.at(xx, yy), Shown(rgba), 8)) return true;
    return false;
}

struct Played {
    std::string log;
    std::vector<Bmp> shots;  // frame kStep * (i + 1)
    int rc = -1;
};

Played Play(const char* boot, const char* press) {
    Played run;
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_RACE_FLOW_E2E)) return run;
    std::string shots;
    for (int f = kStep; f < kLast; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    run.rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_RACE_FLOW_E2E_CART, boot, std::string("GMOR_PRESS=") + press,
                                    "GMOR_EXIT_AFTER=" + std::to_string(kLast), "GMOR_SHOT=" + shots});
    run.log = ReadFile(dir / "Data/Logs/gmor.log");
    for (int f = kStep; f < kLast; f += kStep) {
        Bmp b;
        if (!LoadBmp(dir / ("shot_" + std::to_string(f) + ".bmp"), &b)) break;
        run.shots.push_back(b);
    }
    return run;
}

// The first shot from `from` on that passes `seen`; -1 when none does.
template <typename F>
int First(const Played& run, int from, F seen) {
    for (int i = from < 0 ? 0 : from; i < int(run.shots.size()); i++)
        if (seen(run.shots[i])) return i;
    return -1;
}

bool Intro(const Bmp& b) {
    return Near(At(b, kCartIntroNameX, kCartIntroNameY, kCartIntroNameW, kCartIntroNameH),
                Shown(Cart_IntroNameColour(4)), 8) &&
           Near(At(b, kCartIntroPicX, kCartIntroPicY, kCartIntroPicW, kCartIntroPicH), Shown(kCartIntroPicColour), 8);
}
bool StartPicture(const Bmp& b) {
    Px p = At(b, kCartStartPicX, kCartStartPicY, kCartStartPicW, kCartStartPicH);
    for (u32 c : {kCartStart3Colour, kCartStart2Colour, kCartStart1Colour})
        if (Near(p, Shown(c), 8)) return true;
    return false;
}
// The first player's bar stands where the layout of that many players has
// it: alone, by the screen's left edge; in split screen, in the first view.
bool Hud(const Bmp& b, int players) {
    const CartHudView v = Cart_HudView(players, 0);
    const int x = players == 1 ? kCartHudBarX : v.x + kCartHudViewBarX;
    const int y = players == 1 ? kCartHudBarY : v.y + kCartHudViewBarY;
    bool bar = Near(At(b, x, y, kCartHudBarW, kCartHudBarH), Shown(kCartHudBarColour), 8);
    // The map's ramp: its left and right columns, and a human's marker on it.
    bool map = Near(b.at(kScale * kCartHudMapX + 1, kScale * (kCartHudMapY + 1) + 1), Shown(Cart_HudMapColour(0)), 8) &&
               Near(b.at(kScale * (kCartHudMapX + kCartHudMapW) - 2, kScale * (kCartHudMapY + 1) + 1),
                    Shown(Cart_HudMapColour(kCartHudMapW - 1)), 8);
    bool marker = Inside(b, Cart_HudMarkerColour(0), kCartHudMapX - 2, kCartHudMapY - 2, kCartHudMapW + 4,
                         kCartHudMapH + 4);
    return bar && map && marker;
}
// The race under way: the HUD up and the start pictures gone.
bool Racing(const Bmp& b, int players) { return Hud(b, players) && !StartPicture(b); }
bool Paused(const Bmp& b) {
    return Near(At(b, kCartPauseBackX, kCartPauseBackY, kCartPauseBackW, kCartPauseBackH), Shown(kCartPauseBackColour),
                8);
}
bool MainMenu(const Bmp& b) {
    for (const CartFrontEndScreen& s : Cart_FrontEndScreens())
        if (std::string(s.name) == "main menu") return Near(b.at(9, 9), Shown(s.colour), 8);
    return false;
}

TEST(RaceFlowEndToEnd, IntroCountdownRacePauseAndQuitToTheMainMenu) {
    // A ends the intro (pressed twice, in case the first falls before it);
    // Start pauses; down, A: quit; down, A: yes.
    Played run = Play("GMOR_BOOT=type=1,track=4,players=1,car=0",
                   "40:a 46:none 100:a 106:none 470:start 476:none 520:dpad_down 526:none 560:a 566:none "
                   "600:dpad_down 606:none 640:a 646:none");
    ASSERT_NE(run.rc, -1) << run.log;
    EXPECT_EQ(run.rc, 0) << run.log;
    EXPECT_EQ(run.log.find("fatal: "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("race-flow-e2e: mode 28 after start step 3, humans 1"), std::string::npos) << run.log;
    ASSERT_EQ(run.shots.size(), size_t(kLast / kStep - 1)) << run.log;
    int intro = First(run, 0, Intro);
    int count = First(run, intro, StartPicture);
    int race = First(run, count, [](const Bmp& b) { return Racing(b, 1); });
    int pause = First(run, race, Paused);
    int menu = First(run, pause, MainMenu);
    EXPECT_GE(intro, 0);
    EXPECT_GT(count, intro);
    EXPECT_GT(race, count);
    EXPECT_GT(pause, race);
    EXPECT_GT(menu, pause);
}

TEST(RaceFlowEndToEnd, TheHudShowsItsBarMapAndMarkersForOneAndTwoPlayers) {
    const struct {
        const char* boot;
        int players;
    } cases[] = {{"GMOR_BOOT=type=1,track=4,players=1", 1}, {"GMOR_BOOT=type=3,sub=3,track=4,players=2", 2}};
    for (const auto& c : cases) {
        const char* boot = c.boot;
        const int players = c.players;
        SCOPED_TRACE(boot);
        Played run = Play(boot, "40:a 46:none 100:a 106:none");
        ASSERT_NE(run.rc, -1) << run.log;
        EXPECT_EQ(run.rc, 0) << run.log;
        EXPECT_EQ(run.log.find("fatal: "), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("race-flow-e2e: mode 28 after start step 3"), std::string::npos) << run.log;
        int count = First(run, 0, StartPicture);
        int race = First(run, count, [players](const Bmp& b) { return Racing(b, players); });
        EXPECT_GE(count, 0);
        EXPECT_GT(race, count);
    }
}

}  // namespace
