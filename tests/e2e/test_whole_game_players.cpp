// The multiplayer games on the demo cart, played from power-on by two to
// four players: the program's test build gmor_demo_players (controllers 2
// to 4 scripted beside the keyboard's controller 1, the game's clock one
// frame a game frame, so that the presses land on their screens whatever
// the machine's pace). Through the main menu's multiplayer item, the
// player count, the game kind, the track and every player's car into the
// race in split screen: each view shows its own player's car from behind,
// cut off at the view's border; bomb tag shows its bomb, the team flag game
// its flags, and with two players each human's two computer teammates
// (an attacker and a defender) play beside it on the arena's infield,
// their markers on the map their own. Pads plugged in beyond the players
// take no view: two players
// with four pads play as two (its run stops a few seconds into the race,
// the ThreadSanitizer run's case). Bomb tag plays its first round to its
// end: its results, paged down and back up, then the second round's course
// intro. The two players' team game plays to its time limit, the L button
// hiding each view's HUD and bringing it back on the way: the team
// results, the winning team's total lit, then the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_game_objects.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/demo.h"

namespace {
// A view of the 320 x 240 screen, as the split-screen layout has it.
struct View {
    int x, y, w, h;
};
// Two players: one above the other; three and four: the quarters.
std::vector<View> Views(int players) {
    if (players == 2) return {{0, 0, 320, 120}, {0, 120, 320, 120}};
    std::vector<View> v = {{0, 0, 160, 120}, {160, 0, 160, 120}, {0, 120, 160, 120}, {160, 120, 160, 120}};
    v.resize(size_t(players));
    return v;
}

// The chase camera puts the player's own car in the bottom middle of the
// view, the car's body 48 screen pixels wide at the least: a fifth of the
// box under it in the car's colour.
constexpr int kCarHalf = 24, kCarRows = 30;
bool OwnCar(const Bmp& b, const View& v, u32 rgba) {
    const int cx = v.x + v.w / 2, bottom = v.y + v.h;
    return CountOf(b, rgba, cx - kCarHalf, cx + kCarHalf, bottom - kCarRows, bottom) >= 2 * kCarHalf * kCarRows / 5;
}
// The car stands on the view's lower border and the view's scissor cuts it
// there: its colour fills the view's last row under it and not the first
// row of the view below.
bool CutAtBorder(const Bmp& b, const View& v, u32 rgba) {
    const int cx = v.x + v.w / 2, bottom = v.y + v.h;
    return CountOf(b, rgba, cx - kCarHalf, cx + kCarHalf, bottom - 1, bottom) >= kCarHalf &&
           CountOf(b, rgba, cx - kCarHalf, cx + kCarHalf, bottom, bottom + 1) <= 2;
}

// Each view's own HUD, at its place within the view: the health bar full
// (its colour filling its box; no car, road or sky of the demo shows it)
// and the numbers of its top line (place, cars left, speed: a glyph cell
// each, in the HUD font's colour, which no other picture of the race has).
bool ViewHud(const Bmp& b, int players, int p) {
    const CartHudView v = Cart_HudView(players, p);
    const int x = v.x + kCartHudViewBarX, y = v.y + kCartHudViewBarY;
    const int bar = CountOf(b, kCartHudBarColour, x, x + kCartHudBarW, y, y + kCartHudBarH);
    const int top = v.y + kCartHudViewTopY;
    const int digits = CountOf(b, kCartHudTextColour, v.x, v.x + v.w, top, top + 8);
    return bar >= kCartHudBarW * kCartHudBarH * 3 / 4 && digits >= 3 * kCartHudGlyphW * 8;
}

// A car in sight somewhere in its view: a tenth of its grid size.
constexpr int kInSight = 150;
// The countdown's 3 s (and the camera's swing behind the car before it).
constexpr int kCountdownShots = 6;

// Every player's view: its own car (the view below cut at its border).
bool SplitScreen(const Bmp& b, const std::vector<u32>& cars) {
    const std::vector<View> views = Views(int(cars.size()));
    for (size_t p = 0; p < views.size(); p++) {
        if (!OwnCar(b, views[p], cars[p])) return false;
        if (views[p].y + views[p].h < 240 && !CutAtBorder(b, views[p], cars[p])) return false;
    }
    return true;
}

bool PlayersMenu(const Bmp& b) { return Is(b, 300, 230, ScreenColour("players and game kind")); }
bool CarSelectOf(const Bmp& b, int players) {
    return Is(b, 300, 230, CartTrackCarMenus{}.carSelectColour[players - 1]);
}

enum Kind { kArena = 0, kBombTag = 1, kTeam = 2, kCircuit = 3 };
// What a run plays past the race's opening seconds.
enum Tail {
    kOpening,    // nothing more
    kBombRound,  // the first round to its end, its results, the next round's course intro
    kTeamEnd,    // the team game to its time limit, the HUD toggled on the way, the results
};

struct Case {
    const char* name;
    int players;
    Kind kind;
    // The car each player's view shows: every player confirms the car its
    // cursor starts on. A fresh set-up holds car p for player p (no two
    // players may take one car); in the team game players 1 and 2 drive
    // player 1's car, players 3 and 4 player 3's.
    std::vector<s32> cars;
    // Controllers plugged in: the players' and, beyond them, pads nobody
    // presses, which take no view and draw nothing.
    int pads;
    // The run's last frame: some seconds into the race, or the start only.
    int last;
    Tail tail = kOpening;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The frames of the way in. The title is up by frame 100 (no intros);
// Start a few times, then down to the multiplayer item and A; the player
// count's cursor starts on two players, the game kind's on the arena. Menu
// presses 30 frames apart, each held two frames: the menus take one step
// per press behind their repeat gate.
constexpr int kCountMenu = 400, kKindMenu = 500, kTrackMenu = 600, kCarSelect = 660, kRaceBy = 1000;
// Some 25 s of the game; the start only: the countdown and some 8 s on (the
// ThreadSanitizer run's case, whose frames are slow). The start's dust hides
// each car for some 3 s as its wheels spin up, so a shorter run would have
// no half of its race's shots with every car in sight.
constexpr int kLast = 1700, kStartOnly = 1600;

std::string Press(int f, const char* what, int hold = 2) { return PressAt(f, 0, what) + PressAt(f, hold, "none"); }

// Bomb tag's round is over by kRoundOver (the third human blown up some
// 80 s after the green light, by frame 5800 in the runs measured): A there
// for the race-over screen; the results are up by kTagResults, past their
// input gate; down a page, up again, and A for the next round's course
// intro, which shows by kTagLast.
constexpr int kRoundOver = 6300, kTagResults = kRoundOver + 500, kTagNext = kTagResults + 30, kTagPrev = kTagNext + 60,
              kTagContinue = kTagPrev + 60, kTagLast = kTagContinue + 300;
// The team game's race clock starts at the green light, frame kGreen; the
// time limit (5:00, 18000 frames) ends the game at kTimeUp and opens the
// team results; A there once their input gate is past, and the main menu
// shows by kTeamLast. On the way, at each frame of
// kHudToggles, L hides the HUD and 60 frames later shows it again.
constexpr int kGreen = 1070, kTimeUp = kGreen + 18000, kTeamContinue = kTimeUp + 150, kTeamLast = kTeamContinue + 200;
constexpr int kHudToggles[] = {3000, 9000, 15000};

std::string FirstPlayer(const Case& c) {
    std::string s;
    for (int f = 100; f <= 160; f += 30) s += Press(f, "start", 6);
    for (int i = 0; i < 3; i++) s += Press(250 + 30 * i, "dpad_down");
    s += Press(360, "a", 10);
    for (int i = 0; i < c.players - 2; i++) s += Press(kCountMenu + 30 * i, "dpad_down");
    s += Press(kCountMenu + 60, "a", 10);
    // The game kind from the arena: bomb tag and the team game below it, the
    // circuit race (two players only) one up, round the end.
    if (c.kind == kCircuit) s += Press(kKindMenu, "dpad_up");
    for (int i = 0; i < int(c.kind) && c.kind != kCircuit; i++) s += Press(kKindMenu + 30 * i, "dpad_down");
    s += Press(kKindMenu + 60, "a", 10);
    s += Press(kTrackMenu, "a", 10);
    // The car: the first; A again for the course intro; then the gas held
    // through the race, but in bomb tag.
    s += Press(kCarSelect + 20, "a", 10);
    s += Press(kCarSelect + 140, "a", 10);
    if (c.tail == kBombRound) {
        s += Press(kRoundOver, "a", 10);
        s += Press(kTagNext, "dpad_down");
        s += Press(kTagPrev, "dpad_up");
        s += Press(kTagContinue, "a", 10);
        return s;
    }
    s += PressAt(kRaceBy - 100, 0, "a");
    if (c.tail == kTeamEnd) {
        // L with the gas held; A pressed anew on the results.
        for (int f : kHudToggles)
            for (int at : {f, f + 60}) s += PressAt(at, 0, "a+l") + PressAt(at, 2, "a");
        s += PressAt(kTeamContinue - 10, 0, "none") + Press(kTeamContinue, "a", 10);
    }
    return s;
}
// Controllers 2 to 4: A on the player's car, then the gas, but in bomb tag:
// two cars held against each other by their gas would hand the bomb to and
// fro, each pass lengthening its fuse, and the round would not end; a car
// that stands keeps the bomb a computer driver hands it till it goes off.
std::string OtherPlayer(const Case& c) {
    std::string s = PressAt(1, 0, "none");
    s += Press(kCarSelect + 50, "a", 10);
    if (c.tail != kBombRound) s += PressAt(kRaceBy - 100, 0, "a");
    return s;
}

// The frames a run shoots: every kStep frames through the race's opening
// seconds, then where its tail shows what it plays.
std::vector<int> ShotFrames(const Case& c) {
    std::vector<int> f = FramesFrom(kStep, std::min(c.last, kLast) - 1, kStep);
    auto add = [&](const std::vector<int>& more) { f.insert(f.end(), more.begin(), more.end()); };
    if (c.tail == kBombRound) add(FramesFrom(kRoundOver - 100, c.last - 1, kStep));
    if (c.tail == kTeamEnd) {
        for (int t : kHudToggles) add({t - 10, t + 30, t + 90});
        add(FramesFrom(kTimeUp - 100, c.last - 1, kStep));
    }
    return f;
}


// The shot of the first frame at or after f.
int ShotAt(const std::vector<int>& frames, int f) {
    return int(std::lower_bound(frames.begin(), frames.end(), f) - frames.begin());
}

// ---- Bomb tag's results: their own background, the round's banner, four
// lines of the ranking from the page's first entry on.
bool BombResults(const Bmp& b) { return Is(b, 300, 230, kCartBombResultsColour); }
// The cart's banners lie as rounds 3, 1, 2.
bool TagBanner(const Bmp& b, int round) {
    const u32 rgba = Cart_RecordsPicColour(kCartTagBannerTex + 2 * (round % 3));
    return CountOf(b, rgba, kCartTagBannerX, kCartTagBannerX + kCartTagBannerW, kCartTagBannerY,
                   kCartTagBannerY + kCartTagBannerH) == kCartTagBannerW * kCartTagBannerH;
}
// A line as it shows: its name's glyphs (text row l), its three cells'
// (each right-aligned at its edge on the line's y), its row icon. An empty
// entry shows nothing of these.
struct TagLine {
    int name = 0, cells[3] = {};
    bool icon = false;
    bool operator==(const TagLine&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TagLine& t) {
    return os << "{name " << t.name << ", cells " << t.cells[0] << " " << t.cells[1] << " " << t.cells[2]
              << (t.icon ? ", icon}" : "}");
}
// The cells are clear of one another: at most five glyphs each.
constexpr int kCellWidth = 40;
std::vector<TagLine> TagPage(const Bmp& b) {
    std::vector<TagLine> page(4);
    for (int l = 0; l < 4; l++) {
        TagLine& t = page[size_t(l)];
        const int y = kCartTagLineY + kCartTagLineStep * l;
        t.name = RowCells(b, kCartBombResultsColour, l);
        for (int k = 0; k < 3; k++)
            t.cells[k] =
                InkCells(b, kCartBombResultsColour, kCartTagCellEdges[k] - kCellWidth, kCartTagCellEdges[k], y + 4);
        t.icon = CountOf(b, kCartTagIconColour, kCartTagIconX, kCartTagIconX + kCartTagIconSize, y,
                         y + kCartTagIconSize) == kCartTagIconSize * kCartTagIconSize;
    }
    return page;
}
const int kPlayerName = Glyphs("PLAYER 1"), kComputerName = Glyphs("CPU 4");

// ---- The team results: their own background, a line per slot, the two
// teams' totals right-aligned at the last cell's edge (the leader's lit).
bool TeamResults(const Bmp& b) { return Is(b, 300, 230, kCartTeamResultsColour); }
// The main menu with its cursor on the multiplayer item (item 3 lit).
bool MultiplayerLit(const Bmp& b) {
    return MainMenu(b) &&
           Is(b, kCartItemX + kCartItemW / 2, kCartItemY + 3 * kCartItemStep + kCartItemH / 2, kCartItemLit);
}
constexpr int kTeamLineY[4] = {92, 111, 155, 175}, kTeamTotalY[2] = {129, 191};
constexpr u32 kCellColour = 0xC0C0C0FFu;  // the cells' style
int TotalPixels(const Bmp& b, int team, u32 rgba) {
    return InkPixels(b, rgba, kCartTagCellEdges[2] - kCellWidth, kCartTagCellEdges[2], kTeamTotalY[team] + 4);
}

// Bomb tag's first round over: its results (the first round's banner, the
// next round's number, the ranked lines of the slots that scored, a human
// among the first four), a page down (each line shows the entry that stood
// below it), up again, and A: the next round's course intro of the arena.
void ExpectTheRoundsResults(const Played& run, const std::vector<int>& frames, s32 arena) {
    int shown = -1;
    for (int i = ShotAt(frames, kRoundOver); i < ShotAt(frames, kTagNext); i++)
        if (BombResults(run.shots[size_t(i)])) shown = i;
    ASSERT_GE(shown, 0) << "the bomb-tag results by frame " << kTagNext;
    const Bmp& b = run.shots[size_t(shown)];
    EXPECT_TRUE(TagBanner(b, 1)) << "the first round's banner";
    EXPECT_EQ(RowCells(b, kCartBombResultsColour, 4), Glyphs("ROUND 2")) << "the next round's number";
    const std::vector<TagLine> first = TagPage(b);
    int listed = 0, humans = 0;
    for (int l = 0; l < 4; l++) {
        const TagLine& t = first[size_t(l)];
        if (t == TagLine{}) continue;
        EXPECT_EQ(listed, l) << "line " << l << " listed below an empty one";
        listed++;
        humans += t.name == kPlayerName;
        EXPECT_TRUE(t.name == kPlayerName || t.name == kComputerName) << "line " << l << " " << t;
        EXPECT_TRUE(t.icon && t.cells[0] > 0 && t.cells[1] > 0 && t.cells[2] > 0) << "line " << l << " " << t;
    }
    EXPECT_GE(humans, 1) << "the first page holds a human's line";

    const int next = ShotAt(frames, kTagNext + 10), prev = ShotAt(frames, kTagPrev + 10);
    ASSERT_TRUE(BombResults(run.shots[size_t(next)]) && BombResults(run.shots[size_t(prev)]));
    const std::vector<TagLine> second = TagPage(run.shots[size_t(next)]);
    EXPECT_NE(second, first) << "a page down";
    for (int l = 0; l < 3; l++) EXPECT_EQ(second[size_t(l)], first[size_t(l) + 1]) << "line " << l << " a page down";
    EXPECT_EQ(TagPage(run.shots[size_t(prev)]), first) << "a page up again";

    EXPECT_GE(First(run, ShotAt(frames, kTagContinue), [arena](const Bmp& s) { return CourseIntro(s, arena); }), 0)
        << "the second round's course intro";
}

// L in the race: both views' HUDs gone, and back with L again.
void ExpectTheHudToggled(const Played& run, const std::vector<int>& frames) {
    for (int t : kHudToggles)
        for (int p = 0; p < 2; p++) {
            EXPECT_TRUE(ViewHud(run.shots[size_t(ShotAt(frames, t - 10))], 2, p)) << "view " << p << " frame " << t;
            EXPECT_FALSE(ViewHud(run.shots[size_t(ShotAt(frames, t + 30))], 2, p)) << "view " << p << " frame " << t;
            EXPECT_TRUE(ViewHud(run.shots[size_t(ShotAt(frames, t + 90))], 2, p)) << "view " << p << " frame " << t;
        }
}

// The team game to its time limit: the race up to it, then the results
// (a line per slot: the two humans' and their teammates', each with its
// three cells; the two totals, the leader's lit), and A: the main menu,
// its multiplayer item lit, as no value of the humans' own cars passes the
// demo's stored team records (20, 30 and 40 points: their computer
// teammates take and bring back the flags).
void ExpectTheTeamResults(const Played& run, const std::vector<int>& frames) {
    const int before = ShotAt(frames, kTimeUp - 100);
    EXPECT_TRUE(ViewHud(run.shots[size_t(before)], 2, 0)) << "the race just before the limit";
    int shown = -1;
    for (int i = before; i < ShotAt(frames, kTeamContinue); i++)
        if (TeamResults(run.shots[size_t(i)])) shown = shown < 0 ? i : shown;
    ASSERT_GE(shown, 0) << "the team results by frame " << kTeamContinue;
    EXPECT_LE(frames[size_t(shown)], kTimeUp + 100) << "the results at the limit";
    const Bmp& b = run.shots[size_t(ShotAt(frames, kTeamContinue) - 1)];
    ASSERT_TRUE(TeamResults(b));
    const char* const names[4] = {"PLAYER 1", "AI TEAM", "PLAYER 2", "AI TEAM"};
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(RowCells(b, kCartTeamResultsColour, r), Glyphs(names[r])) << "row " << r;
        for (int k = 0; k < 3; k++)
            EXPECT_GT(InkCells(b, kCartTeamResultsColour, kCartTagCellEdges[k] - kCellWidth, kCartTagCellEdges[k],
                               kTeamLineY[r] + 4),
                      0)
                << "line " << r << " cell " << k;
    }
    const bool lit[2] = {TotalPixels(b, 0, kCartTextHighlight) > 0, TotalPixels(b, 1, kCartTextHighlight) > 0};
    const bool plain[2] = {TotalPixels(b, 0, kCellColour) > 0, TotalPixels(b, 1, kCellColour) > 0};
    EXPECT_NE(lit[0], lit[1]) << "one team's total lit";
    EXPECT_TRUE(plain[0] == !lit[0] && plain[1] == !lit[1]) << "the other's plain";
    EXPECT_GE(First(run, ShotAt(frames, kTeamContinue), MultiplayerLit), 0) << "the main menu";
}

class WholeGamePlayers : public ::testing::TestWithParam<Case> {};

TEST_P(WholeGamePlayers, PowerOnThroughTheMenusIntoTheSplitScreenGame) {
    const Case& c = GetParam();
    std::vector<std::string> env;
    for (int p = 1; p < c.pads; p++)
        env.push_back("GMOR_PRESS_" + std::to_string(p + 1) + "=" + (p < c.players ? OtherPlayer(c) : "1:none"));
    Played run;
    const std::vector<int> frames = ShotFrames(c);
    PlayProgramAt(&run, GMOR_DEMO_PLAYERS, env, kQuietStart, FirstPlayer(c), c.last, frames);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), frames.size()) << run.log;
    // The race's opening seconds: the shots every kStep frames.
    const int opening = (std::min(c.last, kLast) - 1) / kStep;

