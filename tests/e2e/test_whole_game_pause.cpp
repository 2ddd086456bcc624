// The pause menu of a race on the demo cart and the screens it opens, on the
// program's test build gmor_demo_players (the game's clock one frame a game
// frame, so that the presses land on their screens whatever the machine's
// pace), one player. A single race on arena 0 (the arena plays its music),
// the HUD's numbers; the pause with its four items; the game's sound
// options: the music's volume lowered twice, its bar shortened and the
// music heard at the volume it shows; back to the pause, its records page,
// back again; the quit with its confirmation, refused once, then taken to
// the main menu.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/frontend.h"

namespace {
// The run's presses (Start held six frames, the main menu's move six). The
// title is up by frame 100 (no intros): Start, the single race, the track
// menu moved from circuit 4 to arena 0, car 0 and the course intro; the
// race starts by frame 900.
constexpr int kPause = 1000;
// Down twice to the options item, A: the options open on the music's
// volume, which plays the music. Down to the next item stops the music and
// up starts it again from its start: the race's music plays on through the
// pause into the options with no rest, so each play measured starts from
// such a return. Left lowers the volume one step, then down and up again,
// the music at the new volume; the same once more.
constexpr int kOptions = 1120, kFresh = kOptions + 20, kLower1 = 1520, kLower2 = 1950;
// Down to up again: a silence of 180 frames between two plays.
constexpr int kSilence = 180;
// B back to the pause (its cursor on the options), down to the records, A;
// B back (the cursor on the records), up twice to the quit, A: the
// question, its cursor on "NO"; down to "YES", up to "NO" and A back to the
// pause; A again, down to "YES" and A: the main menu.
constexpr int kBack = 2420, kRecords = 2510, kRecordsBack = 2660, kQuit = 2780, kQuitAgain = 2980, kLeave = 3070;
constexpr int kLast = 3210;

// A press held ten frames (a loaded machine can stretch a game frame over
// several), inside every repeat gate of the screens it moves on but the
// main menu's 150 ms.
std::string Press(int f, const char* what, int hold = 10) { return PressAt(f, 0, what) + PressAt(f, hold, "none"); }

std::string Presses() {
    std::string s;
    for (int f = 100; f <= 160; f += 30) s += Press(f, "start", 6);
    s += Press(250, "dpad_down", 6) + Press(300, "a") + Press(360, "a");
    s += Press(440, "dpad_right") + Press(480, "dpad_right");
    for (int f = 540; f <= 720; f += 60) s += Press(f, "a");
    s += Press(kPause, "start", 6) + Press(kPause + 60, "dpad_down") + Press(kPause + 90, "dpad_down");
    s += Press(kOptions, "a") + Press(kFresh, "dpad_down") + Press(kFresh + kSilence, "dpad_up");
    for (int at : {kLower1, kLower2})
        s += Press(at, "dpad_left") + Press(at + 30, "dpad_down") + Press(at + 30 + kSilence, "dpad_up");
    s += Press(kBack - 60, "dpad_down") + Press(kBack, "b");
    s += Press(kRecords - 40, "dpad_down") + Press(kRecords, "a");
    s += Press(kRecordsBack, "b") + Press(kRecordsBack + 60, "dpad_up") + Press(kRecordsBack + 90, "dpad_up");
    s += Press(kQuit, "a") + Press(kQuit + 80, "dpad_down") + Press(kQuit + 110, "dpad_up");
    s += Press(kQuit + 140, "a");
    s += Press(kQuitAgain, "a") + Press(kQuitAgain + 60, "dpad_down") + Press(kLeave, "a");
    return s;
}

// The shot of frame f, f a multiple of kStep (shots are every kStep frames
// from kStep), and the last shot before frame f.
int ShotOf(int f) { return f / kStep - 1; }
int Before(int f) { return (f - 1) / kStep - 1; }

// ---- The screens by their texts' glyphs.

// The HUD's race time (eight glyphs, from the unset "--:--:--" on) and its
// best lap (seven, "-:--:--" until a lap is done) at the right of the top
// lines, in the HUD font's colour.
int HudGlyphs(const Bmp& b, int x, int y) { return InkPixels(b, kCartHudTextColour, x, 320, y + 3) / kCartHudGlyphW; }
bool HudNumbers(const Bmp& b) {
    return Hud(b) && HudGlyphs(b, kCartHudTimesX, kCartHudTopY) == 8 &&
           HudGlyphs(b, kCartHudTimesX, kCartHudBestLapY) == 7;
}

// The pause menu: its backdrop, each item's text on its line, the item
// `lit` in the lit style and the others in the normal style.
bool PauseItems(const Bmp& b, int lit) {
    if (!PauseMenu(b)) return false;
    for (int i = 0; i < 4; i++) {
        const int y = kCartPauseItemY + kCartPauseItemStep * i + 3;
        if (InkCells(b, kCartPauseBackColour, kCartPauseBackX, kCartPauseBackX + kCartPauseBackW, y) !=
            Glyphs(Cart_PauseItemText(i)))
            return false;
        if (!Is(b, kCartPauseItemX + 1, y, i == lit ? kCartStyleLitColour : kCartStyleNormalColour)) return false;
    }
    return true;
}

// The quit question over the race: the question from (57, 120), "NO" from
// (151, 150) and "YES" from (148, 166), where the confirmation places its
// rows; the choice `leave` lit, the other in the normal style. Each text by
// its glyphs' pixels in its own box, in its style's colour.
int Cells(const Bmp& b, u32 colour, int x, int y, const std::string& text) {
    return InkPixels(b, colour, x, x + 8 * int(text.size()), y + 3) / 8;
}
bool QuitQuestion(const Bmp& b, bool leave) {
    const char* texts[3] = {Cart_RaceFlowText(kCartQuitQuestion), Cart_RaceFlowText(kCartQuitStay),
                            Cart_RaceFlowText(kCartQuitLeave)};
    for (const char* t : texts)
        if (!t || !Glyphs(t)) return false;
    const std::string question = texts[0], stay = texts[1], go = texts[2];
    return !PauseMenu(b) && Cells(b, kCartStyleNormalColour, 57, 120, question) == Glyphs(question) &&
           Cells(b, leave ? kCartStyleNormalColour : kCartStyleLitColour, 151, 150, stay) == Glyphs(stay) &&
           Cells(b, leave ? kCartStyleLitColour : kCartStyleNormalColour, 148, 166, go) == Glyphs(go);
}

// ---- The sound options.

bool SoundOptions(const Bmp& b) { return Is(b, 300, 230, ScreenColour("sound options")); }
// Volume bar i (0 the music's): its length in its colour along its middle.
int Bar(const Bmp& b, int i) {
    return InkPixels(b, kCartOptionsBarColour, kCartOptionsBarX, kCartOptionsBarX + kCartOptionsBarW,
                     kCartItemY + kCartItemStep * i + 6);
}
// The volume a bar shows: the options draw volume v as 72.5 v + 2 pixels.
double VolumeOfBar(int pixels) { return (pixels - 2) / 72.5; }

// The stretches of sound in the capture: 10 ms windows louder than a floor,
// gaps under 90 frames' samples bridged, stretches under 60 frames' (a
// menu's click) dropped. [from, to) in samples. The bounds are in frames, as
// `perFrame` samples each: on a loaded machine the game makes more samples
// a frame to keep the device fed, so the silences between the plays
// (kSilence frames) grow in the capture; the piece's own rests stay under
// 60 frames' samples even so.
struct Stretch {
    size_t from, to;
};
std::vector<Stretch> SoundStretches(const std::vector<double>& x, int rate, double perFrame) {
    const size_t win = size_t(rate) / 100, rest = size_t(90 * perFrame), shortest = size_t(60 * perFrame);
    constexpr double kFloor = 20;
    std::vector<Stretch> out;
    for (size_t at = 0; at + win <= x.size(); at += win) {
        double sum = 0;
        for (size_t i = at; i < at + win; i++) sum += x[i] * x[i];
        if (std::sqrt(sum / double(win)) <= kFloor) continue;
        if (!out.empty() && at - out.back().to < rest)
            out.back().to = at + win;
        else
            out.push_back({at, at + win});
    }
    std::vector<Stretch> kept;
    for (const Stretch& s : out)
        if (s.to - s.from >= shortest) kept.push_back(s);
    return kept;
}
double Rms(const std::vector<double>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < x.size(); i++) sum += x[i] * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

TEST(WholeGamePause, ThePauseItsOptionsRecordsAndTheQuitToTheMainMenu) {
    Played run;
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {}, "[game]\nskip_intros = 1\n", Presses(), kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;

    // The race on the arena, its HUD's numbers drawn in the HUD's font.
    const int race = First(run, 0, Hud);
    ASSERT_GT(race, 0) << run.log;
    ASSERT_LT(race, ShotOf(kPause));
    EXPECT_TRUE(HudNumbers(run.shots[size_t(Before(kPause))])) << "the race time and the best lap on the HUD";

    // The pause: its items, the first lit; the cursor moved to the options.
    const int pause = First(run, ShotOf(kPause), PauseMenu);
    ASSERT_EQ(pause, ShotOf(kPause) + 1) << run.log;
    EXPECT_TRUE(PauseItems(run.shots[size_t(pause)], 0)) << "the pause's items, the resume lit";
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kOptions))], 2)) << "the cursor on the options";

    // The options: the music's bar, a step shorter after each left, and the
    // other two bars as they were.
    const int options = First(run, ShotOf(kOptions), SoundOptions);
    ASSERT_GT(options, ShotOf(kOptions)) << run.log;
    ASSERT_LE(options, ShotOf(kOptions) + 2) << run.log;
    const int lengths[3] = {Bar(run.shots[size_t(Before(kLower1))], 0), Bar(run.shots[size_t(Before(kLower2))], 0),
                            Bar(run.shots[size_t(Before(kBack - 60))], 0)};
    for (int at : {kLower1, kLower2, kBack - 60}) ASSERT_TRUE(SoundOptions(run.shots[size_t(Before(at))])) << at;
    EXPECT_GT(lengths[2], 2) << "the music's bar";
    EXPECT_LT(lengths[1], lengths[0]);
    EXPECT_NEAR(lengths[0] - lengths[1], lengths[1] - lengths[2], 1) << "a step of the volume, a step of the bar";
    for (int i = 1; i < 3; i++) {
        EXPECT_GT(Bar(run.shots[size_t(options)], i), 2) << "bar " << i;
        EXPECT_EQ(Bar(run.shots[size_t(Before(kBack - 60))], i), Bar(run.shots[size_t(options)], i)) << "bar " << i;
    }

    // The music heard at the volume its bar shows: three times from its
    // start (each return to the music's item), the level of the same
    // stretch of the piece each time. The synthesiser squares a voice's
    // volume, so the level goes as the volume's square.
    // The sound is made on the display's clock, not the game's: a frame's
    // place in the capture is only roughly its share of the run, so the
    // plays are looked for between the options' frame and the return to
    // the pause, each bound well clear of them: the race's music, which runs
    // on into the options, starts long before the one, the first return 200
    // frames after it; the last play starts 260 frames before the other.
    ASSERT_GT(run.rate, 0);
    const double perFrame = double(run.wav.size()) / kLast;
    std::vector<Stretch> heard;
    std::string all;  // every stretch, in seconds, for the failure's message
    for (const Stretch& s : SoundStretches(run.wav, run.rate, perFrame)) {
        all += std::to_string(double(s.from) / run.rate) + "-" + std::to_string(double(s.to) / run.rate) + " s ";
        if (double(s.from) > perFrame * kOptions && double(s.from) < perFrame * kBack) heard.push_back(s);
    }
    ASSERT_EQ(heard.size(), 3u) << "the music three times from its start, from " << perFrame * kOptions / run.rate
                                << " s to " << perFrame * kBack / run.rate << " s; heard " << all << "\n" << run.log;
    const size_t half = size_t(run.rate) / 2, two = size_t(run.rate) * 2;
    double level[3];
    for (int k = 0; k < 3; k++) {
        ASSERT_GE(heard[size_t(k)].to - heard[size_t(k)].from, two) << k;
        level[k] = Rms(run.wav, heard[size_t(k)].from + half, heard[size_t(k)].from + two);
    }
    EXPECT_GT(level[0], 100) << "the music at its first volume";
    for (int k = 1; k < 3; k++) {
        const double v = VolumeOfBar(lengths[k]) / VolumeOfBar(lengths[0]), want = v * v;
        EXPECT_NEAR(level[k] / level[0], want, 0.12 * want) << "the music after " << k << " steps down";
    }

    // Back to the pause, the cursor on the options, then on the records.
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kBack) + 2)], 2)) << "back from the options";
    EXPECT_TRUE(PauseItems(run.shots[size_t(Before(kRecords))], 3));
    const int records = First(run, ShotOf(kRecords), RecordsPage);
    ASSERT_GT(records, ShotOf(kRecords)) << run.log;
    ASSERT_LE(records, ShotOf(kRecords) + 2) << run.log;
    EXPECT_TRUE(RecordsOf(run.shots[size_t(records) + 1], kCartRecordsPageColour, 0)) << "the arena's records";
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kRecordsBack) + 2)], 3)) << "back from the records";
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kQuit))], 1));

    // The quit question: "NO" lit, then "YES", then "NO"; its "NO" back to
    // the pause; asked again, "YES" leaves the race for the main menu.
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuit) + 2)], false)) << "the question";
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuit + 80) + 1)], true)) << "its yes";
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuit + 110) + 1)], false)) << "its no";
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kQuitAgain))], 1)) << "no: the pause again";
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuitAgain) + 2)], false));
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kLeave))], true));
    const int menu = First(run, ShotOf(kLeave), MainMenu);
    EXPECT_GT(menu, ShotOf(kLeave)) << run.log;
    EXPECT_LT(First(run, ShotOf(kLeave) + 1, Hud), 0) << "the race is left";
}
}  // namespace
