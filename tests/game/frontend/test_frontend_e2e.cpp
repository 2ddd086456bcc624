// The front end end to end: the test build of the program (a copy in a
// folder of its own per run) on the front-end cart, under the test display,
// driven by GMOR_PRESS. Each screen shows its own colour: the three logos,
// the title, the main menu and the cup menu are told apart by a probe
// pixel of their screenshots. The save note on pak1.mpk is the cart's
// default block byte for byte; a note unlocking cup 2 shows three cup
// items; a note of another version is refused, kept as it was, and shows
// one cup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/frontend.h"

namespace {

Px Colour(u32 rgba) { return {int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF), 255}; }
// A pixel of the 320 x 240 screen (two window pixels per screen pixel).
Px ScreenPx(const Bmp& b, int x, int y) { return b.at(2 * x + 1, 2 * y + 1); }

u32 ScreenColour(const char* name) {
    for (const CartFrontEndScreen& s : Cart_FrontEndScreens())
        if (std::string(s.name) == name) return s.colour;
    return 0;
}

std::string Join(const std::vector<int>& frames) {
    std::string s;
    for (int f : frames) s += (s.empty() ? "" : ",") + std::to_string(f);
    return s;
}

struct ProgramRun {
    TempFolder dir;
    std::string log;
    int rc = -1;
    bool Start(const std::string& ini, std::vector<std::string> env) {
        if (!PlaceProgram(dir, GMOR_FRONTEND_E2E)) return false;
        std::string base = ReadFile(dir / "gmor.ini");
        WriteFile(dir / "gmor.ini", base + ini);
        env.push_back("GMOR_ROM=" GMOR_FRONTEND_E2E_CART);
        rc = RunPlacedProgram(dir, env);
        log = ReadFile(dir / "Data/Logs/gmor.log");
        return true;
    }
    Bmp Shot(int frame) const {
        Bmp b;
        EXPECT_TRUE(LoadBmp(dir / ("shot_" + std::to_string(frame) + ".bmp"), &b)) << frame << "\n" << log;
        return b;
    }
    std::string Pak() const { return ReadFile(dir / "Data/Saves/pak1.mpk"); }
};

std::string NoteBytes() {
    CartBytes b = Cart_FrontEndSaveBlock();
    return std::string(b.begin(), b.end());
}

// The cup items shown as available (normal or lit) at their places.
int CupsAvailable(const Bmp& b) {
    int n = 0;
    for (int i = 0; i < 4; i++) {
        Px p = ScreenPx(b, kCartItemX + kCartItemW / 2, kCartItemY + kCartItemStep * i + kCartItemH / 2);
        n += Near(p, Colour(kCartItemNormal), 8) || Near(p, Colour(kCartItemLit), 8);
    }
    return n;
}

// Power-on without skipping: the console maker's logo, the publisher's
// revealed, the developer's faded in, then the title, in that order. The
// probe looks at (40, 120), which every logo covers.
TEST(FrontEndEndToEnd, TheLogosAndTheTitleFollowInTheirOrder) {
    std::vector<int> frames;
    for (int f = 30; f <= 990; f += 40) frames.push_back(f);
    ProgramRun run;
    ASSERT_TRUE(run.Start("[game]\nskip_intros = 0\n[saves]\npak_screens = 0\n",
                          {"GMOR_EXIT_AFTER=1000", "GMOR_SHOT=" + Join(frames)}));
    ASSERT_EQ(run.rc, 0) << run.log;
    const Px want[] = {Colour(kCartLogoN64Colour), Colour(kCartLogoPublisherColour), Colour(kCartLogoDeveloperColour),
                       Colour(kCartTitleColour)};
    int stage = -1;
    bool seen[4] = {};
    std::string order;
    for (int f : frames) {
        Px p = ScreenPx(run.Shot(f), 40, 120);
        int s = -1;
        for (int k = 0; k < 4; k++)
            if (Near(p, want[k], 8)) s = k;
        order += std::to_string(f) + ":" + (s < 0 ? Str(p) : std::to_string(s)) + " ";
        if (s < 0) continue;
        EXPECT_GE(s, stage) << order;
        stage = s > stage ? s : stage;
        seen[s] = true;
    }
    for (int k = 0; k < 4; k++) EXPECT_TRUE(seen[k]) << k << " " << order << "\n" << run.log;
    // The pak shortcut created the note from the cart's block.
    EXPECT_NE(run.Pak().find(NoteBytes()), std::string::npos);
}