    // The menus of a multiplayer game, each after the one before.
    const int menu = First(run, 0, MainMenu);
    const int players = First(run, menu, PlayersMenu);
    const int track = First(run, players, TrackMenu);
    const int players_ = c.players;
    const int cars = First(run, track, [players_](const Bmp& b) { return CarSelectOf(b, players_); });
    EXPECT_GE(menu, 0) << run.log;
    EXPECT_GT(players, menu);
    EXPECT_GT(track, players);
    ASSERT_GT(cars, track) << "the car select of " << c.players << " players";

    // The race in split screen. On the grid, through the countdown, every
    // view shows its own player's car from behind, cut at its border; from
    // the green light on, with the gas held (or standing), a car may spin,
    // be rammed or climb another, but each view keeps its own car in sight.
    std::vector<u32> colours;
    for (s32 car : c.cars) colours.push_back(Cart_DemoBodyColour(car));
    const int race = First(run, cars, [&](const Bmp& b) { return SplitScreen(b, colours); });
    ASSERT_GT(race, cars) << "no shot shows every player's view";
    EXPECT_LE(race * kStep, kRaceBy + 200);
    const std::vector<View> views = Views(c.players);
    auto inSight = [&](const Bmp& b) {
        for (size_t p = 0; p < views.size(); p++) {
            const View& v = views[p];
            if (CountOf(b, colours[p], v.x, v.x + v.w, v.y, v.y + v.h) < kInSight) return false;
        }
        return true;
    };
    int grid = 0, seen = 0;
    std::string trace;  // V: the grid's views, v: every car in its view, .: neither
    for (int i = race; i < opening; i++) {
        const Bmp& b = run.shots[size_t(i)];
        const bool onGrid = SplitScreen(b, colours), all = onGrid || inSight(b);
        if (onGrid && grid == i - race) grid++;
        seen += all;
        trace += onGrid ? 'V' : all ? 'v' : '.';
    }
    EXPECT_GE(grid, kCountdownShots) << trace;
    // More than half: in the four-player team game the cars crowd round the
    // flags from some 25 s on, and a car close in front of a view's camera
    // hides that view's own car for seconds (24 shots of 35 had every car
    // in sight; the start's dust makes one shot more or less).
    EXPECT_GT(seen, (opening - race) / 2) << trace;
    // On the grid every view shows its own HUD.
    for (int p = 0; p < c.players; p++) EXPECT_TRUE(ViewHud(run.shots[size_t(race)], c.players, p)) << "view " << p;

    // The game's own objects, each seen in some view: the bomb on its
    // carrier, the flags at their bases.
    auto anywhere = [&](u32 rgba) {
        return First(run, race, [rgba](const Bmp& b) { return CountOf(b, rgba, 0, 320, 0, 240) >= 4; });
    };
    if (c.kind == kBombTag) {
        EXPECT_GE(anywhere(kCartBombColour), 0) << "the bomb";
    }
    if (c.kind == kTeam) {
        // The cars start nearer one team's corner than the other's: one flag
        // and one base at the least.
        const int flag = std::max(anywhere(kCartFlagColour[0]), anywhere(kCartFlagColour[1]));
        const int base = std::max(anywhere(kCartBaseColour[0]), anywhere(kCartBaseColour[1]));
        EXPECT_GE(flag, 0) << "a flag";
        EXPECT_GE(base, 0) << "a base";
        // A flag taken: its carrier marker, the whole square, where the game
        // puts it (y 20 for team 0's flag, 200 for team 1's; x 28 with two
        // players, else 125 or 170 by the carrier's view). The places are
        // the sky's or the HUD's, where no car of the team game stands.
        const int taken = First(run, race, [](const Bmp& b) {
            for (int y : {20, 200})
                for (int x : {28, 125, 170})
                    if (CountOf(b, kCartHudOverlayColour, x, x + kCartHudOverlaySize, y, y + kCartHudOverlaySize) ==
                        kCartHudOverlaySize * kCartHudOverlaySize)
                        return true;
            return false;
        });
        EXPECT_GE(taken, race) << "a flag's carrier marker";
        // Two players: each human's two computer teammates on the map in the
        // teammates' own marker, a whole 4 x 4 marker at the least.
        if (c.players == 2) {
            EXPECT_GE(First(run, race, [](const Bmp& b) {
                          return CountOf(b, kCartHudTeamMarkerColour, 0, 320, 0, 240) >= 16;
                      }),
                      race)
                << "the teammates' markers";
        }
    }

    if (c.tail == kBombRound) {
        s32 arena = -1;
        for (s32 t = 0; t < 4 && arena < 0; t++)
            if (First(run, cars, [t](const Bmp& b) { return CourseIntro(b, t); }) >= 0) arena = t;
        ASSERT_GE(arena, 0) << "the arena's course intro";
        ExpectTheRoundsResults(run, frames, arena);
    }
    if (c.tail == kTeamEnd) {
        ExpectTheHudToggled(run, frames);
        ExpectTheTeamResults(run, frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, WholeGamePlayers,
                         ::testing::Values(Case{"two_players_circuit", 2, kCircuit, {0, 1}, 2, kLast},
                                           Case{"three_players_bomb_tag", 3, kBombTag, {0, 1, 2}, 3, kTagLast,
                                                kBombRound},
                                           Case{"four_players_team_flags", 4, kTeam, {0, 0, 2, 2}, 4, kLast},
                                           Case{"two_players_team_flags", 2, kTeam, {0, 1}, 2, kTeamLast, kTeamEnd},
                                           Case{"two_players_of_four_pads_start", 2, kCircuit, {0, 1}, 4, kStartOnly}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
}  // namespace