// Intros skipped: Start on the title, the cup on the main menu, the first
// cup, the car select's A: the course intro logs the race set-up.
TEST(FrontEndEndToEnd, MenusFillTheRaceSetupTheCourseIntroGets) {
    ProgramRun run;
    ASSERT_TRUE(run.Start("[game]\nskip_intros = 1\n[saves]\npak_screens = 0\n",
                          {"GMOR_EXIT_AFTER=460", "GMOR_SHOT=120,200,280",
                           "GMOR_PRESS=150:start 160:none 230:a 240:none 310:a 320:none 390:a 400:none"}));
    ASSERT_EQ(run.rc, 0) << run.log;
    EXPECT_TRUE(Near(ScreenPx(run.Shot(120), 40, 120), Colour(kCartTitleColour), 8)) << Str(ScreenPx(run.Shot(120), 40, 120));
    EXPECT_TRUE(Near(ScreenPx(run.Shot(200), 300, 230), Colour(ScreenColour("main menu")), 8))
        << Str(ScreenPx(run.Shot(200), 300, 230));
    Bmp cup = run.Shot(280);
    EXPECT_TRUE(Near(ScreenPx(cup, 300, 230), Colour(ScreenColour("cup menu")), 8)) << Str(ScreenPx(cup, 300, 230));
    EXPECT_EQ(CupsAvailable(cup), 1);
    EXPECT_NE(run.log.find("e2e: race set-up: players 1 type 0 sub 0 cup 0 track 4"), std::string::npos) << run.log;
    EXPECT_NE(run.Pak().find(NoteBytes()), std::string::npos) << "the default note, byte for byte";
}

// A pak from an earlier run with its note changed: a note unlocking cup 2
// shows three cups; a note of another version is refused and kept.
TEST(FrontEndEndToEnd, TheNoteDecidesTheCupsAndAnotherVersionIsKeptUnread) {
    ProgramRun first;
    ASSERT_TRUE(first.Start("[game]\nskip_intros = 1\n[saves]\npak_screens = 0\n", {"GMOR_EXIT_AFTER=60"}));
    ASSERT_EQ(first.rc, 0) << first.log;
    const std::string pak = first.Pak(), note = NoteBytes();
    const size_t at = pak.find(note);
    ASSERT_NE(at, std::string::npos);

    struct Case {
        const char* what;
        size_t offset;
        u32 word;
        const char* press;
        int shot;
        int cups;
        const char* line;
    };
    const Case cases[] = {
        {"cup 2 unlocked", 4, 2, "150:start 160:none 230:a 240:none", 280, 3, nullptr},
        {"another version", 0, kCartSaveVersion + 1,
         "60:dpad_down 70:none 100:dpad_down 110:none 140:a 150:none 240:start 250:none 320:a 330:none", 370, 1,
         "save: note 0 on Controller Pak 1 refused (version 00010003, expected 00010002); kept, not loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = pak;
        for (int i = 0; i < 4; i++) changed[at + c.offset + size_t(i)] = char(c.word >> (24 - 8 * i));
        ProgramRun run;
        ASSERT_TRUE(PlaceProgram(run.dir, GMOR_FRONTEND_E2E));
        mkdir((run.dir / "Data").c_str(), 0755);
        mkdir((run.dir / "Data/Saves").c_str(), 0755);
        WriteFile(run.dir / "Data/Saves/pak1.mpk", changed);
        WriteFile(run.dir / "gmor.ini", ReadFile(run.dir / "gmor.ini") + "[game]\nskip_intros = 1\n[saves]\npak_screens = 0\n");
        run.rc = RunPlacedProgram(run.dir, {"GMOR_ROM=" GMOR_FRONTEND_E2E_CART,
                                            "GMOR_EXIT_AFTER=" + std::to_string(c.shot + 10),
                                            "GMOR_SHOT=" + std::to_string(c.shot), std::string("GMOR_PRESS=") + c.press});
        run.log = ReadFile(run.dir / "Data/Logs/gmor.log");
        ASSERT_EQ(run.rc, 0) << run.log;
        Bmp cup = run.Shot(c.shot);
        EXPECT_TRUE(Near(ScreenPx(cup, 300, 230), Colour(ScreenColour("cup menu")), 8)) << Str(ScreenPx(cup, 300, 230))
                                                                                        << "\n" << run.log;
        EXPECT_EQ(CupsAvailable(cup), c.cups) << run.log;
        if (c.line) {
            EXPECT_NE(run.log.find(c.line), std::string::npos) << run.log;
            EXPECT_TRUE(run.Pak() == changed) << "the refused note is kept as it was";
        }
    }
}

}  // namespace
